// Checks a --dump-state file of a whole-process run: every field is there
// and in range, then each condition given on the command line holds.
//
//   game_state_check STATE.json popup=clear miUserLevel=1 used[0]=1 bubbles=0 minBubbleY<=-2.3
//
// Names are the dump's keys (those of "prefs" included); "bubbles" is the
// number of board bubbles and "minBubbleY" the lowest of their heights.
// Exit 0 when all hold, 1 with one line per failure otherwise.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Reads a JSON state dump, checks that it is complete and plausible, then tests the conditions
// given as command line arguments. Read flattens the JSON into a Dump, in which scalars are kept
// as text. CheckShape and CheckCondition only read that Dump, and turn text into numbers through
// Number when they need to compare. Both report through Fail, whose shared counter decides the
// exit code, so one run lists every problem instead of stopping at the first. Only an unreadable
// or malformed file ends the run early.
struct Dump {
  std::map<std::string, std::string> values;  // key -> raw token (strings without quotes)
  std::vector<std::map<std::string, std::string>> bubbles;
  std::vector<int> used;
};

// The dump read with the same JSON library that writes it, into the shape the
// checks use: scalars as their text, the bubbles, the map flags.
bool Read(const std::string& text, Dump& out, std::string& error) {
  using nlohmann::json;
  // With exceptions turned off, bad syntax gives a discarded value, which the next test turns into
  // an ordinary error.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "not a JSON object";
    return false;
  }
  // Strings lose their quotes so that popup=clear can match as plain text; everything else keeps
  // its JSON spelling, such as true or 12.
  auto scalar = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
  for (const auto& [key, value] : j.items()) {
    if (key == "bubbles") {
      if (!value.is_array()) return error = "bubbles is not an array", false;
      for (const json& bubble : value) {
        if (!bubble.is_object()) return error = "a bubble is not an object", false;
        auto& fields = out.bubbles.emplace_back();
        for (const auto& [name, field] : bubble.items()) fields[name] = scalar(field);
      }
      // The count is stored under the array's own key, which lets bubbles=0 work like any scalar
      // condition and satisfies the missing-field check.
      out.values[key] = std::to_string(out.bubbles.size());
    } else if (key == "prefs") {
      if (!value.is_object()) return error = "prefs is not an object", false;
      // The prefs entries land in the same map as the top-level fields, so conditions name them
      // without a prefix.
      for (const auto& [name, field] : value.items()) {
        if (name != "used") {
          out.values[name] = scalar(field);
          continue;
        }
        if (!field.is_array()) return error = "used is not an array", false;
        for (const json& flag : field) {
          if (!flag.is_number_integer()) return error = "a map flag is not a whole number", false;
          out.used.push_back(flag.get<int>());
        }
      }
    } else {
      out.values[key] = scalar(value);
    }
  }
  return true;
}

// Booleans count as 1 and 0. The whole text must be numeric, so "12a" gives nothing; the empty
// string needs its own test because strtod stops at its terminator, just as after a full parse.
std::optional<double> Number(const std::string& s) {
  if (s == "true") return 1.0;
  if (s == "false") return 0.0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) return std::nullopt;
  return v;
}

int failures = 0;
void Fail(const std::string& what) {
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++failures;
}

// Every field of the dump is present and plausible.
void CheckShape(const Dump& d) {
  const char* keys[] = {"scene",       "state",      "miTurnCount", "miTurnCountMax", "miFishCount",
                        "miFreeFishCount", "mbGameOver", "popup",      "roofY",          "bubbles",
                        "mbCreate",    "mbEffect",   "mbMusic",     "mbAiming",       "mbReviewed",
                        "mbLogined",   "mbTutorial", "miBest",      "miUserLevel",    "miFish",
                        "miCurrentMap", "mbExistSavedScene", "miPlayCount", "isEnglish"};
  for (const char* k : keys)
    if (!d.values.count(k)) Fail(std::string("missing field ") + k);
  if (d.used.size() != 100) Fail("used has " + std::to_string(d.used.size()) + " entries, not 100");
  for (int u : d.used)
    if (u != 0 && u != 1) Fail("used holds " + std::to_string(u));
  // Gives nothing for a missing field as well as for a non-numeric one, so the range tests below
  // must check it before dereferencing.
  auto num = [&](const char* k) { return d.values.count(k) ? Number(d.values.at(k)) : std::nullopt; };
  for (const char* k : {"miTurnCount", "miTurnCountMax", "miFishCount", "miFreeFishCount", "miUserLevel", "miFish",
                        "miCurrentMap", "miPlayCount", "roofY"})
    if (!num(k)) Fail(std::string(k) + " is not a number");
  if (num("miFreeFishCount") && num("miFishCount") && *num("miFreeFishCount") > *num("miFishCount"))
    Fail("more crabs freed than trapped");
  if (num("miCurrentMap") && (*num("miCurrentMap") < 0 || *num("miCurrentMap") > 99)) Fail("miCurrentMap out of 0..99");
  for (const auto& b : d.bubbles) {
    for (const char* k : {"row", "col", "type", "mbFish", "x", "y"})
      if (!b.count(k)) Fail(std::string("a bubble without ") + k);
    // A missing field becomes an empty string and then no number, so it also fails the range test
    // below and is reported twice.
    auto row = Number(b.count("row") ? b.at("row") : ""), col = Number(b.count("col") ? b.at("col") : "");
    auto type = Number(b.count("type") ? b.at("type") : ""), x = Number(b.count("x") ? b.at("x") : "");
    if (!row || *row < 0 || *row > 30) Fail("a bubble in row " + (b.count("row") ? b.at("row") : "?"));
    if (!col || *col < 0 || *col > 7) Fail("a bubble in column " + (b.count("col") ? b.at("col") : "?"));
    if (!type || *type < 10 || *type > 17) Fail("a bubble of kind " + (b.count("type") ? b.at("type") : "?"));
    if (!x || std::fabs(*x) > 2.96) Fail("a bubble outside the walls");
  }
}

// An empty result means that there is no such value, which the caller reports as a failure.
std::string Value(const Dump& d, const std::string& name) {
  if (name == "minBubbleY") {
    double low = 1e9;
    for (const auto& b : d.bubbles)
      if (auto y = Number(b.count("y") ? b.at("y") : "")) low = std::min(low, *y);
    return d.bubbles.empty() ? "" : std::to_string(low);
  }
  if (name.rfind("used[", 0) == 0 && name.back() == ']') {
    // Cuts the digits from between the brackets: used[12] has 8 characters, so 2 are taken from
    // position 5, giving 12.
    size_t i = std::stoul(name.substr(5, name.size() - 6));
    return i < d.used.size() ? std::to_string(d.used[i]) : "";
  }
  auto it = d.values.find(name);
  return it == d.values.end() ? "" : it->second;
}

void CheckCondition(const Dump& d, const std::string& cond) {
  // The two-character operators must come first. minBubbleY<=-2.3 then splits into minBubbleY and
  // -2.3; trying "=" earlier would leave the name as "minBubbleY<".
  static const char* ops[] = {"<=", ">=", "=", "<", ">"};
  for (const char* op : ops) {
    size_t at = cond.find(op);
    if (at == std::string::npos) continue;
    std::string name = cond.substr(0, at), want = cond.substr(at + std::string(op).size());
    std::string got = Value(d, name);
    if (got.empty()) return Fail(cond + ": no value for " + name);
    bool ok;
    std::string o = op;
    auto g = Number(got), w = Number(want);
    if (o == "=") {
      // Text is compared first, for values such as clear; the numeric comparison then lets
      // mbGameOver=1 match a stored true.
      ok = got == want || (g && w && std::fabs(*g - *w) < 1e-9);
    } else if (!g || !w) {
      // Ordering has no meaning for text, so the condition fails.
      ok = false;
    } else {
      ok = o == "<=" ? *g <= *w : o == ">=" ? *g >= *w : o == "<" ? *g < *w : *g > *w;
    }
    if (!ok) Fail(cond + " (it is " + got + ")");
    return;
  }
  Fail("cannot read the condition " + cond);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s STATE.json [NAME(=|<|>|<=|>=)VALUE ...]\n", argv[0]);
    // Wrong usage has its own exit code, distinct from the 1 of a failed check.
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "FAIL: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  Dump dump;
  std::string error;
  if (!Read(buf.str(), dump, error)) {
    std::fprintf(stderr, "FAIL: %s is not a state dump: %s\n", argv[1], error.c_str());
    return 1;
  }
  CheckShape(dump);
  for (int i = 2; i < argc; ++i) CheckCondition(dump, argv[i]);
  if (failures == 0) std::printf("%s: %d conditions hold\n", argv[1], argc - 2);
  return failures == 0 ? 0 : 1;
}
