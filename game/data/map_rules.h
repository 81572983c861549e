// The rules a level pattern's codes must meet, and the one text layout the
// game's patterns are written in. Shared by the level's loader, the map
// checker, the map generator, the content tests and the map editor's live
// check; pure (no engine, no document library). Two kinds of rule: what the
// game refuses to play, and what our own shipped maps keep to besides.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mapcheck {

inline constexpr int kCols = 8;
inline constexpr int kPlayableRows = 11;  // rows 0..10 lie above the loss line
inline constexpr int kMaxCodes = kCols * kPlayableRows;
// A level reads no further than this (50 rows; a board shows 11).
inline constexpr size_t kMaxCodesRead = 400;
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

// What a problem breaks. The game refuses a board with any of the first
// five; the rest are rules of the shipped maps' design (their layout and
// their difficulty curve), which a pack of other maps need not keep.
enum class Rule {
  NotABubble,     // a number that is no bubble kind; value: the number
  BelowLossLine,  // a bubble in row 11 or lower; value: the row
  TooLong,        // more numbers than a level reads; value: how many
  InTheWall,      // a bubble in an odd row's eighth place; value: the row
  Loose,          // bubbles the top row does not hold up; value: how many
  NoCrab,         // nothing to rescue
  PastTheLine,    // numbers for rows below the loss line, all empty; value: how many in all
  DeepCrab,       // on maps 0 to kLastGentleMap, a crab buried deeper than kGentleMaxDepth; value: the depth, -1 sealed off
};
// Which rules a check applies: the game's refusals alone (any map), or the
// shipped maps' rules as well.
enum class Rules { Game, Shipped };

// A problem, with the cell it concerns when it concerns one (the first cell
// of a group) and its number (see Rule); `message` says it in English.
struct CodeProblem {
  Rule rule;
  std::string message;
  std::optional<Cell> cell;
  int value = 0;
};
// The problems of a parsed pattern in a fixed order; `mapIndex` is -1 when
// the map has no number of the shipped rotation (the gentle-map rule then
// does not apply).
std::vector<CodeProblem> FindCodeProblems(const std::vector<int>& codes, int mapIndex, Rules rules);
// Their messages alone.
std::vector<std::string> CheckCodes(const std::vector<int>& codes, int mapIndex, Rules rules);

// "map_17.xml" -> 17; anything else -> -1.
int MapIndexFromName(const std::string& fileName);

// The pattern text the shipped maps are written in: "<map>", then eight codes
// a line, each followed by a comma but the very last, then "</map>".
std::string FormatPattern(const std::vector<int>& codes);

}  // namespace mapcheck
