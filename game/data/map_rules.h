// The rules a level pattern's codes must meet, and the one text layout the
// game's patterns are written in. Shared by the map checker, the map
// generator, the content tests and the map editor's live check; pure (no
// engine, no document library).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mapcheck {

inline constexpr int kCols = 8;
inline constexpr int kPlayableRows = 11;  // rows 0..10 lie above the loss line
inline constexpr int kMaxCodes = kCols * kPlayableRows;
inline constexpr int kMapCount = 100;
// Up to this map index a trapped crab may sit at most one bubble deep, so a new
// player can always reach it.
inline constexpr int kLastGentleMap = 20;
inline constexpr int kGentleMaxDepth = 1;

inline bool IsColour(int code) { return code >= 10 && code <= 17; }
inline bool IsFish(int code) { return code >= 20 && code <= 27; }
inline bool IsBubble(int code) { return IsColour(code) || IsFish(code); }
inline bool IsValidCode(int code) { return code == 0 || IsBubble(code); }
inline int ColourOf(int code) { return IsFish(code) ? code - 10 : code; }

struct Cell {
  int row = 0;
  int col = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Columns a row may hold: odd rows are shifted right by half a spacing, so
// their eighth cell would sit on the right wall.
inline int ColsInRow(int row) { return (row % 2 == 0) ? kCols : kCols - 1; }

// The six neighbours of a cell that lie on the grid (any row >= 0, so the
// virtual rows below the board work too), in the order right, lower right,
// lower left, left, upper left, upper right.
std::vector<Cell> Neighbours(Cell cell);

// A board of codes, row-major, eight per row; missing trailing codes count as 0.
class Board {
 public:
  explicit Board(std::vector<int> codes);
  int Rows() const { return rows_; }
  int At(int row, int col) const;
  const std::vector<int>& Codes() const { return codes_; }

  // Bubbles not linked to row 0 through neighbours, one group per entry.
  std::vector<std::vector<Cell>> FloatingGroups() const;
  // For each bubble, how many bubbles lie between it and open water that a shot
  // can reach from below (0 = a shot can touch it); -1 for empty cells and for
  // bubbles sealed off completely.
  std::vector<int> Depths() const;

 private:
  std::vector<int> codes_;
  int rows_ = 0;
};

// Problems of a parsed pattern; `mapIndex` is -1 when the file name carries no
// index (the gentle-map rule then does not apply).
std::vector<std::string> CheckCodes(const std::vector<int>& codes, int mapIndex);

// The same problems, each with the cell it concerns when it concerns one
// (the first cell of a group), in the order CheckCodes gives them.
struct CodeProblem {
  std::string message;
  std::optional<Cell> cell;
};
std::vector<CodeProblem> FindCodeProblems(const std::vector<int>& codes, int mapIndex);

// "map_17.xml" -> 17; anything else -> -1.
int MapIndexFromName(const std::string& fileName);

// The pattern text the shipped maps are written in: "<map>", then eight codes
// a line, each followed by a comma but the very last, then "</map>".
std::string FormatPattern(const std::vector<int>& codes);

}  // namespace mapcheck
