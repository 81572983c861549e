// The board's shared vocabulary: the constant table, bubble kinds, level
// states and the snap candidate.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/math.h"

struct G {
  // ---- the board -----------------------------------------------------------
  static constexpr int COUNT_COL = 8;       // cells per pattern row: entry i is row i / 8, column i % 8
  static constexpr int MAP_COUNT = 100;     // map patterns 0..99
  static constexpr int MAX_LEVEL = 9999;
  static constexpr int MAX_FISH = 9999999;  // cap of the rescued-crab total

  static constexpr float START_Y = 4.38f;         // row 0 when the level is built
  static constexpr float DIST_FROM_ROOF = 0.6f;   // a bubble that hits the roof sits this far below it
  static constexpr float POS_ROOF_Y = 4.46f;
  static constexpr float MIN_X = -2.96f;
  static constexpr float MAX_X = 2.96f;
  static constexpr float BOTTOM_POS_Y = 0.484f;
  static constexpr float BUBBLE_SPEED = 12.0f;    // units per second
  static constexpr float INTERVAL = 0.74f;        // horizontal spacing = neighbour distance

  // Row spacing of a hexagonal packing, computed in single precision so every
  // neighbour pair is INTERVAL apart to within float rounding.
  static inline const float INTERVAL_Y =
      std::sqrt(INTERVAL * INTERVAL - (INTERVAL / 2.f) * (INTERVAL / 2.f));
  static constexpr float START_POS_X = MIN_X + INTERVAL / 2.f;  // column 0 of an even row

  // ---- the launcher --------------------------------------------------------
  static inline const engine::Vector3 posCur{0.f, -3.8f, 0.f};
  static inline const engine::Vector2 posCurLocal{0.f, 0.4f};  // relative to the aim pivot
  static inline const engine::Vector3 posNext{-1.2f, -4.48f, 0.f};
  static inline const engine::Vector3 posNextMake{-1.2f, -4.76f, 0.f};
  static inline const engine::Vector3 scaleBubble{0.9f, 0.9f, 1.f};

  // (column offset, row offset), clockwise on screen from the right.
  static constexpr int EVEN_NEIGHBORS[6][2] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}};
  static constexpr int ODD_NEIGHBORS[6][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 0}, {0, -1}, {1, -1}};

  // ---- kept for the wider code base; the bubble game does not read these ----
  static constexpr float POS_Y_GAMEOVER = -3.4f;
  static constexpr int ROOF_MOVE_COUNT = 8;
  static constexpr float BUBBLE_WIDTH = 0.2f;
  static constexpr float BUBBLE_HEIGHT = 0.2f;
  static inline const engine::Vector3 posOctoBottom{0.f, -4.5f, 0.f};
  static inline const engine::Vector3 posOctoTop{0.f, 4.96f, 0.f};
  static constexpr int COLOR_KIND = 8;
  static constexpr float SHOOT_ANGLE_MIN = 5.f;
  static constexpr float SHOOT_ANGLE_MAX = 175.f;
  enum IDX_COLOR : int32_t { TOP = 0, MIDDLE = 1, BOTTOM = 2 };

  // ---- the brick-breaker components ------------------------------------------
  static constexpr float INT_Y = -0.52f;
  static constexpr float BALL_START_Y = -2.87f;
  static constexpr float BALL_MIN_X = -2.84f;
  static constexpr float BALL_MAX_X = 2.84f;
  static constexpr float BALL_ARRIVE_Y = -2.9f;
  static constexpr float BALL_COMEBACK_Y = -2.91f;
  static constexpr float BALL_RADIUS = 0.16f;
  static constexpr float BALL_SPEED = 6.5f;
  static constexpr float BRICK_SPEED = 1.0f;
  static constexpr float BALL_GATHER_SPEED = 12.0f;
  static constexpr int KIND_BLOCK = 5;
  static constexpr float BALL_INITIAL_FORCE = 350.0f;
  static constexpr int MAX_BALL_COUNT = 200;
  static constexpr engine::Color COLOR_BRICK[6] = {
      engine::Color::Hex(0xF25C54), engine::Color::Hex(0xF7B267), engine::Color::Hex(0xF4E285),
      engine::Color::Hex(0x7BC950), engine::Color::Hex(0x4EA5D9), engine::Color::Hex(0x9D79BC)};
  static constexpr engine::Color COLOR_BALL[11] = {
      engine::Color::Hex(0xFFFFFF), engine::Color::Hex(0xFFD166), engine::Color::Hex(0xEF476F),
      engine::Color::Hex(0x06D6A0), engine::Color::Hex(0x118AB2), engine::Color::Hex(0xF78C6B),
      engine::Color::Hex(0x83D483), engine::Color::Hex(0xC77DFF), engine::Color::Hex(0x4CC9F0),
      engine::Color::Hex(0xFFADAD), engine::Color::Hex(0xCAFFBF)};
  static constexpr engine::Color COLOR_TRAIL[11] = {
      engine::Color::Hex(0xFFFFFF, 0.5f), engine::Color::Hex(0xFFD166, 0.5f),
      engine::Color::Hex(0xEF476F, 0.5f), engine::Color::Hex(0x06D6A0, 0.5f),
      engine::Color::Hex(0x118AB2, 0.5f), engine::Color::Hex(0xF78C6B, 0.5f),
      engine::Color::Hex(0x83D483, 0.5f), engine::Color::Hex(0xC77DFF, 0.5f),
      engine::Color::Hex(0x4CC9F0, 0.5f), engine::Color::Hex(0xFFADAD, 0.5f),
      engine::Color::Hex(0xCAFFBF, 0.5f)};
};

// A bubble's kind. Colours are 10..17; a fish bubble (a trapped crab) is its
// colour + 10. Kept a plain enumeration so "type - 10" reads as it does in
// the rules.
enum enumType : int32_t {
  REMOVED = 0,
  YELLOW = 10,
  ORANGE = 11,
  RED = 12,
  BROWN = 13,
  GREEN = 14,
  BLUE = 15,
  PURPLE = 16,
  SILVER = 17,
  F_YELLOW = 20,
  F_ORANGE = 21,
  F_RED = 22,
  F_BROWN = 23,
  F_GREEN = 24,
  F_BLUE = 25,
  F_PURPLE = 26,
  F_SILVER = 27,
};

// The states of a level run; the names appear in the level's log lines.
enum class enumState : int32_t {
  INIT = 0,
  MAKE = 1,
  SET_PLAYER = 2,
  TARGETING = 3,
  MOVE_DOWN = 4,
  INPLAY = 5,
  END = 6,
};

// "INIT", "MAKE", ...; a value outside the enumeration prints as its number.
std::string ToString(enumState state);

// The centre of a cell of a board built at its start height: row 0 at
// START_Y, rows counted downwards, odd rows shifted half a spacing right.
engine::Vector2 CellPosition(int row, int column);

// Which of the eight bubble pictures a kind shows, in the order red, green,
// purple, silver, blue, brown, yellow, orange. A fish kind shows its
// colour's picture; anything else shows red (0).
int BubbleSpriteIndex(enumType type);

// A cell a flying bubble may snap into.
struct SNAP_INFO {
  engine::Vector2 pos;  // world centre of the cell
  int32_t col;
  int32_t row;
  bool shift;  // the row is shifted (odd)

  SNAP_INFO(engine::Vector2 pos_, int32_t col_, int32_t row_, bool shift_)
      : pos(pos_), col(col_), row(row_), shift(shift_) {}
};
