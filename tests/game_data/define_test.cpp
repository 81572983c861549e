// The constant table's geometry, the kinds and the level states.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "game/define/define.h"

namespace {

// Cell computes the centre of a grid cell from the constants: columns are one INTERVAL apart, odd
// rows shift right by half of it, and y falls by INTERVAL_Y per row. The first test uses it to
// check the neighbour tables by distance; the others check the numeric values and the names of the
// enums.
engine::Vector2 Cell(int row, int col) {
  float x = G::START_POS_X + G::INTERVAL * static_cast<float>(col) + ((row % 2 != 0) ? G::INTERVAL / 2.f : 0.f);
  float y = G::START_Y - G::INTERVAL_Y * static_cast<float>(row);
  return {x, y};
}

TEST(Define, GridSpacingMakesEveryNeighbourOneIntervalAway) {
  // The row step is the height of an equilateral triangle with side 0.74: 0.74 * sqrt(3) / 2 =
  // 0.6408588. This makes diagonal neighbours as far apart as those in a row.
  EXPECT_NEAR(G::INTERVAL_Y, 0.6408588f, 1e-7f);
  EXPECT_FLOAT_EQ(G::START_POS_X, -2.59f);
  EXPECT_FLOAT_EQ(Cell(1, 7).x, G::MAX_X) << "column 7 of an odd row sits on the right wall";
  // One even and one odd row, since each parity has its own table.
  for (int row : {4, 5}) {
    const auto& table = row % 2 == 0 ? G::EVEN_NEIGHBORS : G::ODD_NEIGHBORS;
    for (int k = 0; k < 6; ++k) {
      // A table entry holds the column offset first, then the row offset.
      engine::Vector2 a = Cell(row, 3), b = Cell(row + table[k][1], 3 + table[k][0]);
      EXPECT_NEAR(engine::Vector2::Distance(a, b), G::INTERVAL, 2e-6f) << "row " << row << " neighbour " << k;
    }
  }
}

TEST(Define, KindsAreThirtyTwoBitAndFishAreColourPlusTen) {
  static_assert(std::is_same_v<std::underlying_type_t<enumType>, int32_t>);
  const enumType pairs[][2] = {{YELLOW, F_YELLOW}, {ORANGE, F_ORANGE}, {RED, F_RED},       {BROWN, F_BROWN},
                               {GREEN, F_GREEN},   {BLUE, F_BLUE},     {PURPLE, F_PURPLE}, {SILVER, F_SILVER}};
  int colour = 10;
  for (const auto& p : pairs) {
    EXPECT_EQ(p[0], colour++);
    EXPECT_EQ(p[1] - 10, p[0]);
  }
  EXPECT_EQ(REMOVED, 0);
}

TEST(Define, StateNamesAreTheMemberNames) {
  const std::pair<enumState, const char*> names[] = {
      {enumState::INIT, "INIT"},       {enumState::MAKE, "MAKE"},     {enumState::SET_PLAYER, "SET_PLAYER"},
      {enumState::TARGETING, "TARGETING"}, {enumState::MOVE_DOWN, "MOVE_DOWN"}, {enumState::INPLAY, "INPLAY"},
      {enumState::END, "END"}};
  int value = 0;
  for (const auto& [state, name] : names) {
    EXPECT_EQ(static_cast<int>(state), value++);
    EXPECT_EQ(ToString(state), name);
  }
  EXPECT_EQ(ToString(static_cast<enumState>(42)), "42");
}

}  // namespace
