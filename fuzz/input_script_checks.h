// What the input script reader promises for any text, checked by its fuzz
// target and, on the corpus, by every test run: a refusal names its line and
// reason and keeps no event; an accepted script has finite times that never
// go back, finite positions and stick values within -1..1, and its events
// written back as script lines (the form --record writes) read back the same.
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script_text.h"

namespace script_checks {

inline std::string Number(double v, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, v);
  return text;
}

// One event as a script line: 17 digits give a double back, 9 a float.
inline std::string Line(const engine::ScriptEvent& e) {
  std::string line = Number(e.time, 17) + " ";
  const char* phase = e.phase == engine::PointerPhase::Down ? "down" : e.phase == engine::PointerPhase::Up ? "up" : "move";
  if (e.quit) return line + "quit";
  if (e.close) return line + "close";
  if (e.scancode >= 0) return line + "key " + phase + " " + SDL_GetScancodeName(static_cast<SDL_Scancode>(e.scancode));
  if (e.padButton >= 0)
    return line + "pad " + phase + " " +
           SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(e.padButton));
  if (e.padAxis >= 0)
    return line + "pad axis " + SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(e.padAxis)) +
           " " + Number(e.axisValue, 9);
  return line + phase + " " + Number(e.world.x, 9) + " " + Number(e.world.y, 9);
}

// Keys by name: SDL may give one name to two codes.
inline bool Same(const engine::ScriptEvent& a, const engine::ScriptEvent& b) {
  auto name = [](int code) { return code < 0 ? std::string() : SDL_GetScancodeName(static_cast<SDL_Scancode>(code)); };
  return a.time == b.time && a.phase == b.phase && a.world.x == b.world.x && a.world.y == b.world.y &&
         (a.scancode >= 0) == (b.scancode >= 0) && name(a.scancode) == name(b.scancode) &&
         a.padButton == b.padButton && a.padAxis == b.padAxis && a.axisValue == b.axisValue && a.quit == b.quit &&
         a.close == b.close;
}

// What accepted events promise: "" when they hold, else the first that does not.
inline std::string CheckEvents(const std::vector<engine::ScriptEvent>& events) {
  double last = 0;
  for (const auto& e : events) {
    if (!std::isfinite(e.time) || e.time < last) return "time " + Number(e.time, 17) + " out of order";
    last = e.time;
    if (!std::isfinite(e.world.x) || !std::isfinite(e.world.y)) return "a position that is not finite";
    if (e.padAxis >= 0 && !(e.axisValue >= -1.f && e.axisValue <= 1.f)) return "a stick value beyond -1..1";
  }
  return "";
}

// "" when the promises hold, else the first that does not.
inline std::string CheckScript(std::string_view text) {
  std::vector<engine::ScriptEvent> events;
  if (auto bad = engine::ParseScriptText(text, events)) {
    if (bad->line < 1 || bad->reason.empty()) return "a refusal without its line or reason";
    if (!events.empty()) return "a refusal that gave events";
    return "";
  }
  if (std::string broken = CheckEvents(events); !broken.empty()) return broken;
  std::string written;
  for (const auto& e : events) written += Line(e) + "\n";
  std::vector<engine::ScriptEvent> back;
  if (auto bad = engine::ParseScriptText(written, back)) return "its own line " + std::to_string(bad->line) + " is refused: " + bad->reason;
  if (back.size() != events.size()) return "its own lines give another number of events";
  for (size_t i = 0; i < events.size(); ++i)
    if (!Same(events[i], back[i])) return "event " + std::to_string(i) + " reads back as " + Line(back[i]);
  return "";
}

}  // namespace script_checks
