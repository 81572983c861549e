/*
 * Cuts level text into blocks at blank lines, turns each block into a flat board of bubble codes,
 * and later raises some of those codes into crabs. ReadLevels gathers the rows and ReadLevel
 * checks each block by itself, returning either codes or an error, so one bad level does not stop
 * those after it. PlaceCrabs then takes an accepted board and ranks its colour bubbles by what
 * Held counts and how deep they lie. What hangs from what comes from mapcheck::Board in both
 * steps.
 */
#include "tools/mapimport/import_rules.h"

#include <algorithm>
#include <sstream>

#include "game/data/map_rules.h"

namespace mapimport {

namespace {

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  return out;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

Level ReadLevel(int number, const std::vector<std::string>& rows) {
  Level level;
  level.number = number;
  auto refuse = [&level](std::string why) {
    level.error = std::move(why);
    level.codes.clear();
    return level;
  };
  if (static_cast<int>(rows.size()) > mapcheck::kPlayableRows)
    return refuse(std::to_string(rows.size()) + " rows, but only " + std::to_string(mapcheck::kPlayableRows) +
                  " lie above our loss line");
  std::vector<int> codes;
  int bubbles = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> cells = Tokens(rows[r]);
    const size_t want = static_cast<size_t>(mapcheck::ColsInRow(static_cast<int>(r)));
    if (cells.size() != want)
      return refuse("row " + std::to_string(r + 1) + " has " + std::to_string(cells.size()) + " cells, not " +
                    std::to_string(want));
    // Short rows are padded to kCols cells too, so a cell's index is always row * kCols + column.
    // PlaceCrabs relies on this when it divides an index by kCols to get the row.
    for (size_t c = 0; c < mapcheck::kCols; ++c) {
      if (c >= cells.size()) {
        codes.push_back(0);  // an odd row's eighth cell
        continue;
      }
      const std::string& cell = cells[c];
      if (cell == "-") {
        codes.push_back(0);
      } else if (cell.size() == 1 && cell[0] >= '0' && cell[0] <= '7') {
        // The digit is the table index: '3' becomes 10, '0' becomes 12.
        codes.push_back(kColourOf[static_cast<size_t>(cell[0] - '0')]);
        ++bubbles;
      } else {
        return refuse("row " + std::to_string(r + 1) + " cell " + std::to_string(c + 1) + " is \"" + cell +
                      "\", not a digit 0 to 7 or -");
      }
    }
  }
  if (bubbles == 0) return refuse("no bubble");
  // Bubbles nothing holds up would fall at the first shot: not a level of ours.
  const auto floating = mapcheck::Board(codes).FloatingGroups();
  if (!floating.empty())
    return refuse("a bubble at row " + std::to_string(floating.front().front().row + 1) + " cell " +
                  std::to_string(floating.front().front().col + 1) + " is not held up by the top row");
  level.codes = std::move(codes);
  return level;
}

// Counts the bubbles that fall once one is removed. Boards from ReadLevel start with nothing
// floating, so on those the whole count is due to that removal.
int Held(const std::vector<int>& codes, size_t without) {
  std::vector<int> less = codes;
  less[without] = 0;
  int n = 0;
  for (const auto& group : mapcheck::Board(less).FloatingGroups()) n += static_cast<int>(group.size());
  return n;
}

}  // namespace

std::vector<Level> ReadLevels(std::string_view text) {
  std::vector<Level> levels;
  std::vector<std::string> rows;
  std::istringstream in{std::string(text)};
  // Does nothing without gathered rows, so leading or repeated blank lines use up no level number.
  // Refused levels are pushed as well and keep their number.
  auto close = [&] {
    if (rows.empty()) return;
    levels.push_back(ReadLevel(static_cast<int>(levels.size()) + 1, rows));
    rows.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (Blank(line)) close();
    else rows.push_back(line);
  }
  // The last block may end with the text instead of a blank line.
  close();
  return levels;
}

// Integer division: 11 bubbles give 0, raised to 1; 30 give 2; 60 give 5, cut to 4.
int CrabCount(int bubbles) { return std::clamp(bubbles / 12, 1, 4); }

void PlaceCrabs(std::vector<int>& codes) {
  const std::vector<int> depth = mapcheck::Board(codes).Depths();
  struct Candidate {
    size_t at;
    int held, depth;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < codes.size(); ++i)
    if (mapcheck::IsColour(codes[i])) {
      const int d = i < depth.size() && depth[i] >= 0 ? depth[i] : 1000;  // sealed off: last
      candidates.push_back({i, Held(codes, i), d});
    }
  // The final comparison by index leaves no ties, so the same board always gets the same crabs
  // although std::sort is not stable.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.held != b.held) return a.held > b.held;
    if (a.depth != b.depth) return a.depth < b.depth;
    const size_t rowA = a.at / mapcheck::kCols, rowB = b.at / mapcheck::kCols;
    if (rowA != rowB) return rowA > rowB;
    return a.at < b.at;
  });
  // CrabCount returns at least 1 even for no bubbles, so the number of candidates caps it.
  const int crabs = std::min<int>(CrabCount(static_cast<int>(candidates.size())), static_cast<int>(candidates.size()));
  // Adding 10 keeps the colour: bubble 12 becomes crab 22. Codes change only now, after every
  // candidate was measured on the untouched board.
  for (int k = 0; k < crabs; ++k) codes[candidates[static_cast<size_t>(k)].at] += 10;
}

}  // namespace mapimport
