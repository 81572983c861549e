// Rules every shipped map pattern and the translation table must meet, shared by
// the map checker, the map generator (which refuses to write a map that breaks
// them) and the content tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/base/d.h"
#include "game/data/map_rules.h"
#include "game/editor/map_pack.h"

namespace mapcheck {

// Reads a pattern text exactly as the game does: an XML document whose first
// node is the element holding comma-separated codes. On failure returns nothing
// and sets `error`.
std::optional<std::vector<int>> ParsePattern(std::string_view text, std::string& error);

struct Problem {
  std::string file;
  std::string message;
};

// `rules` as for FindCodeProblems; the gentle-map rule reads the index of a
// "map_N.xml" name.
std::vector<Problem> CheckMapFile(const std::filesystem::path& path, Rules rules);
// Every *.xml in the folder. Its map_N files must be map_0 .. map_{n-1}
// without gaps: exactly `expectedCount` of them when given, else 1 to
// kMaxPackMaps, the pack the game plays.
inline constexpr int kMaxPackMaps = map_pack::kMaxMaps;
std::vector<Problem> CheckMapFolder(const std::filesystem::path& folder, Rules rules,
                                    std::optional<int> expectedCount = std::nullopt);

// The translation table: root element first, "Kor" and "Eng" children, each 18
// entries split at "|"; an optional "Labels" child holds the screens' labels,
// one <Label id="NAME"> with a "Kor" and an "Eng" text for each name of
// D::Label::NAMES, in any order.
inline constexpr int kTextCount = D::TXT_BTN_HOME + 1;
std::vector<std::string> CheckTranslations(std::string_view text);

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error);

}  // namespace mapcheck
