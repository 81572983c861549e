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
