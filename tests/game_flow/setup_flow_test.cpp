// The level setup as a player meets it: the board builds bubble by bubble
// under the roof, the launcher fills, the first-run tutorial waits for its
// button, and the preferences carry over to the next start.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/physics.h"
#include "game/aim/liner.h"
#include "game/data/pattern_loader.h"
#include "game_fixture.h"

using engine::PointerPhase;
using engine::Vector2;

namespace {

// The tests start a level, step frames until it reaches a known point, and then read the board,
// the launcher, the popups, the log and the stored preferences. A pattern has to be written before
// the level starts, because the level reads it on its first frame. The fields of DataManager are
// static and belong to no level, so a test that depends on them reloads or sets them first. The
// loops over map numbers and broken patterns also reset the runtime after each round, so that
// every round starts a level of its own.
class SetupFlowTest : public GameFixture {};

TEST_F(SetupFlowTest, FirstRunBuildsTheBoardShowsTheTutorialAndTargetsAfterItsButton) {
  StartGame(0, /*tutorialSeen=*/false);
  ASSERT_NE(game(), nullptr);
  Frame();  // the level reads its pattern on its first frame
  PatternLoader& loader = PatternLoader::Instance();
  const auto codes = loader.GetMapData();
  // A code of 0 is an empty cell, so the non-zero codes give the number of bubbles the finished
  // board must hold.
  const int expected = static_cast<int>(std::count_if(codes.begin(), codes.end(), [](int c) { return c != 0; }));
  ASSERT_GT(expected, 3);

  // Counted after a single frame, before the build can finish: a board filled all at once would
  // already equal the expected number and fail the second check.
  int early = static_cast<int>(Board().size());
  EXPECT_GT(early, 0);
  EXPECT_LT(early, expected) << "the board fills one bubble at a time";
  // SET_PLAYER comes after the build, so the full count is only valid from here on; the 5 seconds
  // are a limit, not a fixed wait.
  ASSERT_TRUE(RunUntil([&] { return game()->state == enumState::SET_PLAYER; }, 5.f));
  EXPECT_EQ(static_cast<int>(Board().size()), expected);
  EXPECT_TRUE(log_.Contains("SetNext : INIT"));
  EXPECT_TRUE(log_.Contains("SetNext : MAKE"));
  EXPECT_TRUE(log_.Contains("SetNext : SET_PLAYER"));
  EXPECT_TRUE(log_.Contains("Fish Count : "));

  // Every bubble sits on its cell, hangs from the roof and can be hit.
  std::set<std::pair<int, int>> cells;
  for (Tile* t : Board()) {
    Vector2 want = game()->GetBubblePosition(t->row, t->col);
    Vector2 at = t->transform().position().xy();
    EXPECT_NEAR(at.x, want.x, 1e-4f);
    EXPECT_NEAR(at.y, want.y, 1e-4f);
    // Odd rows are the shifted ones: row 0 is not shifted, row 1 is.
    EXPECT_EQ(t->mbShift, t->row % 2 == 1);
    EXPECT_TRUE(t->mbSnapped);
    EXPECT_EQ(t->transform().parent(), &game()->objRoof->transform());
    ASSERT_NE(t->Collider(), nullptr);
    EXPECT_TRUE(t->Collider()->enabled());
    EXPECT_GE(t->type, 10);
    EXPECT_LE(t->type, 17);
    // The set keeps one entry per row and column, so two bubbles in the same cell would leave it
    // smaller than the expected count below.
    cells.insert({t->row, t->col});
  }
  EXPECT_EQ(static_cast<int>(cells.size()), expected) << "one bubble per cell";
  const std::vector<Tile*> board = Board();
  int fish = static_cast<int>(std::count_if(board.begin(), board.end(), [](Tile* t) { return t->mbFish; }));
  EXPECT_EQ(fish, game()->miFishCount);
  EXPECT_EQ(game()->txtLevel->text, "LEVEL 1");
  EXPECT_EQ(game()->txtFish->text, "0/" + std::to_string(game()->miFishCount));

  // The tutorial comes up once the launcher is full, and holds the level.
  ASSERT_TRUE(RunUntil([&] { return game()->popTutorial->activeSelf(); }, 5.f));
  EXPECT_EQ(Played("Sounds/FINGER"), 1);
  EXPECT_TRUE(DataManager::mbTutorial);
  // Read while the popup is still open: the tutorial is stored as seen when it is shown, not when
  // its button is pressed.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("mbTutorial", 0), 1);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("mbCreate", 0), 1);
  // Far longer than the 0.3 s delay that follows the button, so a level that merely ran on a timer
  // would be targeting by now.
  Run(5.f);
  EXPECT_NE(game()->state, enumState::TARGETING);

  Tile* cur = game()->TileOf(game()->curBubble);
  Tile* next = game()->TileOf(game()->nextBubble);
  ASSERT_NE(cur, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_NEAR(cur->transform().position().y, G::posCur.y, 1e-4f);
  EXPECT_EQ(cur->transform().parent(), &game()->objLiner->transform());
  EXPECT_NEAR(next->transform().position().x, G::posNext.x, 1e-4f);
  EXPECT_NEAR(next->transform().localScale().x, G::scaleBubble.x, 1e-4f);
  EXPECT_FALSE(cur->mbFish);
  EXPECT_FALSE(cur->Collider()->enabled()) << "launcher bubbles stay out of the physics";

  // Its button (OK, at the bottom of the panel) starts targeting 0.3 s later.
  int buttons = Played("Sounds/BUTTON");
  Tap({0.f, -1.4f});
  EXPECT_FALSE(game()->popTutorial->activeSelf());
  EXPECT_EQ(Played("Sounds/BUTTON"), buttons + 1);
  // At 0.2 s the delay is still running; the further 0.15 s below makes 0.35 s, just past it.
  // Together the two checks catch a delay that is too short or too long.
  Run(0.2f);
  EXPECT_NE(game()->state, enumState::TARGETING);
  Run(0.15f);
  EXPECT_EQ(game()->state, enumState::TARGETING);
  EXPECT_TRUE(game()->Targetable());
  EXPECT_TRUE(game()->objLiner->activeSelf());
}

TEST_F(SetupFlowTest, TheSecondStartKeepsThePreferencesAndSkipsTheTutorial) {
  StartGame(0, false);
  ASSERT_TRUE(RunUntil([&] { return game()->popTutorial->activeSelf(); }, 6.f));
  Restart();
  DataManager::Instance().LoadPref();
  EXPECT_TRUE(DataManager::mbTutorial);
  // Loading the scene directly leaves the tutorial flag to the reloaded preferences; StartGame
  // takes it as an argument.
  engine::SceneManager::LoadSceneNow("Game");
  ASSERT_TRUE(RunUntilTargeting(6.f));
  EXPECT_FALSE(game()->popTutorial->activeSelf());
  EXPECT_EQ(Played("Sounds/FINGER"), 0);
}

TEST_F(SetupFlowTest, AnEmptyPatternGoesStraightToTheLauncherWithBlueBubbles) {
  WriteMap(0, "0,0,0,0,0,0,0,0");
  StartGame(0);
  Frame();
  EXPECT_EQ(game()->state, enumState::SET_PLAYER) << "no bubble, no wait";
  ASSERT_TRUE(RunUntilTargeting(5.f));
  // With no colour on the board to choose from, both launcher bubbles fall back to blue.
  EXPECT_EQ(game()->TileOf(game()->curBubble)->type, enumType::BLUE);
  EXPECT_EQ(game()->TileOf(game()->nextBubble)->type, enumType::BLUE);
}

TEST_F(SetupFlowTest, OnlyColoursOnTheBoardAreDealtAndFishCountAsTheirColour) {
  // 14 is a green bubble and 24 a green crab, so the board holds two kinds of piece but one
  // colour.
  WriteMap(0, "14,24,14,24,0,0,0,0");
  StartGame(0);
  ASSERT_TRUE(RunUntilTargeting(5.f));
  std::set<int> dealt;
  // The dealt colour is drawn anew on each call, so one draw could be right by luck; 200 draws
  // make a stray colour very likely to show up in the set.
  for (int i = 0; i < 200; ++i) dealt.insert(game()->GetExistingType());
  EXPECT_EQ(dealt, std::set<int>{enumType::GREEN});
  EXPECT_EQ(game()->FindColors(), std::vector<enumType>{enumType::GREEN});
}

TEST_F(SetupFlowTest, TheRoofComesDownMoreRarelyFromMap49On) {
  struct Case {
    int map;
    int max;
  };
  // The two maps on either side of the change: 48 still has a limit of 4 turns and 49 already has
  // 7, so a boundary off by one fails one of them.
  for (Case c : {Case{48, 4}, Case{49, 7}}) {
    WriteMap(c.map, "12,12,12,0,0,0,0,0");
    StartGame(c.map);
    Frame();
    EXPECT_EQ(game()->miTurnCountMax, c.max) << "map " << c.map;
    EXPECT_EQ(game()->miTurnCount, 0);
    engine::Runtime::Reset();
  }
}

TEST_F(SetupFlowTest, TargetableOnlyWhileAimingWithoutPauseOrClearPopup) {
  StartGame(0);
  EXPECT_FALSE(game()->Targetable()) << "INIT";
  ASSERT_TRUE(RunUntilTargeting(6.f));
  // The popup is switched on directly, without a pause being requested, so Targetable has to look
  // at the popup itself and not just at the level's state.
  game()->popPause->SetActive(true);
  EXPECT_FALSE(game()->Targetable());
  game()->popPause->SetActive(false);
  EXPECT_TRUE(game()->Targetable());
  game()->popClear->SetActive(true);
  EXPECT_FALSE(game()->Targetable());
}

TEST_F(SetupFlowTest, ABrokenPatternIsLoggedWithItsNameAndTheBoardIsNotBuilt) {
  std::string belowTheLossLine = "0";
  // Adds 87 zeros to the first one, so the single bubble, code 21, comes after 88 empty cells.
  for (int i = 1; i < 88; ++i) belowTheLossLine += ",0";
  belowTheLossLine += ",21";
  // Unreadable, then readable but unplayable: an unknown kind, a bubble under
  // the loss line.
  const std::string broken[] = {"10,11,", "10,x,12", "", "10,5,12", "28,20", "-1", belowTheLossLine};
  for (const std::string& codes : broken) {
    WriteMap(0, codes);
    // Without this, an error logged for the previous pattern could pass for this one's.
    log_.Clear();
    StartGame(0);
    Run(2.f);
    EXPECT_EQ(game()->state, enumState::INIT) << codes;
    EXPECT_TRUE(Board().empty());
    EXPECT_FALSE(log_.Contains("SetNext : MAKE"));
    // Both conditions must hold for the same log line: error level, and the pattern's name in its
    // text.
    bool named = false;
    for (auto& line : log_.Lines())
      if (line.level == engine::LogLevel::Error && line.text.find("map_0") != std::string::npos) named = true;
    EXPECT_TRUE(named) << "the error names the pattern: " << codes;
    engine::Runtime::Reset();
  }
  // Not XML at all.
  std::ofstream(root_ / "res/Data/Map/map_0.xml") << "10,11,12";
  // These codes are playable in themselves, so it is the missing XML around them that keeps the
  // level in INIT.
  StartGame(0);
  Run(1.f);
  EXPECT_EQ(game()->state, enumState::INIT);
}

TEST_F(SetupFlowTest, ASecondLevelObjectDestroysItself) {
  StartGame(0);
  Game* first = game();
  engine::GameObject& extra = engine::SceneManager::GetActiveScene().CreateObject("Game2");
  extra.AddComponent<Game>();
  Frame();
  EXPECT_EQ(game(), first);
  // The search covers inactive objects too, so the second level must be really gone and not just
  // switched off.
  EXPECT_EQ(engine::SceneManager::GetActiveScene().FindIncludingInactive("Game2"), nullptr);
}

}  // namespace

namespace {

// The top bar names what is played, in the player's language: the player's
// level, a practice run of a map (numbered as the picker numbers it) or the
// editor's playtest, which is a practice run as well.
TEST_F(SetupFlowTest, TheTopBarNamesWhatIsPlayedInThePlayersLanguage) {
  // Levels and maps count from 0 and are shown from 1: level 2 reads "LEVEL 3" and practice map 11
  // reads as map 12. In the practice cases the level and the map differ, so a label built from the
  // wrong number fails.
  struct Case {
    engine::SystemLanguage language;
    int level;
    int practiceMap;  // -1: the player's own level
    bool playtest;
    const char* shown;
  };
  const Case cases[] = {
      {engine::SystemLanguage::English, 2, -1, false, "LEVEL 3"},
      {engine::SystemLanguage::Korean, 2, -1, false, "레벨 3"},
      {engine::SystemLanguage::English, 2, 1, false, "PRACTICE · MAP 2"},
      {engine::SystemLanguage::Korean, 0, 11, false, "연습 · 맵 12"},
      {engine::SystemLanguage::English, 5, 1, true, "PLAYTEST"},
      {engine::SystemLanguage::Korean, 5, 1, true, "시험 플레이"},
  };
  WriteMap(1, std::string(88, '0'));
  WriteMap(11, std::string(88, '0'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    engine::Application::OverrideLanguage(c.language);
    DataManager::Instance().LoadPref();
    // Set after LoadPref so that loading cannot overwrite them, and before the scene loads because
    // the labels are made on its first frame.
    DataManager::miUserLevel = c.level;
    DataManager::miPracticeMap = c.practiceMap;
    if (c.playtest) PatternLoader::Instance().SetPlaytest(c.practiceMap, std::string(88, '0'));
    engine::SceneManager::LoadSceneNow("Game");
    Frame();  // the level sets its labels on its first frame
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game()->txtLevel->text, c.shown);
    // The playtest and the practice map are held outside the scene, so they would carry over into
    // the next case, which may be the player's own level.
    PatternLoader::Instance().ClearPlaytest();
    DataManager::miPracticeMap = -1;
  }
}

}  // namespace
