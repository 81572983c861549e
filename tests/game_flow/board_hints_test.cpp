// The board's hints: the loss line shows once the board is within two rows
// of it, and the marks on the roof count down the shots to the next descent.
#include "game/game/board_hints.h"

#include <tuple>
#include <vector>

#include "game/popup/popups.h"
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

// The high-contrast switch of the settings: every bubble of the level takes
// its strong picture at once (and new ones come with it), the loss line is
// drawn plainly, and the choice is kept; off again, all is as it was.
TEST_F(BoardHintsTest, HighContrastReachesEveryBubbleAndTheHintsAtOnce) {
  WriteMap(0, Column(8));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  game()->miTurnCount = game()->miTurnCountMax + 1;
  ASSERT_TRUE(game()->PositioningTurn());
  Run(2.f);
  ASSERT_TRUE(Hints().LineShown());
  const float faint = Hints().objLossLine->GetComponent<engine::LineRenderer>()->color.a;
  auto pictures = [this](bool strong) {
    std::vector<Tile*> tiles = Board();
    tiles.push_back(Cur());
    tiles.push_back(game()->TileOf(game()->nextBubble));
    for (Tile* t : tiles) {
      const size_t i = static_cast<size_t>(BubbleSpriteIndex(t->type));
      const engine::Sprite* want = strong ? game()->sprBubbleHC[i] : game()->sprBubble[i];
      if (t->srColor->sprite != want) return false;
    }
    return true;
  };
  EXPECT_TRUE(pictures(false));
  BackKey();
  Tap(game()->popPause->transform().Find("BtnSetting")->position().xy());
  auto& pop = *game()->popSetting->GetComponent<PopSetting>();
  EXPECT_EQ(pop.txtHighContrast->text, "High contrast");
  Tap(pop.btnHighContrast->transform().position().xy());
  ASSERT_TRUE(DataManager::mbHighContrast);
  EXPECT_EQ(pop.btnHighContrast->sprite, pop.spriteOn);
  EXPECT_TRUE(pictures(true)) << "the board, the launcher and the next bubble";
  Frame();
  EXPECT_GT(Hints().objLossLine->GetComponent<engine::LineRenderer>()->color.a, faint + 0.3f);
  Tap(pop.btnHighContrast->transform().position().xy());
  EXPECT_TRUE(pictures(false));
  Tap(pop.btnHighContrast->transform().position().xy());
  Restart();
  DataManager::Instance().LoadPref();
  EXPECT_TRUE(DataManager::mbHighContrast) << "kept in the store";
}

}  // namespace
