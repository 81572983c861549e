/*
 * Turns a text script of timed input into a list of ScriptEvent, one event to a line, and reads
 * whole numbers from the "# name value" lines above the first event. ParseScriptText splits a line
 * at whitespace, chooses its kind from the second field and the field count, and stops at the
 * first bad line. Key and pad names become SDL codes during parsing, so an unknown name fails
 * there. ScriptHeaderNumber is a separate pass over the same text, because ParseScriptText skips
 * header lines as comments.
 */
#include "engine/script_text.h"

#include <SDL.h>

#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/decimal_text.h"

namespace engine {
namespace {

// The whole token has to be a number: "1.5x" fails because ptr stops short of last. Infinity and
// NaN are refused too, which keeps the comparisons in the callers meaningful.
bool ParseNumber(const std::string& token, double& out) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = ReadDecimal(first, last, out);
  return ec == std::errc() && ptr == last && std::isfinite(out);
}

}  // namespace

// Returns nullopt on success. Events collect in a local list that replaces out after the last line
// has passed, so an error leaves the caller's list as it was.
std::optional<ScriptError> ParseScriptText(std::string_view text, std::vector<ScriptEvent>& out) {
  std::vector<ScriptEvent> parsed;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  // Captures number by reference, so the error carries the line being read when fail is called.
  // Blank and comment lines count towards it.
  auto fail = [&](const std::string& reason) { return std::optional<ScriptError>(ScriptError{number, reason}); };
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::vector<std::string> tok;
    for (std::string t; fields >> t;) tok.push_back(t);
    // A '#' starts a comment in the first field alone: "1 down 3 4 # x" has six fields and is
    // refused below.
    if (tok.empty() || tok[0][0] == '#') continue;
    const bool key = tok.size() >= 2 && tok[1] == "key";
    const bool pad = tok.size() >= 2 && tok[1] == "pad";
    const bool quit = tok.size() == 2 && tok[1] == "quit";
    const bool close = tok.size() == 2 && tok[1] == "close";
    // Key and pad lines vary in length, so they pass here and their own branches check the count.
    if (!key && !pad && !quit && !close && tok.size() != 4)
      return fail("expected \"TIME PHASE X Y\", \"TIME key down|up NAME\", \"TIME pad down|up BUTTON\", "
                  "\"TIME pad axis AXIS VALUE\", \"TIME close\" or \"TIME quit\", got " +
                  std::to_string(tok.size()) + " fields");
    ScriptEvent e{};
    if (!ParseNumber(tok[0], e.time)) return fail("bad time \"" + tok[0] + "\"");
    if (e.time < 0) return fail("negative time " + tok[0]);
    // Equal times are allowed and keep their order in the text: 1, 1, 2 passes, while 1, 2, 1.5
    // fails at the third event.
    if (!parsed.empty() && e.time < parsed.back().time) return fail("time " + tok[0] + " is before the previous event");
    if (quit || close) {
      e.quit = quit;
      e.close = close;
      parsed.push_back(e);
      continue;
    }
    if (key) {
      // The name may hold spaces ("Left Shift"): everything after the phase.
      if (tok.size() < 4) return fail("expected \"TIME key down|up NAME\"");
      if (tok[2] == "down") e.phase = PointerPhase::Down;
      else if (tok[2] == "up") e.phase = PointerPhase::Up;
      else return fail("unknown key phase \"" + tok[2] + "\" (down or up)");
      // The fields are rejoined with single spaces, so extra blanks inside a name do not matter.
      std::string keyName = tok[3];
      for (size_t k = 4; k < tok.size(); ++k) keyName += " " + tok[k];
      SDL_Scancode sc = SDL_GetScancodeFromName(keyName.c_str());
      if (sc == SDL_SCANCODE_UNKNOWN) return fail("unknown key name \"" + keyName + "\" (SDL's names: Escape, Return, Space)");
      e.scancode = static_cast<int>(sc);
      parsed.push_back(e);
      continue;
    }
    if (pad) {
      if (tok.size() >= 3 && tok[2] == "axis") {
        if (tok.size() != 5) return fail("expected \"TIME pad axis AXIS VALUE\"");
        SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(tok[3].c_str());
        // An unknown name gives SDL's invalid axis, which this test refuses along with the other
        // real axes.
        if (axis != SDL_CONTROLLER_AXIS_LEFTX && axis != SDL_CONTROLLER_AXIS_LEFTY)
          return fail("unknown pad axis \"" + tok[3] + "\" (leftx or lefty)");
        double value = 0;
        if (!ParseNumber(tok[4], value) || value < -1 || value > 1)
          return fail("bad axis value \"" + tok[4] + "\" (-1 to 1)");
        e.padAxis = static_cast<int>(axis);
        e.axisValue = static_cast<float>(value);
        parsed.push_back(e);
        continue;
      }
      if (tok.size() != 4) return fail("expected \"TIME pad down|up BUTTON\" or \"TIME pad axis AXIS VALUE\"");
      if (tok[2] == "down") e.phase = PointerPhase::Down;
      else if (tok[2] == "up") e.phase = PointerPhase::Up;
      else return fail("unknown pad phase \"" + tok[2] + "\" (down, up or axis)");
      SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(tok[3].c_str());
      if (button == SDL_CONTROLLER_BUTTON_INVALID)
        return fail("unknown pad button \"" + tok[3] + "\" (SDL's names: a, b, start, dpleft)");
      e.padButton = static_cast<int>(button);
      parsed.push_back(e);
      continue;
    }
    if (tok[1] == "down") e.phase = PointerPhase::Down;
    else if (tok[1] == "move") e.phase = PointerPhase::Move;
    else if (tok[1] == "up") e.phase = PointerPhase::Up;
    else return fail("unknown phase \"" + tok[1] + "\" (down, move or up)");
    double x = 0, y = 0;
    // A float holds the position: beyond its range it would be infinite.
    if (!ParseNumber(tok[2], x) || !std::isfinite(static_cast<float>(x))) return fail("bad x \"" + tok[2] + "\"");
    if (!ParseNumber(tok[3], y) || !std::isfinite(static_cast<float>(y))) return fail("bad y \"" + tok[3] + "\"");
    e.world = {static_cast<float>(x), static_cast<float>(y)};
    parsed.push_back(e);
  }
  out = std::move(parsed);
  return std::nullopt;
}


// Returns the number from the first line whose key matches: "# seed 42" gives 42 for "seed".
// nullopt means absent or malformed; bad, which must not be null, stays empty when absent and
// holds the message when malformed.
std::optional<uint32_t> ScriptHeaderNumber(std::string_view text, const std::string& name, std::string* bad) {
  bad->clear();
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line(text.substr(start, end - start));
    // Without a final newline this lands past the end of the text, which ends the loop.
    start = end + 1;
    std::istringstream fields(line);
    std::string hash, key, value, extra;
    fields >> hash;
    if (hash.empty()) continue;
    if (hash != "#") {
      if (hash[0] == '#') continue;  // "#comment"
      break;                         // the first event: the header is over
    }
    if (!(fields >> key) || key != name) continue;
    fields >> value;
    uint32_t number = 0;
    auto [last, err] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Refuses an empty value, a sign, trailing characters as in "12x", a second field, and
    // 4294967296, which overflows 32 bits.
    if (value.empty() || err != std::errc() || last != value.data() + value.size() || (fields >> extra)) {
      *bad = "\"# " + name + "\" needs a whole number from 0 to 4294967295, got \"" +
             line.substr(line.find(name) + name.size()) + "\"";
      return std::nullopt;
    }
    return number;
  }
  return std::nullopt;
}

}  // namespace engine
