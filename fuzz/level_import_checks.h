// What the level importer promises for any text, checked by its fuzz target and by the corpus
// replay in the test suite: levels are numbered in order, each read or refused with a reason;
// a level read is a board of ours the game would play, and its crabs go only into its own
// bubbles, as many as the crab rule gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/data/map_rules.h"
#include "tools/mapimport/import_rules.h"

namespace import_checks {

// Empty when the promises hold for one level read, else what broke.
inline std::string CheckLevel(const mapimport::Level& level) {
  const std::vector<int>& codes = level.codes;
  if (codes.empty()) return level.error.empty() ? "refused without a reason" : "";
  if (!level.error.empty()) return "read, yet with an error: " + level.error;
  if (codes.size() % mapcheck::kCols != 0) return "a row that is not eight codes";
  if (codes.size() > static_cast<size_t>(mapcheck::kMaxCodes)) return "rows below the loss line";
  int bubbles = 0;
  for (int code : codes) {
    if (code != 0 && !mapcheck::IsColour(code)) return "a code that is no colour: " + std::to_string(code);
    bubbles += code != 0;
  }
  if (bubbles == 0) return "a level without a bubble";

  std::vector<int> crabbed = codes;
  mapimport::PlaceCrabs(crabbed);
  int crabs = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (crabbed[i] == codes[i]) continue;
    if (codes[i] == 0 || crabbed[i] != codes[i] + 10) return "a crab placed over no bubble of its colour";
    ++crabs;
  }
  if (crabs != std::min(mapimport::CrabCount(bubbles), bubbles)) return "crabs: " + std::to_string(crabs);
  for (const auto& p : mapcheck::FindCodeProblems(crabbed, -1, mapcheck::Rules::Shipped)) return p.message;
  return "";
}

inline std::string CheckImport(std::string_view text) {
  const std::vector<mapimport::Level> levels = mapimport::ReadLevels(text);
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].number != static_cast<int>(i) + 1) return "level " + std::to_string(i + 1) + " numbered out of order";
    if (std::string broke = CheckLevel(levels[i]); !broke.empty()) {
      return "level " + std::to_string(i + 1) + ": " + broke;
    }
  }
  return "";
}

}  // namespace import_checks
