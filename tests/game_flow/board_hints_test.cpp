// The board's hints: the loss line shows once the board is within two rows
// of it, and the marks on the roof count down the shots to the next descent.
#include "game/game/board_hints.h"

#include <tuple>
#include <vector>

#include "play_fixture.h"

namespace {

constexpr int kAnchor = enumType::F_YELLOW;

class BoardHintsTest : public PlayFixture {
 protected:
  BoardHints& Hints() { return *engine::SceneManager::GetActiveScene().Find("BoardHints")->GetComponent<BoardHints>(); }
  // Marks shown, and of those the ones still lit.
  std::pair<int, int> Marks() {
    int shown = 0, lit = 0;
    for (engine::SpriteRenderer* m : Hints().marks) {
      if (!m->visible) continue;
      ++shown;
      lit += m->color.a == 1.f;
    }
    return {shown, lit};
  }
  // Columns 0 and 1 filled down to `lastRow`, a crab at the top right.
  static std::string Column(int lastRow) {
    std::vector<std::tuple<int, int, int>> cells{{0, 7, kAnchor}};
    for (int r = 0; r <= lastRow; ++r)
      for (int c = 0; c < 2; ++c) cells.emplace_back(r, c, r % 2 ? enumType::BLUE : enumType::GREEN);
    return Pattern(cells);
  }
};

TEST_F(BoardHintsTest, TheMarksCountDownTheShotsToTheNextDescent) {
  WriteMap(0, Column(1));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  Frame();
  EXPECT_EQ(Marks(), (std::pair{5, 5})) << "five shots to a descent on the first maps";
  for (int shot = 1; shot <= 5; ++shot) {
    SCOPED_TRACE(shot);
    auto s = ShootAt(Cell(0, 4), enumType::SILVER);
    ASSERT_TRUE(RunUntilPlaced(s));
    ASSERT_TRUE(RunUntilTurnEnds());
    Frame();
    EXPECT_EQ(Marks(), (std::pair{5, shot == 5 ? 5 : 5 - shot})) << "the roof came down after the fifth";
  }
  EXPECT_EQ(game()->miTurnCount, 0);
  engine::Runtime::Reset();

  WriteMap(49, Column(1));
  StartGame(49);
  ASSERT_TRUE(RunUntilTargeting());
  Frame();
  EXPECT_EQ(Marks(), (std::pair{8, 8})) << "eight from map 49 on";
}

TEST_F(BoardHintsTest, TheLossLineShowsWithinTwoRowsOfItAndChangesNoRule) {
  WriteMap(0, Column(8));  // row 8 is a hair more than two rows above the line
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  Frame();
  EXPECT_FALSE(Hints().LineShown());
  game()->miTurnCount = game()->miTurnCountMax + 1;  // a descent is due
  ASSERT_TRUE(game()->PositioningTurn());
  Run(2.f);
  EXPECT_TRUE(Hints().LineShown()) << "one row lower: within two rows";
  auto* line = Hints().objLossLine->GetComponent<engine::LineRenderer>();
  ASSERT_EQ(line->points.size(), 2u);
  EXPECT_FLOAT_EQ(line->points[0].y, game()->POS_Y_GAMEOVER) << "drawn where the level is lost";
  EXPECT_LT(line->color.a, 0.6f) << "faintly";
  EXPECT_FALSE(game()->mbGameOver) << "the line is only drawn";
}

}  // namespace
