/*
 * Answers three questions the game asks of its shared constants and enumerations: what a state is
 * called, where a cell lies and which picture a bubble shows. The functions keep no state, and
 * their results depend only on the arguments and the constants in G.
 */
#include "game/define/define.h"

std::string ToString(enumState state) {
  switch (state) {
    case enumState::INIT: return "INIT";
    case enumState::MAKE: return "MAKE";
    case enumState::SET_PLAYER: return "SET_PLAYER";
    case enumState::TARGETING: return "TARGETING";
    case enumState::MOVE_DOWN: return "MOVE_DOWN";
    case enumState::INPLAY: return "INPLAY";
    case enumState::END: return "END";
  }
  return std::to_string(static_cast<int32_t>(state));
}

engine::Vector2 CellPosition(int row, int column) {
  float x = G::START_POS_X + G::INTERVAL * static_cast<float>(column);
  // Row 1, column 0 lies at x = -2.59 + 0.37 = -2.22, midway between columns 0 and 1 of row 0.
  if (row % 2 != 0) x += G::INTERVAL / 2.f;
  return {x, G::START_Y - G::INTERVAL_Y * static_cast<float>(row)};
}

int BubbleSpriteIndex(enumType type) {
  switch (type) {
    case enumType::GREEN: case enumType::F_GREEN: return 1;
    case enumType::PURPLE: case enumType::F_PURPLE: return 2;
    case enumType::SILVER: case enumType::F_SILVER: return 3;
    case enumType::BLUE: case enumType::F_BLUE: return 4;
    case enumType::BROWN: case enumType::F_BROWN: return 5;
    case enumType::YELLOW: case enumType::F_YELLOW: return 6;
    case enumType::ORANGE: case enumType::F_ORANGE: return 7;
    default: return 0;
  }
}
