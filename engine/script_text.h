// The text of an input script (`--input`, what `--record` writes) and its
// events: the reading alone, with no devices, so a fuzzer can drive it.
// InputScript (input.h) logs its errors and feeds its events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace engine {

enum class PointerPhase { Down, Move, Up };

struct ScriptEvent {
  double time;  // finite, >= 0, never before the previous event's
  PointerPhase phase;
  Vector2 world;       // finite
  int scancode = -1;   // a key event when >= 0 (SDL_Scancode); phase Down or Up
  int padButton = -1;  // a pad button when >= 0 (SDL_GameControllerButton); phase Down or Up
  int padAxis = -1;    // a stick when >= 0 (SDL_GameControllerAxis), at axisValue
  float axisValue = 0.f;  // -1 to 1
  bool quit = false;   // "TIME quit": the run ends after this frame
  bool close = false;  // "TIME close": the window's close button
};

struct ScriptError {
  int line;  // from 1
  std::string reason;
};

// Reads every line; on success the events go to `out` and nothing is
// returned, else the first bad line and why (`out` is left as it was).
std::optional<ScriptError> ParseScriptText(std::string_view text, std::vector<ScriptEvent>& out);

// "# NAME N" among the comments before the first event, or nothing; a value
// that is not a whole number from 0 to 4294967295 is described in `bad`
// (empty otherwise).
std::optional<uint32_t> ScriptHeaderNumber(std::string_view text, const std::string& name, std::string* bad);

}  // namespace engine
