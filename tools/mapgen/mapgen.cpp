// reefpop-mapgen: writes the game's 100 map patterns from the hand-drawn shapes
// in shapes.h and the level table below.
//
//   reefpop-mapgen OUT_DIR            write map_0.xml .. map_99.xml
//   reefpop-mapgen --preview          print every board as text
//   reefpop-mapgen --play N           let a simple bot play every map N times
//   reefpop-mapgen --check DIR        exit 1 unless DIR holds exactly what
//                                     this table and these shapes produce
//
// Output is fully deterministic: the only randomness is a fixed-seed hash of
// the map index and cell, never the C++ library's distributions (which differ
// between standard libraries).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/mapcheck/map_rules.h"
#include "tools/mapgen/shapes.h"

namespace mapgen {
namespace {

using mapcheck::Cell;
using mapcheck::kCols;

// ---------------------------------------------------------------------------
// Colours, as the game codes them.
enum Colour : int { YELLOW = 10, ORANGE, RED, BROWN, GREEN, BLUE, PURPLE, SILVER };

int ColourFromLetter(char ch) {
  switch (ch) {
    case 'Y': return YELLOW;
    case 'O': return ORANGE;
    case 'R': return RED;
    case 'N': return BROWN;
    case 'G': return GREEN;
    case 'B': return BLUE;
    case 'P': return PURPLE;
    case 'S': return SILVER;
    default: return 0;
  }
}

char LetterFromColour(int colour) {
  static constexpr char kLetters[] = "YORNGBPS";
  return (colour >= YELLOW && colour <= SILVER) ? kLetters[colour - YELLOW] : '?';
}

// ---------------------------------------------------------------------------
// Deterministic hashing (splitmix64).
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
uint64_t Hash(uint64_t a, uint64_t b, uint64_t c = 0, uint64_t d = 0) {
  return Mix(Mix(Mix(Mix(a) ^ b) ^ c) ^ d);
}

// ---------------------------------------------------------------------------
// A shape parsed into cells. x is the cell's position in half spacings
// (0..14), the same as its character position in the drawing.
struct ShapeCell {
  bool filled = false;
  int region = 0;
  bool fishSpot = false;
};

struct Shape {
  std::string name;
  int rows = 0;
  std::vector<std::array<ShapeCell, kCols>> cells;
};

int XOf(int row, int col) { return 2 * col + (row % 2); }
int MirrorCol(int row, int col) { return (row % 2 == 0) ? 7 - col : 6 - col; }

std::optional<Shape> ParseShape(const ShapeArt& art, std::string& error) {
  Shape shape;
  shape.name = art.name;
  for (size_t r = 0; r < art.rows.size(); ++r) {
    std::string_view line = art.rows[r];
    if (line.size() > 15) {
      error = shape.name + ": row " + std::to_string(r) + " is longer than 15 characters";
      return std::nullopt;
    }
    std::array<ShapeCell, kCols> row{};
    for (size_t x = 0; x < line.size(); ++x) {
      char ch = line[x];
      bool cellPos = static_cast<int>(x % 2) == static_cast<int>(r % 2);
      if (!cellPos) {
        if (ch != ' ') {
          error = shape.name + ": row " + std::to_string(r) + " has '" + ch + "' between cells at " +
                  std::to_string(x);
          return std::nullopt;
        }
        continue;
      }
      int col = static_cast<int>(x) / 2;
      if (r % 2 == 1 && col >= kCols - 1) {
        error = shape.name + ": odd row " + std::to_string(r) + " reaches column 7";
        return std::nullopt;
      }
      ShapeCell& cell = row[static_cast<size_t>(col)];
      if (ch == '.') continue;
      cell.filled = true;
      if (ch >= 'a' && ch <= 'h') {
        cell.region = ch - 'a';
      } else if (ch >= 'A' && ch <= 'H') {
        cell.region = ch - 'A';
        cell.fishSpot = true;
      } else if (ch == '#') {
      } else if (ch == '@') {
        cell.fishSpot = true;
      } else {
        error = shape.name + ": unknown character '" + std::string(1, ch) + "'";
        return std::nullopt;
      }
    }
    shape.cells.push_back(row);
  }
  // Rows that are empty at the bottom carry nothing.
  while (!shape.cells.empty() &&
         std::none_of(shape.cells.back().begin(), shape.cells.back().end(),
                      [](const ShapeCell& c) { return c.filled; })) {
    shape.cells.pop_back();
  }
  shape.rows = static_cast<int>(shape.cells.size());
  return shape;
}

// ---------------------------------------------------------------------------
// How a level colours its shape.
enum class Paint {
  Region,   // the regions drawn in the shape
  Rows,     // horizontal bands `width` rows high
  Columns,  // vertical bands mirrored about the centre
  Chevron,  // V-shaped bands
  Diagonal, // slanted bands
  Checker,  // blocks of `width` cells, colours cycling
  Rings,    // rings around the shape's centre
  Honey,    // seven-bubble flowers
};

// Where the trapped crabs go when the shape marks too few spots.
enum class Zone {
  Bottom,  // on the lowest exposed bubbles: they drop with almost anything
  Low,     // exposed, lower half
  Spread,  // anywhere at most one bubble deep
  Middle,  // middle rows, up to two deep
  High,    // upper rows, behind other bubbles
};

struct Level {
  const char* shape;
  const char* palette;  // colour letters in region / band order: Y O R N G B P S
  int fish;
  Zone zone;
  Paint paint;
  int width;  // band width for the banded paints
  int mix;    // percent of bubbles given another of the level's colours
};

// The difficulty curve. Maps 0-9 teach (3 colours, short boards, crabs at the
// bottom), 10-48 grow to six colours and eight rows, and from 49 on, where the
// roof waits eight shots instead of five, the boards get tall, crowded and
// full of overhangs and necks. The figures were then set map by map from
// reefpop-bot's report (docs/map-report): the ten-row boards, which one roof
// descent brings to the loss line, keep fewer colours and crabs, and no map
// takes far more shots to clear than its neighbours.
// clang-format off
const Level kLevels[] = {
  // 0-9: first steps
  /*  0 */ {"bands3",      "RBY",      1, Zone::Bottom, Paint::Region,   1, 0},
  /*  1 */ {"blocks4",     "GPO",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  2 */ {"drops4",      "BYR",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  3 */ {"steps4",      "OGB",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  4 */ {"vee5",        "YRB",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  5 */ {"gate5",       "PGY",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  6 */ {"wave4",       "RBG",      2, Zone::Bottom, Paint::Rows,     1,  0},
  /*  7 */ {"pockets4",    "BOP",      2, Zone::Bottom, Paint::Region,   1, 0},
  /*  8 */ {"combs5",      "GRY",      3, Zone::Bottom, Paint::Region,   1, 0},
  /*  9 */ {"cups5",       "YPB",      3, Zone::Bottom, Paint::Region,   1, 0},
  // 10-19: a fourth colour
  /* 10 */ {"pyramid6",    "RYBG",     3, Zone::Low,    Paint::Rows,     1,  0},
  /* 11 */ {"stripes6",    "BGRP",     3, Zone::Low,    Paint::Columns,  1,  0},
  /* 12 */ {"heart7",      "RPYB",     3, Zone::Low,    Paint::Region,   1,  0},
  /* 13 */ {"letterH7",    "GBOR",     3, Zone::Low,    Paint::Region,   1,  0},
  /* 14 */ {"diamond7",    "PYGB",     3, Zone::Low,    Paint::Region,   1,  0},
  /* 15 */ {"letterU6",    "OBRG",     3, Zone::Low,    Paint::Region,   1,  0},
  /* 16 */ {"arch6",       "YGRB",     3, Zone::Low,    Paint::Chevron,  2,  0},
  /* 17 */ {"letterT7",    "BRYG",     3, Zone::Low,    Paint::Region,   1,  0},
  /* 18 */ {"block7",      "GOPB",     4, Zone::Low,    Paint::Checker,  2,  0},
  /* 19 */ {"letterV6",    "RGBY",     3, Zone::Low,    Paint::Region,   1,  0},
  // 20-29: mixing in
  /* 20 */ {"ring6",       "BYPR",     3, Zone::Low,    Paint::Rows,     1,  0},
  /* 21 */ {"cross7",      "YBRG",     3, Zone::Spread, Paint::Region,   1,  0},
  /* 22 */ {"block5",      "RGBP",     3, Zone::Low,    Paint::Diagonal, 1,  0},
  /* 23 */ {"pyramid7",    "GPOBY",    4, Zone::Spread, Paint::Chevron,  2,  0},
  /* 24 */ {"letterA7",    "OBGR",     4, Zone::Spread, Paint::Region,   1, 10},
  /* 25 */ {"twinpeaks7",  "PRGY",     4, Zone::Spread, Paint::Rows,     2,  0},
  /* 26 */ {"flower7",     "YRBGP",    4, Zone::Spread, Paint::Region,   1,  0},
  /* 27 */ {"stripes6",    "RBYGO",    4, Zone::Spread, Paint::Diagonal, 2,  0},
  /* 28 */ {"letterX7",    "BGRY",     4, Zone::Spread, Paint::Region,   1, 10},
  /* 29 */ {"fish7",       "OBYR",     4, Zone::Spread, Paint::Region,   1,  5},
  // 30-39: five colours, longer boards
  /* 30 */ {"block7",      "RGBYP",    4, Zone::Spread, Paint::Honey,    1,  0},
  /* 31 */ {"letterY8",    "GPBOY",    4, Zone::Spread, Paint::Region,   1, 20},
  /* 32 */ {"heart8",      "PRYBG",    4, Zone::Middle, Paint::Rings,    1, 10},
  /* 33 */ {"combs7",      "BYRGO",    4, Zone::Middle, Paint::Columns,  1, 10},
  /* 34 */ {"letterM6",    "RBGYP",    4, Zone::Middle, Paint::Region,   1, 15},
  /* 35 */ {"tiers8",      "GYRBO",    4, Zone::Middle, Paint::Region,   1, 15},
  /* 36 */ {"diamond7",    "YOBPG",    4, Zone::Middle, Paint::Region,   1, 20},
  /* 37 */ {"cloud8",      "BSYRG",    5, Zone::Middle, Paint::Region,   1, 10},
  /* 38 */ {"tower8",      "ORGBP",    4, Zone::Middle, Paint::Chevron,  1, 15},
  /* 39 */ {"letterO7",    "PYGRB",    4, Zone::Middle, Paint::Region,   1, 20},
  // 40-48: six colours, the last maps of the five-shot roof
  /* 40 */ {"pyramid7",    "RYBGPO",   5, Zone::Middle, Paint::Rings,    1, 20},
  /* 41 */ {"stripes6",    "GBRPY",    4, Zone::Middle, Paint::Columns,  1,  5},
  /* 42 */ {"heart7",      "RPBGY",    5, Zone::Middle, Paint::Region,   1, 25},
  /* 43 */ {"flower7",     "BGYROP",   5, Zone::Middle, Paint::Region,   1, 10},
  /* 44 */ {"arch6",       "YRBGOP",   5, Zone::Middle, Paint::Honey,    1, 15},
  /* 45 */ {"letterA7",    "SRGBYP",   5, Zone::Middle, Paint::Region,   1, 15},
  /* 46 */ {"block7",      "PGYBRO",   6, Zone::Middle, Paint::Diagonal, 1, 10},
  /* 47 */ {"tiers8",      "BRPGYS",   6, Zone::Middle, Paint::Rows,     1, 20},
  /* 48 */ {"cloud8",      "GRBYPO",   6, Zone::Middle, Paint::Region,   1, 25},
  // 49-69: the eight-shot roof: taller boards, necks and overhangs
  /* 49 */ {"chandelier8", "RBYGPO",   6, Zone::High,   Paint::Region,   1, 15},
  /* 50 */ {"hourglass9",  "BYRGP",    5, Zone::High,   Paint::Region,   1, 10},
  /* 51 */ {"mushroom8",   "GRYBPO",   5, Zone::High,   Paint::Region,   1, 15},
  /* 52 */ {"block7",      "RGBYPO",   5, Zone::High,   Paint::Rings,    1, 10},
  /* 53 */ {"anchor9",     "YBRPGO",   6, Zone::High,   Paint::Region,   1, 15},
  /* 54 */ {"jelly9",      "PBGYRO",   6, Zone::High,   Paint::Region,   1, 15},
  /* 55 */ {"tree9",       "GRYBOP",   6, Zone::High,   Paint::Region,   1, 15},
  /* 56 */ {"crab9",       "RBOYGP",   5, Zone::High,   Paint::Region,   1,  5},
  /* 57 */ {"star9",       "YPBRGON",  7, Zone::High,   Paint::Region,   1, 25},
  /* 58 */ {"heart8",      "RPBYGO",   6, Zone::High,   Paint::Honey,    1, 15},
  /* 59 */ {"spiral9",     "BGRYPO",   6, Zone::High,   Paint::Region,   1, 15},
  /* 60 */ {"bridge9",     "ORBGPY",   6, Zone::Middle, Paint::Region,   1, 15},
  /* 61 */ {"lantern10",   "RYBGPO",   5, Zone::High,   Paint::Region,   1, 10},
  /* 62 */ {"octo10",      "PBRGYO",   6, Zone::Middle, Paint::Region,   1, 15},
  /* 63 */ {"castle10",    "NGRBY",    4, Zone::High,   Paint::Region,   1, 10},
  /* 64 */ {"rain10",      "SBGRY",    4, Zone::Middle, Paint::Region,   1,  5},
  /* 65 */ {"tower8",      "YRBGPO",   6, Zone::High,   Paint::Checker,  1, 20},
  /* 66 */ {"diamond7",    "BRGYPO",   6, Zone::High,   Paint::Region,   1, 30},
  /* 67 */ {"combs7",      "GBYRP",    5, Zone::High,   Paint::Columns,  2, 10},
  /* 68 */ {"letterY8",    "RGBYPSN",  8, Zone::High,   Paint::Region,   1, 30},
  /* 69 */ {"pyramid7",    "OBRGYPN",  6, Zone::High,   Paint::Diagonal, 1, 20},
  // 70-84: seven colours (fewer on the ten-row boards)
  /* 70 */ {"chandelier8", "BRGYPON",  7, Zone::High,   Paint::Region,   1, 20},
  /* 71 */ {"hourglass9",  "GYPRBOS",  7, Zone::High,   Paint::Region,   1, 20},
  /* 72 */ {"mushroom8",   "YBRGPON",  6, Zone::High,   Paint::Region,   1, 20},
  /* 73 */ {"jelly9",      "RGBYPOS",  7, Zone::High,   Paint::Region,   1, 20},
  /* 74 */ {"anchor9",     "PRBGYON",  8, Zone::High,   Paint::Region,   1, 30},
  /* 75 */ {"block7",      "BGRYPOS",  7, Zone::High,   Paint::Honey,    1, 25},
  /* 76 */ {"tree9",       "RGBYPON",  7, Zone::High,   Paint::Region,   1, 25},
  /* 77 */ {"crab9",       "OBGRYPS",  5, Zone::High,   Paint::Region,   1, 10},
  /* 78 */ {"star9",       "BYRGPO",   7, Zone::High,   Paint::Region,   1, 25},
  /* 79 */ {"lantern10",   "PGRBYOS",  7, Zone::High,   Paint::Region,   1, 30},
  /* 80 */ {"castle10",    "SRBGYPO",  7, Zone::High,   Paint::Region,   1, 25},
  /* 81 */ {"octo10",      "GRYBPON",  7, Zone::High,   Paint::Region,   1, 25},
  /* 82 */ {"rain10",      "YRBGP",    5, Zone::High,   Paint::Region,   1, 10},
  /* 83 */ {"spiral9",     "RBGYPON",  7, Zone::High,   Paint::Region,   1, 20},
  /* 84 */ {"bridge9",     "BYRGPOS",  7, Zone::High,   Paint::Region,   1, 25},
  // 85-99: six to eight colours
  /* 85 */ {"heart8",      "RPBYGON",  6, Zone::High,   Paint::Region,   1, 10},
  /* 86 */ {"chandelier8", "GRBYPON",  7, Zone::High,   Paint::Region,   1, 15},
  /* 87 */ {"hourglass9",  "RBYGPOS",  8, Zone::High,   Paint::Region,   1, 20},
  /* 88 */ {"jelly9",      "BGRYPON",  8, Zone::High,   Paint::Region,   1, 20},
  /* 89 */ {"tower8",      "PBRGYOSN", 8, Zone::High,   Paint::Honey,    1, 30},
  /* 90 */ {"lantern10",   "YRBGPON",  7, Zone::High,   Paint::Region,   1, 20},
  /* 91 */ {"mushroom8",   "RBGYPOS",  8, Zone::High,   Paint::Region,   1, 30},
  /* 92 */ {"crab9",       "GRBYPON",  7, Zone::High,   Paint::Region,   1, 10},
  /* 93 */ {"octo10",      "BRGYPOS",  6, Zone::High,   Paint::Region,   1, 15},
  /* 94 */ {"castle10",    "RGBYPO",   6, Zone::High,   Paint::Region,   1, 10},
  /* 95 */ {"star9",       "PRBGYOS",  7, Zone::High,   Paint::Region,   1, 15},
  /* 96 */ {"rain10",      "BRGYPO",   5, Zone::High,   Paint::Region,   1, 10},
  /* 97 */ {"anchor9",     "GRBYPOSN", 9, Zone::High,   Paint::Region,   1, 30},
  /* 98 */ {"tree9",       "RBGYPON",  8, Zone::High,   Paint::Region,   1, 25},
  /* 99 */ {"spiral9",     "YRBGPONS", 8, Zone::High,   Paint::Region,   1, 20},
};
// clang-format on
static_assert(std::size(kLevels) == mapcheck::kMapCount, "one level line per map");

// ---------------------------------------------------------------------------
// Painting.

// Hex distance in "doubled" coordinates (x in half spacings, one row = one step).
int HexDistance(int r1, int x1, int r2, int x2) {
  int dy = std::abs(r1 - r2);
  int dx = std::abs(x1 - x2);
  return dy + std::max(0, (dx - dy) / 2);
}

int FloorDiv(int a, int b) { return (a >= 0) ? a / b : -((-a + b - 1) / b); }
int PositiveMod(int a, int b) { return ((a % b) + b) % b; }

int PaintSlot(const Level& level, const Shape& shape, int row, int col, int colours) {
  const int x = XOf(row, col);
  const int w = std::max(1, level.width);
  const ShapeCell& cell = shape.cells[static_cast<size_t>(row)][static_cast<size_t>(col)];
  switch (level.paint) {
    case Paint::Region: return cell.region;
    case Paint::Rows: return row / w;
    case Paint::Columns: return (std::abs(x - 7) / 2) / w;
    case Paint::Chevron: return (std::abs(x - 7) / 2 + row) / w;
    case Paint::Diagonal: return FloorDiv((x + row) / 2, w);
    case Paint::Checker: {
      int bx = x / (2 * w);
      int by = row / w;
      return bx + by;
    }
    case Paint::Rings: {
      // Centre: middle row, middle column (x = 7 lies between cells of even rows).
      int cr = (shape.rows - 1) / 2;
      return HexDistance(row, x, cr, 7) / w;
    }
    case Paint::Honey: {
      // Axial coordinates; (q + 3r) mod 7 == 0 marks flower centres, and every
      // other cell has exactly one centre among its neighbours.
      const int q = (x - row) / 2;
      const int r = row;
      static constexpr int kDq[6] = {1, -1, 0, 0, 1, -1};
      static constexpr int kDr[6] = {0, 0, 1, -1, -1, 1};
      int cq = q, cr = r;
      if (PositiveMod(q + 3 * r, 7) != 0) {
        for (int k = 0; k < 6; ++k) {
          if (PositiveMod(q + kDq[k] + 3 * (r + kDr[k]), 7) == 0) {
            cq = q + kDq[k];
            cr = r + kDr[k];
            break;
          }
        }
      }
      // Lattice coordinates of the flower (basis (1,2) and (3,-1)).
      int i = FloorDiv(cq + 3 * cr, 7);
      int j = FloorDiv(2 * cq - cr, 7);
      return PositiveMod(i + 2 * j, colours);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// A rough playtest: a greedy bot that may put its bubble into any empty cell
// open to the water below (real shots are more limited), with the game's
// colour dealing and roof timing. It tells whether a map leaves room to play
// and how the curve climbs, not what a person will score.

struct PlayResult {
  bool won = false;
  int shots = 0;
};

class Sim {
 public:
  Sim(const std::vector<int>& codes, int mapIndex, uint64_t seed)
      : seed_(seed), turnMax_(mapIndex < 49 ? 4 : 7) {
    for (size_t i = 0; i < codes.size(); ++i) {
      int r = static_cast<int>(i) / kCols;
      int c = static_cast<int>(i) % kCols;
      if (!codes[i]) continue;
      Set({r, c}, mapcheck::ColourOf(codes[i]), mapcheck::IsFish(codes[i]));
      if (mapcheck::IsFish(codes[i])) ++fishLeft_;
    }
  }

  // For every single shot (an open cell and a colour on the board), the cells
  // it clears by popping and dropping, as masks over row * 8 + column.
  std::vector<std::vector<char>> ShotFootprints() {
    std::vector<int> colours;
    for (auto& row : grid_)
      for (auto& s : row)
        if (s.colour && std::find(colours.begin(), colours.end(), s.colour) == colours.end()) colours.push_back(s.colour);
    std::vector<std::vector<char>> out;
    for (Cell t : Targets()) {
      for (int colour : colours) {
        auto saved = grid_;
        Place(t, colour);
        std::vector<char> mask(static_cast<size_t>(kRows) * kCols, 0);
        bool any = false;
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < kCols; ++c)
            if (saved[static_cast<size_t>(r)][static_cast<size_t>(c)].colour && !grid_[static_cast<size_t>(r)][static_cast<size_t>(c)].colour) {
              mask[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)] = 1;
              any = true;
            }
        grid_ = saved;
        if (any) out.push_back(std::move(mask));
      }
    }
    return out;
  }

  // True when some colour the launcher may deal, put into some open cell,
  // frees every crab at once.
  bool CanWinInOneShot() {
    std::vector<int> colours;
    for (auto& row : grid_)
      for (auto& s : row)
        if (s.colour && std::find(colours.begin(), colours.end(), s.colour) == colours.end()) colours.push_back(s.colour);
    for (Cell t : Targets()) {
      for (int colour : colours) {
        auto saved = grid_;
        int savedFish = fishLeft_;
        Place(t, colour);
        bool won = fishLeft_ == 0;
        grid_ = saved;
        fishLeft_ = savedFish;
        if (won) return true;
      }
    }
    return false;
  }

  PlayResult Play() {
    PlayResult result;
    int cur = Deal(), next = Deal();
    int turn = 0;
    for (int shot = 1; shot <= 400; ++shot) {
      ++turn;
      Cell target = Choose(cur);
      Place(target, cur);
      result.shots = shot;
      if (turn > turnMax_) {
        turn = 0;
        ++drops_;
      }
      if (LowestRow() + drops_ >= mapcheck::kPlayableRows) return result;
      if (fishLeft_ == 0 || Empty()) {
        result.won = true;
        return result;
      }
      cur = next;
      next = Deal();
    }
    return result;
  }

 private:
  static constexpr int kRows = 24;
  struct Slot {
    int colour = 0;
    bool fish = false;
  };
  std::array<std::array<Slot, kCols>, kRows> grid_{};
  uint64_t seed_;
  uint64_t draws_ = 0;
  int turnMax_;
  int fishLeft_ = 0;
  int drops_ = 0;

  Slot& S(Cell c) { return grid_[static_cast<size_t>(c.row)][static_cast<size_t>(c.col)]; }
  void Set(Cell c, int colour, bool fish) { S(c) = {colour, fish}; }
  bool Empty() {
    for (auto& row : grid_)
      for (auto& s : row)
        if (s.colour) return false;
    return true;
  }
  int LowestRow() {
    for (int r = kRows - 1; r >= 0; --r)
      for (int c = 0; c < kCols; ++c)
        if (grid_[static_cast<size_t>(r)][static_cast<size_t>(c)].colour) return r;
    return -1;
  }
  int Deal() {
    std::vector<int> colours;
    for (auto& row : grid_)
      for (auto& s : row)
        if (s.colour && std::find(colours.begin(), colours.end(), s.colour) == colours.end()) colours.push_back(s.colour);
    if (colours.empty()) return BLUE;
    uint64_t h = Hash(seed_, draws_++, 77);
    return colours[h % colours.size()];
  }
  std::vector<Cell> Nbrs(Cell c) {
    std::vector<Cell> out;
    for (Cell n : mapcheck::Neighbours(c))
      if (n.row < kRows) out.push_back(n);
    return out;
  }
  std::vector<Cell> SameGroup(Cell start, int colour) {
    std::vector<Cell> group{start};
    std::set<std::pair<int, int>> seen{{start.row, start.col}};
    for (size_t i = 0; i < group.size(); ++i) {
      for (Cell n : Nbrs(group[i])) {
        if (seen.count({n.row, n.col}) || S(n).colour != colour) continue;
        seen.insert({n.row, n.col});
        group.push_back(n);
      }
    }
    return group;
  }
  // Cells a shot may end in: empty, touching a bubble or in row 0, and open to
  // the water below.
  std::vector<Cell> Targets() {
    std::vector<std::vector<char>> open(kRows, std::vector<char>(kCols, 0));
    std::vector<Cell> queue;
    for (int c = 0; c < mapcheck::ColsInRow(kRows - 1); ++c) {
      open[kRows - 1][static_cast<size_t>(c)] = 1;
      queue.push_back({kRows - 1, c});
    }
    for (size_t i = 0; i < queue.size(); ++i) {
      for (Cell n : Nbrs(queue[i])) {
        if (open[static_cast<size_t>(n.row)][static_cast<size_t>(n.col)] || S(n).colour) continue;
        open[static_cast<size_t>(n.row)][static_cast<size_t>(n.col)] = 1;
        queue.push_back(n);
      }
    }
    std::vector<Cell> out;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
        Cell cell{r, c};
        if (S(cell).colour || !open[static_cast<size_t>(r)][static_cast<size_t>(c)]) continue;
        bool touches = r == 0;
        for (Cell n : Nbrs(cell)) touches = touches || S(n).colour;
        if (touches) out.push_back(cell);
      }
    }
    return out;
  }
  // Score of putting `colour` at `cell`: crabs freed, bubbles removed.
  int Evaluate(Cell cell, int colour) {
    auto saved = grid_;
    int savedFish = fishLeft_;
    int before = Count();
    Place(cell, colour);
    int freed = savedFish - fishLeft_;
    int removed = before + 1 - Count();
    // A bubble left hanging low brings the loss line closer.
    int lowest = LowestRow();
    grid_ = saved;
    fishLeft_ = savedFish;
    int sameNeighbours = 0;
    for (Cell n : Nbrs(cell)) sameNeighbours += S(n).colour == colour;
    int danger = (lowest + drops_ >= mapcheck::kPlayableRows - 1) ? 400 : 0;
    return 10000 + freed * 1000 + removed * 20 + sameNeighbours * 8 - cell.row * 3 - danger;
  }
  int Count() {
    int n = 0;
    for (auto& row : grid_)
      for (auto& s : row) n += s.colour != 0;
    return n;
  }
  Cell Choose(int colour) {
    std::vector<Cell> targets = Targets();
    Cell best = targets.empty() ? Cell{0, 0} : targets.front();
    int bestScore = -1;
    for (Cell t : targets) {
      int s = Evaluate(t, colour);
      if (s > bestScore) {
        bestScore = s;
        best = t;
      }
    }
    return best;
  }
  void Place(Cell cell, int colour) {
    Set(cell, colour, false);
    std::vector<Cell> group = SameGroup(cell, colour);
    if (group.size() < 3) return;
    for (Cell g : group) {
      if (S(g).fish) --fishLeft_;
      S(g) = {};
    }
    // Drop what no longer hangs from row 0.
    std::vector<std::vector<char>> linked(kRows, std::vector<char>(kCols, 0));
    std::vector<Cell> queue;
    for (int c = 0; c < kCols; ++c)
      if (grid_[0][static_cast<size_t>(c)].colour) {
        linked[0][static_cast<size_t>(c)] = 1;
        queue.push_back({0, c});
      }
    for (size_t i = 0; i < queue.size(); ++i) {
      for (Cell n : Nbrs(queue[i])) {
        if (linked[static_cast<size_t>(n.row)][static_cast<size_t>(n.col)] || !S(n).colour) continue;
        linked[static_cast<size_t>(n.row)][static_cast<size_t>(n.col)] = 1;
        queue.push_back(n);
      }
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        Slot& s = grid_[static_cast<size_t>(r)][static_cast<size_t>(c)];
        if (s.colour && !linked[static_cast<size_t>(r)][static_cast<size_t>(c)]) {
          if (s.fish) --fishLeft_;
          s = {};
        }
      }
  }
};

// ---------------------------------------------------------------------------
// Building one map.

struct Built {
  std::vector<int> codes;  // rows * 8
  int rows = 0;
};

std::string Preview(const Built& built) {
  std::string out;
  for (int r = 0; r < built.rows; ++r) {
    std::string line(15, ' ');
    for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
      int code = built.codes[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)];
      char ch = '.';
      if (mapcheck::IsColour(code)) ch = LetterFromColour(code);
      if (mapcheck::IsFish(code)) ch = static_cast<char>(std::tolower(LetterFromColour(code - 10)));
      line[static_cast<size_t>(XOf(r, c))] = ch;
    }
    out += "    " + line + "\n";
  }
  return out;
}

std::optional<Built> BuildLevel(int index, const Level& level, const Shape& shape, std::string& error) {
  std::vector<int> palette;
  for (const char* p = level.palette; *p; ++p) {
    int colour = ColourFromLetter(*p);
    if (colour == 0) {
      error = "unknown colour letter '" + std::string(1, *p) + "'";
      return std::nullopt;
    }
    palette.push_back(colour);
  }
  const int colours = static_cast<int>(palette.size());
  Built out;
  out.rows = shape.rows;
  out.codes.assign(static_cast<size_t>(shape.rows) * kCols, 0);
  auto at = [&](int r, int c) -> int& { return out.codes[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)]; };

  for (int r = 0; r < shape.rows; ++r) {
    for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
      const ShapeCell& cell = shape.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      if (!cell.filled) continue;
      int slot = PositiveMod(PaintSlot(level, shape, r, c, colours), colours);
      // Mixing keeps the board mirror-symmetric: a cell and its mirror image
      // share one hash.
      int canonical = std::min(c, MirrorCol(r, c));
      uint64_t h = Hash(static_cast<uint64_t>(index), static_cast<uint64_t>(r), static_cast<uint64_t>(canonical), 1);
      // The roof row keeps its drawn colours: they decide what a pop up there drops.
      if (r > 0 && colours > 1 && static_cast<int>(h % 100) < level.mix) {
        slot = static_cast<int>((h >> 16) % static_cast<uint64_t>(colours));
      }
      at(r, c) = palette[static_cast<size_t>(slot)];
    }
  }

  // A palette longer than the shape's regions or bands scatters its extra
  // colours over the board, a mirrored pair at a time, taken from the colours
  // that have the most bubbles.
  for (int extra : palette) {
    for (int pairs = 0; pairs < 2; ++pairs) {
      std::map<int, int> count;
      for (int code : out.codes) {
        if (code) ++count[code];
      }
      if (pairs == 1 && count[extra] >= 3) break;
      if (pairs == 0 && count[extra] > 0) break;
      Cell best{-1, -1};
      uint64_t bestKey = 0;
      for (int r = 1; r < shape.rows; ++r) {
        for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
          int code = at(r, c);
          if (!code || code == extra || count[code] < 6) continue;
          if (shape.cells[static_cast<size_t>(r)][static_cast<size_t>(c)].fishSpot) continue;
          uint64_t key = (static_cast<uint64_t>(count[code]) << 40) |
                         (Hash(static_cast<uint64_t>(index), static_cast<uint64_t>(r),
                               static_cast<uint64_t>(std::min(c, MirrorCol(r, c))), static_cast<uint64_t>(extra)) >> 24);
          if (best.row < 0 || key > bestKey) {
            best = {r, c};
            bestKey = key;
          }
        }
      }
      if (best.row < 0) break;
      at(best.row, best.col) = extra;
      at(best.row, MirrorCol(best.row, best.col)) = extra;
    }
  }

  // Every colour of the palette must really be on the board: the launcher deals
  // only colours it can find there.
  std::set<int> used;
  for (int code : out.codes) {
    if (code) used.insert(code);
  }
  if (static_cast<int>(used.size()) != colours) {
    error = "uses " + std::to_string(used.size()) + " of its " + std::to_string(colours) + " colours";
    return std::nullopt;
  }

  // Trapped crabs.
  const mapcheck::Board board(out.codes);
  const std::vector<int> depth = board.Depths();
  struct Candidate {
    Cell cell;
    int score;
  };
  std::vector<Candidate> candidates;
  const int last = shape.rows - 1;
  for (int r = 0; r < shape.rows; ++r) {
    for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
      if (!at(r, c)) continue;
      const int d = depth[static_cast<size_t>(r) * kCols + static_cast<size_t>(c)];
      const int x = XOf(r, c);
      const ShapeCell& cell = shape.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const int jitter = static_cast<int>(Hash(static_cast<uint64_t>(index), static_cast<uint64_t>(r),
                                               static_cast<uint64_t>(std::min(c, MirrorCol(r, c))), 2) % 7);
      int score = 0;
      bool ok = true;
      switch (level.zone) {
        case Zone::Bottom:
          ok = d == 0;
          score = (last - r) * 20 + std::abs(x - 7);
          break;
        case Zone::Low:
          ok = d == 0 && r * 2 >= last;
          score = (last - r) * 10 + jitter;
          break;
        case Zone::Spread:
          ok = d <= 1 && r >= 1;
          score = jitter * 3 + d * 4;
          break;
        case Zone::Middle:
          ok = d <= 2 && r >= 1;
          score = std::abs(2 * r - last) * 5 + jitter * 2 + (d == 0 ? 6 : 0);
          break;
        case Zone::High:
          ok = r >= 1 && r * 3 <= last * 2 + 1;
          score = r * 6 + (d == 0 ? 10 : 0) - std::min(d, 3) * 3 + jitter;
          break;
      }
      if (index <= mapcheck::kLastGentleMap && (d < 0 || d > mapcheck::kGentleMaxDepth)) ok = false;
      if (cell.fishSpot && level.zone == Zone::High) {
        // Deep levels hide crabs up high; a drawn spot is only a hint there.
        score -= 4;
      } else if (cell.fishSpot) {
        ok = ok || !(index <= mapcheck::kLastGentleMap && (d < 0 || d > mapcheck::kGentleMaxDepth));
        score -= 1000;
      }
      // Cells outside the zone stay as a last resort, for when every crab in
      // the zone would fall to one shot.
      if (!ok && !(index <= mapcheck::kLastGentleMap && (d < 0 || d > mapcheck::kGentleMaxDepth))) {
        candidates.push_back({{r, c}, 5000 + score});
      }
      if (ok) candidates.push_back({{r, c}, score});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score < b.score;
    if (a.cell.row != b.cell.row) return a.cell.row > b.cell.row;
    return a.cell.col < b.cell.col;
  });

  // A later map must not fall to one lucky shot: the crabs are placed so that
  // no single shot clears all of them.
  const std::vector<std::vector<char>> footprints =
      index == 0 ? std::vector<std::vector<char>>{} : Sim(out.codes, index, 0).ShotFootprints();
  std::vector<Cell> chosen;
  auto oneShot = [&](const std::vector<Cell>& fish) {
    for (const auto& mask : footprints) {
      bool all = std::all_of(fish.begin(), fish.end(), [&](Cell f) {
        return mask[static_cast<size_t>(f.row) * kCols + static_cast<size_t>(f.col)] != 0;
      });
      if (all) return true;
    }
    return false;
  };
  // Adding cells that would complete the set must leave it safe.
  auto completesBadly = [&](std::vector<Cell> extra) {
    if (static_cast<int>(chosen.size() + extra.size()) < level.fish) return false;
    std::vector<Cell> fish = chosen;
    fish.insert(fish.end(), extra.begin(), extra.end());
    return oneShot(fish);
  };
  auto farEnough = [&](Cell c, int spacing) {
    for (Cell f : chosen) {
      if (HexDistance(c.row, XOf(c.row, c.col), f.row, XOf(f.row, f.col)) < spacing) return false;
    }
    return true;
  };
  auto isCandidate = [&](Cell c) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& k) { return k.cell == c; });
  };
  for (int spacing : {3, 2, 1}) {
    for (const Candidate& k : candidates) {
      int remaining = level.fish - static_cast<int>(chosen.size());
      if (remaining <= 0) break;
      if (std::find(chosen.begin(), chosen.end(), k.cell) != chosen.end()) continue;
      if (!farEnough(k.cell, spacing)) continue;
      Cell mirror{k.cell.row, MirrorCol(k.cell.row, k.cell.col)};
      bool selfMirror = mirror == k.cell;
      if (selfMirror) {
        // A centre cell is the natural home of an odd crab out.
        if ((remaining % 2 == 1 || spacing == 1) && !completesBadly({k.cell})) chosen.push_back(k.cell);
        continue;
      }
      bool mirrorFree = isCandidate(mirror) && at(mirror.row, mirror.col) &&
                        std::find(chosen.begin(), chosen.end(), mirror) == chosen.end();
      if (remaining >= 2 && mirrorFree) {
        chosen.push_back(k.cell);
        bool fits = farEnough(mirror, spacing);
        chosen.pop_back();
        if (fits && !completesBadly({k.cell, mirror})) {
          chosen.push_back(k.cell);
          chosen.push_back(mirror);
        }
        continue;
      }
      if ((spacing == 1 || (remaining == 1 && !mirrorFree)) && !completesBadly({k.cell})) chosen.push_back(k.cell);
    }
    if (static_cast<int>(chosen.size()) >= level.fish) break;
  }
  // An odd count with no centre cell available: take the best single cell.
  for (const Candidate& k : candidates) {
    if (static_cast<int>(chosen.size()) >= level.fish) break;
    if (std::find(chosen.begin(), chosen.end(), k.cell) == chosen.end() && !completesBadly({k.cell})) {
      chosen.push_back(k.cell);
    }
  }
  if (static_cast<int>(chosen.size()) != level.fish) {
    Built partial = out;
    for (Cell f : chosen) partial.codes[static_cast<size_t>(f.row) * kCols + static_cast<size_t>(f.col)] += 10;
    error = "room for only " + std::to_string(chosen.size()) + " of " + std::to_string(level.fish) +
            " crabs that no single shot frees together\n" + Preview(partial);
    return std::nullopt;
  }
  for (Cell f : chosen) at(f.row, f.col) += 10;

  std::vector<std::string> problems = mapcheck::CheckCodes(out.codes, index, mapcheck::Rules::Shipped);
  if (!problems.empty()) {
    error = problems.front();
    return std::nullopt;
  }
  return out;
}

std::string FormatMap(const Built& built) {
  return mapcheck::FormatPattern(
      std::vector<int>(built.codes.begin(), built.codes.begin() + static_cast<long>(built.rows) * kCols));
}

int Run(int argc, char** argv) {
  static const char* kUsage = "usage: reefpop-mapgen [OUT_DIR] [--preview] [--play N] [--check DIR]\n";
  std::string outDir;
  std::string checkDir;
  bool preview = false;
  int plays = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--preview") {
      preview = true;
    } else if (arg == "--play" && i + 1 < argc) {
      plays = std::atoi(argv[++i]);
    } else if (arg == "--check" && i + 1 < argc) {
      checkDir = argv[++i];
    } else if (!arg.empty() && arg[0] != '-') {
      outDir = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (outDir.empty() && checkDir.empty() && !preview && plays <= 0) {
    std::cerr << kUsage;
    return 2;
  }

  std::map<std::string, Shape> shapes;
  for (const ShapeArt& art : ShapeLibrary()) {
    std::string error;
    auto shape = ParseShape(art, error);
    if (!shape) {
      std::cerr << "shape error: " << error << '\n';
      return 1;
    }
    shapes[shape->name] = *shape;
  }

  std::vector<Built> maps;
  int failures = 0;
  for (int i = 0; i < mapcheck::kMapCount; ++i) {
    const Level& level = kLevels[i];
    auto it = shapes.find(level.shape);
    if (it == shapes.end()) {
      std::cerr << "map_" << i << ": unknown shape " << level.shape << '\n';
      ++failures;
      maps.emplace_back();
      continue;
    }
    std::string error;
    auto built = BuildLevel(i, level, it->second, error);
    if (!built) {
      std::cerr << "map_" << i << " (" << level.shape << "): " << error << '\n';
      ++failures;
      maps.emplace_back();
      continue;
    }
    maps.push_back(*built);
  }
  // Past the very first map a level must never fall to a single shot.
  for (int i = 1; i < mapcheck::kMapCount; ++i) {
    if (Sim(maps[static_cast<size_t>(i)].codes, i, 0).CanWinInOneShot()) {
      std::cerr << "map_" << i << " (" << kLevels[i].shape << "): one shot frees every crab\n";
      ++failures;
    }
  }
  if (failures) return 1;

  if (preview) {
    for (int i = 0; i < mapcheck::kMapCount; ++i) {
      const Level& level = kLevels[i];
      std::cout << "map_" << i << "  " << level.shape << "  rows " << maps[static_cast<size_t>(i)].rows
                << "  colours " << std::string(level.palette).size() << "  crabs " << level.fish << '\n'
                << Preview(maps[static_cast<size_t>(i)]) << '\n';
    }
  }

  if (plays > 0) {
    std::cout << "map  shape        rows col fish   won%  shots  fastest\n";
    double rangeWon = 0, rangeShots = 0;
    int rangeCount = 0;
    for (int i = 0; i < mapcheck::kMapCount; ++i) {
      int won = 0;
      long shots = 0;
      int fastest = 1 << 30;
      for (int p = 0; p < plays; ++p) {
        Sim sim(maps[static_cast<size_t>(i)].codes, i, Hash(static_cast<uint64_t>(i), static_cast<uint64_t>(p), 5));
        PlayResult result = sim.Play();
        won += result.won;
        if (result.won) {
          shots += result.shots;
          fastest = std::min(fastest, result.shots);
        }
      }
      char line[160];
      std::snprintf(line, sizeof line, "%3d  %-12s %4d %3zu %4d  %5.1f  %5.1f  %4d\n", i, kLevels[i].shape,
                    maps[static_cast<size_t>(i)].rows, std::string(kLevels[i].palette).size(), kLevels[i].fish,
                    100.0 * won / plays, won ? static_cast<double>(shots) / won : 0.0, won ? fastest : 0);
      std::cout << line;
      rangeWon += 100.0 * won / plays;
      rangeShots += won ? static_cast<double>(shots) / won : 0.0;
      ++rangeCount;
      if (i == 9 || i == 19 || i == 29 || i == 39 || i == 48 || i == 59 || i == 69 || i == 84 || i == 99) {
        std::snprintf(line, sizeof line, "     -- average: won %.1f%%, %.1f shots\n", rangeWon / rangeCount,
                      rangeShots / rangeCount);
        std::cout << line;
        rangeWon = rangeShots = 0;
        rangeCount = 0;
      }
    }
  }

  if (!checkDir.empty()) {
    int stale = 0;
    for (int i = 0; i < mapcheck::kMapCount; ++i) {
      std::string name = "map_" + std::to_string(i) + ".xml";
      std::string error;
      auto text = mapcheck::ReadWholeFile(std::filesystem::path(checkDir) / name, error);
      if (!text || *text != FormatMap(maps[static_cast<size_t>(i)])) {
        std::cout << name << ": " << (text ? "differs from the generator's output" : error) << '\n';
        ++stale;
      }
    }
    if (stale) {
      std::cout << stale << " map file(s) out of date; run reefpop-mapgen " << checkDir << '\n';
      return 1;
    }
    std::cout << "ok: " << mapcheck::kMapCount << " maps match the generator\n";
  }

  if (!outDir.empty()) {
    std::filesystem::create_directories(outDir);
    for (int i = 0; i < mapcheck::kMapCount; ++i) {
      std::filesystem::path file = std::filesystem::path(outDir) / ("map_" + std::to_string(i) + ".xml");
      std::ofstream out(file, std::ios::binary);
      out << FormatMap(maps[static_cast<size_t>(i)]);
      if (!out) {
        std::cerr << "cannot write " << file << '\n';
        return 1;
      }
    }
    std::cout << "wrote " << mapcheck::kMapCount << " maps to " << outDir << '\n';
  }
  return 0;
}

}  // namespace
}  // namespace mapgen

int main(int argc, char** argv) { return mapgen::Run(argc, argv); }
