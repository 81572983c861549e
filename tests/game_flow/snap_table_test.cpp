// The cells a touching shot may take, checked as plain tables: the order of
// the candidates is the tie-break, and every candidate of a real cell must be
// a real neighbouring cell of the grid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bubble/tile.h"

using engine::Vector2;

namespace {

constexpr float I = G::INTERVAL;

Vector2 CellCentre(int row, int col) {
  float x = G::START_POS_X + I * static_cast<float>(col) + (row % 2 != 0 ? I / 2.f : 0.f);
  return {x, G::START_Y - G::INTERVAL_Y * static_cast<float>(row)};
}

// One expected candidate: offset in half spacings (x) and rows (y, +1 = up),
// then the cell it names relative to the hit one.
struct Want {
  int halfX;
  int up;
  int col;       // absolute column
  int rowDelta;  // -1 = the row above
  bool shift;
};

struct TableCase {
  const char* name;
  bool shift;
  int col;
  std::vector<Want> want;
};

TEST(SnapTable, EveryRowOfBothTablesInOrder) {
  const std::vector<TableCase> cases = {
      // Shifted (odd) rows.
      {"shifted col 0", true, 0,
       {{2, 0, 1, 0, true}, {-1, 1, 0, -1, false}, {1, 1, 1, -1, false}, {-1, -1, 0, 1, false}, {1, -1, 1, 1, false}}},
      {"shifted col 6", true, 6,
       {{-2, 0, 5, 0, true}, {-1, 1, 6, -1, false}, {1, 1, 7, -1, false}, {-1, -1, 6, 1, false}, {1, -1, 7, 1, false}}},
      {"shifted col 3", true, 3,
       {{-2, 0, 2, 0, true},
        {2, 0, 4, 0, true},
        {-1, 1, 3, -1, false},
        {1, 1, 4, -1, false},
        {-1, -1, 3, 1, false},
        {1, -1, 4, 1, false}}},
      {"shifted col 1", true, 1,
       {{-2, 0, 0, 0, true},
        {2, 0, 2, 0, true},
        {-1, 1, 1, -1, false},
        {1, 1, 2, -1, false},
        {-1, -1, 1, 1, false},
        {1, -1, 2, 1, false}}},
      // Unshifted (even) rows.
      {"unshifted col 0", false, 0, {{2, 0, 1, 0, false}, {1, 1, 0, -1, true}, {1, -1, 0, 1, true}}},
      {"unshifted col 7", false, 7, {{-2, 0, 6, 0, false}, {-1, 1, 6, -1, true}, {-1, -1, 6, 1, true}}},
      {"unshifted col 4", false, 4,
       {{-2, 0, 3, 0, false},
        {2, 0, 5, 0, false},
        {-1, 1, 3, -1, true},
        {1, 1, 4, -1, true},
        {-1, -1, 3, 1, true},
        {1, -1, 4, 1, true}}},
      {"unshifted col 6", false, 6,
       {{-2, 0, 5, 0, false},
        {2, 0, 7, 0, false},
        {-1, 1, 5, -1, true},
        {1, 1, 6, -1, true},
        {-1, -1, 5, 1, true},
        {1, -1, 6, 1, true}}},
  };
  const Vector2 at{0.25f, 1.5f};
  const int row = 5;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SNAP_INFO> got = Tile::SnapCandidates(at, c.col, row, c.shift);
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const Want& w = c.want[i];
      SCOPED_TRACE("candidate " + std::to_string(i));
      EXPECT_FLOAT_EQ(got[i].pos.x, at.x + static_cast<float>(w.halfX) * I / 2.f);
      EXPECT_FLOAT_EQ(got[i].pos.y, at.y + static_cast<float>(w.up) * G::INTERVAL_Y);
      EXPECT_EQ(got[i].col, w.col);
      EXPECT_EQ(got[i].row, row + w.rowDelta);
      EXPECT_EQ(got[i].shift, w.shift);
    }
  }
}

// Over the whole grid: each candidate of a cell is a neighbour cell of the
// grid, on its centre, with the shift of its row, inside the walls, and the
// list is exactly the cell's in-bounds neighbours.
TEST(SnapTable, CandidatesAreTheInBoundsNeighbourCellsOfTheGrid) {
  for (int row = 1; row <= 11; ++row) {
    const bool shift = row % 2 != 0;
    const int lastCol = shift ? 6 : 7;
    for (int col = 0; col <= lastCol; ++col) {
      SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
      std::vector<SNAP_INFO> got = Tile::SnapCandidates(CellCentre(row, col), col, row, shift);
      int inBounds = 0;
      const auto& table = shift ? G::ODD_NEIGHBORS : G::EVEN_NEIGHBORS;
      for (const auto& n : table) {
        int r = row + n[1], c = col + n[0];
        if (c >= 0 && c <= (r % 2 != 0 ? 6 : 7)) ++inBounds;
      }
      EXPECT_EQ(static_cast<int>(got.size()), inBounds);
      for (const SNAP_INFO& s : got) {
        Vector2 want = CellCentre(s.row, s.col);
        EXPECT_NEAR(s.pos.x, want.x, 1e-5f);
        EXPECT_NEAR(s.pos.y, want.y, 1e-5f);
        EXPECT_EQ(s.shift, s.row % 2 != 0);
        EXPECT_GE(s.col, 0);
        EXPECT_LE(s.col, s.shift ? 6 : 7);
        EXPECT_NEAR(Vector2::Distance(s.pos, CellCentre(row, col)), I, 1e-5f);
      }
    }
  }
}

TEST(SnapTable, TiesGoToTheEarlierCandidate) {
  const Vector2 hit{0.f, 0.f};
  const std::vector<SNAP_INFO> six = Tile::SnapCandidates(hit, 3, 4, false);
  struct Case {
    const char* name;
    Vector2 from;
    int col;
    int row;
  };
  const Case cases[] = {
      // From the hit centre all six are equally far: the first (left) wins.
      {"left over right and all others", hit, 2, 4},
      // Straight below: lower left and lower right tie.
      {"lower left over lower right", {0.f, -G::INTERVAL_Y}, 2, 5},
      // Straight above: upper left and upper right tie.
      {"upper left over upper right", {0.f, G::INTERVAL_Y}, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float d = -1.f;
    const SNAP_INFO* best = Tile::Nearest(six, c.from, &d);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->col, c.col);
    EXPECT_EQ(best->row, c.row);
  }
  // The same on a shifted row.
  const std::vector<SNAP_INFO> odd = Tile::SnapCandidates(hit, 3, 5, true);
  const SNAP_INFO* below = Tile::Nearest(odd, {0.f, -G::INTERVAL_Y}, nullptr);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->col, 3);
  EXPECT_EQ(below->row, 6);
  const SNAP_INFO* centre = Tile::Nearest(odd, hit, nullptr);
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->col, 2);
  EXPECT_EQ(centre->row, 5);
}

TEST(SnapTable, OnlyCandidatesStrictlyNearerThanTwoAreTaken) {
  struct Case {
    float x;  // the only candidate's distance from the origin
    bool taken;
  };
  for (Case c : {Case{2.0f, false}, Case{2.5f, false}, Case{1.999f, true}, Case{0.f, true}}) {
    SCOPED_TRACE(c.x);
    std::vector<SNAP_INFO> one{SNAP_INFO({c.x, 0.f}, 1, 2, false)};
    float d = -1.f;
    const SNAP_INFO* best = Tile::Nearest(one, {0.f, 0.f}, &d);
    EXPECT_EQ(best != nullptr, c.taken);
    EXPECT_FLOAT_EQ(d, c.taken ? c.x : 2.0f) << "the distance starts at 2.0";
  }
}

TEST(SnapTable, TheRoofOffersRowZeroUnderItAndTakesTheNearestColumn) {
  const Vector2 roof{1.3f, 4.98f};  // its x plays no part
  std::vector<SNAP_INFO> cells = Tile::RoofCandidates(roof);
  ASSERT_EQ(cells.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(cells[static_cast<size_t>(i)].pos.x, G::START_POS_X + I * static_cast<float>(i));
    EXPECT_FLOAT_EQ(cells[static_cast<size_t>(i)].pos.y, roof.y - G::DIST_FROM_ROOF);
    EXPECT_EQ(cells[static_cast<size_t>(i)].col, i);
    EXPECT_EQ(cells[static_cast<size_t>(i)].row, 0);
    EXPECT_FALSE(cells[static_cast<size_t>(i)].shift);
  }
  struct Case {
    float x;
    int col;
  };
  // 0.1 is nearest to column 4 (0.37); the height plays no part.
  for (Case c : {Case{0.1f, 4}, Case{-0.1f, 3}, Case{-2.9f, 0}, Case{2.9f, 7}, Case{-2.0f, 1}}) {
    SCOPED_TRACE(c.x);
    const SNAP_INFO* best = Tile::Nearest(cells, {c.x, roof.y - 0.65f}, nullptr);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->col, c.col);
  }
}

}  // namespace
