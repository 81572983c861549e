// Crabs freed in a level stay in the stored rescue total whatever becomes of
// the level: they are stored by the end of the turn that freed them.
#include "play_fixture.h"

namespace {

class RescueStoreTest : public PlayFixture {};

TEST_F(RescueStoreTest, CrabsFreedInAnUnfinishedLevelAreStoredByTheEndOfTheirTurn) {
  // A red crab under a red pair, and a blue crab that stays trapped.
  WriteMap(0, Pattern({{0, 0, 12}, {0, 1, 12}, {1, 0, 22}, {0, 6, 25}, {0, 7, 15}}));
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting());
  const int before = engine::PlayerPrefs::GetInt("miFish", 0);
  auto shot = ShootAt(Cell(1, 1), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntilTurnEnds());
  EXPECT_EQ(game()->miFreeFishCount, 1);
  ASSERT_FALSE(Shown(game()->popClear)) << "a second crab is still trapped";
  EXPECT_EQ(DataManager::miFish, before + 1);
  // Stored already, before anything else happens: a new process sees it.
  Restart();
  DataManager::Instance().LoadPref();
  EXPECT_EQ(DataManager::miFish, before + 1);
}

}  // namespace
