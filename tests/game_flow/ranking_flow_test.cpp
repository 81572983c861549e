// The ranking screen "Common": the rows its queries bring, in both
// languages, the back key, and the boards a desktop player fills by playing.
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/services_catalogue.h"
#include "engine/popup.h"
#include "game/game/game.h"
#include "game/bubble/tile.h"
#include "game/data/pattern_loader.h"
#include "game/dump/state_dump.h"
#include "game/ranking/rank_manager.h"
#include "game/ranking/services_screens.h"
#include "game/title/ui_manager.h"
#include "game_fixture.h"
#include "engine/text.h"
#include "platform/desktop_games_services.h"

namespace {

const std::string kLevel(GPGSIds::leaderboard_level);

class RankingFlowTest : public GameFixture {
 protected:
  RankManager* Screen() {
    for (engine::Scene* s : engine::Runtime::Get().loadedScenes())
      if (auto* r = s->FindObjectOfType<RankManager>()) return r;
    return nullptr;
  }
  std::vector<std::string> Column(const std::vector<engine::TextLabel*>& labels) {
    std::vector<std::string> out;
    for (auto* l : labels) out.push_back(l->text);
    return out;
  }
  // A key as the app's frame takes it: the popup stack first, then the
  // behaviours.
  void PressBack(engine::KeyCode key = engine::KeyCode::Escape) {
    engine::Input::BeginFrame();
    engine::Input::FeedKey(key, true);
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame);
    engine::Input::FeedKey(key, false);
    Run(0.1f);
  }
  void OpenRanking(engine::SystemLanguage language = engine::SystemLanguage::Korean) {
    engine::Application::OverrideLanguage(language);
    DataManager::Instance().LoadPref();
    engine::SceneManager::LoadSceneNow("Common");
    Run(0.2f);
  }
};

TEST_F(RankingFlowTest, TheScreenAsksForTheTopTenAndThePlayersRowWhenItOpens) {
  services_->signedIn = true;
  services_->page.scores = {{"p1", 50, 1, "50"}, {"p2", 40, 2, "40"}, {"p3", 40, 2, "40"}};
  services_->page.playerScore = LeaderboardScore{"p-local", 40, 2, "40"};
  services_->profiles = {{"p1", "Ann", ""}, {"p3", "Local Player", ""}};
  OpenRanking();
  // Two queries in this order: ten rows for the list, then one row for the player.
  EXPECT_EQ(services_->scoreQueries, (std::vector<std::pair<std::string, int>>{{kLevel, 10}, {kLevel, 1}}));
  RankManager* r = Screen();
  ASSERT_TRUE(r);
  // All ten rows are compared. Only the first three have scores, so the other seven must be empty
  // rather than keep any text from the scene.
  std::vector<std::string> ranks(10, ""), names(10, ""), scores(10, "");
  ranks[0] = "1위", ranks[1] = "2위", ranks[2] = "2위";
  names[0] = "Ann", names[1] = "?", names[2] = "Local Player";
  scores[0] = "50점", scores[1] = "40점", scores[2] = "40점";
  EXPECT_EQ(Column(r->txtRankerRank), ranks);
  EXPECT_EQ(Column(r->txtRankerName), names);
  EXPECT_EQ(Column(r->txtRankerScore), scores);
  EXPECT_TRUE(r->imgRanker[1]->gameObject().activeSelf());
  EXPECT_EQ(r->imgRanker[1]->sprite, r->sprPlaceholder) << "no profile: the placeholder picture";
  EXPECT_FALSE(r->imgRanker[3]->gameObject().activeSelf()) << "no row there";
  EXPECT_EQ(r->txtUserRank->text, "2위");
  EXPECT_EQ(r->txtUserName->text, "Local Player");
  EXPECT_EQ(r->txtUserScore->text, "40점");
}

TEST_F(RankingFlowTest, EnglishWordsAndAnInvalidReplyLeavesTheRowsEmpty) {
  services_->signedIn = true;
  services_->page.scores = {{"p1", 7, 1, "7"}};
  services_->profiles = {{"p1", "Ann", ""}};
  OpenRanking(engine::SystemLanguage::English);
  EXPECT_EQ(Screen()->txtRankerRank[0]->text, "No. 1");
  EXPECT_EQ(Screen()->txtRankerScore[0]->text, "7 pts");

  // The page still holds Ann's score, so an empty row after the reload shows that the status
  // decides, not the presence of data.
  services_->scoresStatus = RequestStatus::Timeout;
  engine::SceneManager::LoadSceneNow("Common");
  Run(0.2f);
  EXPECT_EQ(Screen()->txtRankerName[0]->text, "");
  EXPECT_TRUE(log_.Contains("GetScoreTop10 : Data not Valid"));
  EXPECT_TRUE(log_.Contains("GetScoreUser : Data not Valid"));
}

// A score of one reads "1 pt" in English; Korean has one form for all.
TEST_F(RankingFlowTest, AScoreOfOneTakesTheSingular) {
  services_->signedIn = true;
  services_->page.scores = {{"p1", 11, 1, "11"}, {"p2", 1, 2, "1"}, {"p3", 0, 3, "0"}};
  services_->page.playerScore = LeaderboardScore{"p-local", 1, 2, "1"};
  services_->profiles = {{"p1", "Ann", ""}, {"p2", "Bo", ""}, {"p3", "Cy", ""}};
  struct Case {
    engine::SystemLanguage language;
    std::vector<std::string> rows;
    std::string mine;
  };
  const Case cases[] = {{engine::SystemLanguage::English, {"11 pts", "1 pt", "0 pts"}, "1 pt"},
                        {engine::SystemLanguage::Korean, {"11점", "1점", "0점"}, "1점"}};
  for (const Case& c : cases) {
    OpenRanking(c.language);
    std::vector<std::string> shown = Column(Screen()->txtRankerScore);
    shown.resize(3);
    EXPECT_EQ(shown, c.rows);
    EXPECT_EQ(Screen()->txtUserScore->text, c.mine);
  }
}

// Leaving "Common" for "Common", as the button and the back and Home keys
// would by their names, would keep the player here: they go to the title.
TEST_F(RankingFlowTest, TheBackKeyTheHomeKeyAndTheButtonLeaveForTheTitle) {
  for (engine::KeyCode key : {engine::KeyCode::Escape, engine::KeyCode::Home}) {
    SCOPED_TRACE(static_cast<int>(key));
    OpenRanking();
    engine::Ref<RankManager> screen(Screen());
    PressBack(key);
    EXPECT_FALSE(screen) << "the screen is gone";
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kSceneTitle);
  }

  OpenRanking();
  Screen()->BtnMain();
  Run(0.1f);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kSceneTitle);
}

// A desktop player, signed in at start, clears levels and rescues crabs:
// both boards fill and the ranking screen shows the player among the others.
TEST_F(RankingFlowTest, ADesktopPlayersProgressFillsTheBoards) {
  namespace fs = std::filesystem;
  DesktopServicesOptions options;
  options.servicesDir = (root_ / "services").string();
  options.profileDir = (root_ / "profile").string();
  options.playerName = "Dana";
  options.catalogue = GameServicesCatalogue();
  {
    // Another profile of this machine played before.
    DesktopServicesOptions other = options;
    // Only the profile folder and the name differ. The services folder stays shared, so both
    // players end up on the same boards.
    other.profileDir = (root_ / "other").string();
    other.playerName = "Eli";
    DesktopGamesServices eli(other);
    eli.SignIn({});
    // Five is less than the seven levels Dana clears below, so Eli must come second.
    eli.SubmitScore(kLevel, 5, {});
    eli.DeliverAll();
  }
  GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(options));
  // The fixture's own services were replaced by the line above, so its pointer to them must not be
  // used any more.
  services_ = nullptr;
  OpenRanking();  // MyGoogle signs in when it starts
  // Checked before any progress is made, so a failed sign-in stops the test here instead of
  // appearing later as an empty board.
  ASSERT_TRUE(MyGoogle::Instance().CompleteAuth());
  DataManager& dm = DataManager::Instance();
  for (int i = 0; i < 7; ++i) dm.LevelUp();
  dm.AddFishCount(3);
  Run(0.1f);
  // The screen was opened before there was any progress, so it is loaded again to query the boards
  // afresh.
  engine::SceneManager::LoadSceneNow("Common");
  Run(0.2f);
  RankManager* r = Screen();
  EXPECT_EQ(Column(r->txtRankerName)[0], "Dana");
  EXPECT_EQ(Column(r->txtRankerScore)[0], "7점");
  EXPECT_EQ(Column(r->txtRankerName)[1], "Eli");
  EXPECT_EQ(r->txtUserRank->text, "1위");
  // A second store opened on the same folder reads what was really written, independently of the
  // client and the screen.
  ServicesStore store;
  ASSERT_TRUE(store.Open(options.servicesDir));
  auto rescue = store.TopPage(std::string(GPGSIds::leaderboard_rescue), 0, 10, "");
  // Eli sent only a level score, so Dana is alone on the rescue board.
  ASSERT_EQ(rescue->rows.size(), 1u);
  EXPECT_EQ(rescue->rows[0].value, 3);
  auto states = store.GetAchievement(
      static_cast<DesktopGamesServices&>(GamesServices::Current()).LocalPlayerId(), std::string(GPGSIds::achievement_1));
  EXPECT_TRUE(states && states->unlocked) << "the first rescue";
}

}  // namespace

namespace {

// The desktop's own screens over the ranking scene, against a real store.
class ServicesScreensTest : public RankingFlowTest {
 protected:
  // The base set-up comes first, then the desktop client takes the place of its services. This
  // happens before the scene loads, so the sign-in at its start already meets the real store.
  void SetUp() override {
    RankingFlowTest::SetUp();
    options.servicesDir = (root_ / "services").string();
    options.profileDir = (root_ / "profile").string();
    options.playerName = "Dana";
    options.catalogue = GameServicesCatalogue();
    GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(options));
    services_ = nullptr;
    OpenRanking(engine::SystemLanguage::English);
  }
  DesktopGamesServices& Client() { return static_cast<DesktopGamesServices&>(GamesServices::Current()); }
  // Gives null when the active scene has no such object, which the tests use to tell that a screen
  // has closed.
  engine::GameObject* Find(const std::string& name) { return engine::SceneManager::GetActiveScene().Find(name); }
  // Presses the button named `name` under `root`.
  void Press(const std::string& root, const std::string& name) {
    // A failed assertion leaves only this helper; the calling test carries on with its next line.
    engine::GameObject* r = Find(root);
    ASSERT_TRUE(r) << root;
    engine::Transform* b = r->transform().Find(name);
    ASSERT_TRUE(b) << name;
    // Calls the handler directly, so neither the button's position nor anything covering it
    // matters here.
    b->gameObject().GetComponent<engine::Button>()->onClick();
    Run(0.1f);
  }
  std::string Text(const std::string& root, const std::string& name) {
    engine::Transform* l = Find(root)->transform().Find(name);
    return l ? l->gameObject().GetComponent<engine::TextLabel>()->text : "<none>";
  }
  DesktopServicesOptions options;
};

// Drawn frames, so the labels have their real sizes: a name as wide as a
// name may be stays in its cell, clear of the widest score, on both ranking
// screens.
class DrawnRankingTest : public ServicesScreensTest {
 protected:
  void SetUp() override {
    ServicesScreensTest::SetUp();
    if (IsSkipped()) return;
    engine::Renderer::Shutdown();
    engine::Renderer::Options o;
    o.incremental = false;
    if (!engine::Renderer::Init(o)) GTEST_SKIP() << "no off-screen video driver";
  }
  void TearDown() override {
    ServicesScreensTest::TearDown();
    engine::Renderer::Shutdown();
  }
  void Draw(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i)
      engine::Runtime::Get().Tick(kFrame, [] { engine::Renderer::DrawFrame(); });
  }
  // The name and the score of one row, as drawn: one line each, the name
  // ending before the score begins.
  static void ExpectApart(const engine::TextLabel& name, const engine::TextLabel& score, const std::string& row) {
    SCOPED_TRACE(row);
    const engine::Vector2 n = name.MeasuredSize(), sc = score.MeasuredSize();
    ASSERT_GT(n.x, 0.f) << "drawn";
    ASSERT_GT(sc.x, 0.f) << "drawn";
    EXPECT_LT(n.y, name.fontSize * 1.5f) << "one line";
    EXPECT_LT(sc.y, score.fontSize * 1.5f) << "one line";
    const float nameRight = name.transform().position().x + n.x;  // left aligned
    const float scoreLeft = score.transform().position().x - sc.x;  // right aligned
    EXPECT_LT(nameRight, scoreLeft) << name.text << " runs into " << score.text;
  }
  OffscreenVideo video_;
};

TEST_F(DrawnRankingTest, ALongNameStaysInItsCellClearOfTheScore) {
  const std::string wide(ServicesStore::kMaxNameBytes, 'W');
  {
    ServicesStore store;
    ASSERT_TRUE(store.Open(options.servicesDir));
    ASSERT_TRUE(store.TouchPlayer("pwide", wide + "\nmore lines", 0));
    ASSERT_TRUE(store.SubmitScore(kLevel, "pwide", 9999999));
  }
  Client().SetPlayerName("가나다라마바사아자차카");  // cut to ten syllables
  for (int i = 0; i < 3; ++i) DataManager::Instance().LevelUp();
  engine::SceneManager::LoadSceneNow("Common");
  Draw(0.3f);
  RankManager* r = Screen();
  ASSERT_TRUE(r);
  ASSERT_EQ(r->txtRankerName[0]->text, wide);
  ExpectApart(*r->txtRankerName[0], *r->txtRankerScore[0], "Common, the top row");
  ExpectApart(*r->txtUserName, *r->txtUserScore, "Common, the player's row");

  MyGoogle::Instance().OpenLeaderBoard();
  Draw(0.1f);
  Press("LeaderboardsScreen", "BtnBoard");
  Draw(0.1f);
  engine::Transform* board = &Find("LeaderboardScreen")->transform();
  auto label = [&](const std::string& n) { return board->Find(n)->gameObject().GetComponent<engine::TextLabel>(); };
  ASSERT_EQ(label("Name0")->text, wide);
  ExpectApart(*label("Name0"), *label("Score0"), "the board, the top row");
  ExpectApart(*label("Name1"), *label("Score1"), "the board, the player's row");
}

// In Korean the boards and the achievements speak Korean too, not the
// catalogue's English.
TEST_F(ServicesScreensTest, KoreanBoardAndAchievementNames) {
  OpenRanking(engine::SystemLanguage::Korean);
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnBoard");
  EXPECT_EQ(Text("LeaderboardScreen", "Title"), "깬 레벨");
  Press("LeaderboardScreen", "BtnClose");
  MyGoogle::Instance().ShowAchievements();
  Run(0.1f);
  EXPECT_EQ(Text("AchievementScreen", "Achievement1"), "레벨 10");
  EXPECT_EQ(Text("AchievementScreen", "AchievementText1"), "레벨 10개를 깨 주세요");
  EXPECT_EQ(Text("AchievementScreen", "AchievementState1"), "잠김");
  EXPECT_EQ(Text("AchievementScreen", "AchievementCount1"), "0/10");
  EXPECT_EQ(Text("AchievementScreen", "Achievement4"), "깊은 바다");
}

// The list of boards names its entries alike, each in the same case (the
// screens they open keep their titles in capitals).
TEST_F(ServicesScreensTest, TheListOfBoardsNamesItsEntriesAlike) {
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  std::vector<std::string> names;
  std::vector<engine::Button*> buttons;
  Find("LeaderboardsScreen")->GetComponentsInChildren<engine::Button>(buttons);
  for (engine::Button* b : buttons) {
    std::vector<engine::TextLabel*> label;  // a menu button's own text
    b->gameObject().GetComponentsInChildren<engine::TextLabel>(label);
    if (label.size() == 1 && b->gameObject().name != "BtnClose") names.push_back(label[0]->text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Cleared levels", "Rescued crabs", "Ranking", "Achievements",
                                             "Saved games"}));
}

// Each achievement has a medal, bright once unlocked and greyed before; its
// state stands apart from its description (no "- Locked" to wrap after a
// long one), and a counted one shows a bar of its steps with "3/10".
TEST_F(ServicesScreensTest, TheAchievementsShowMedalsStatesAndBarsOfTheirSteps) {
  for (int i = 0; i < 3; ++i) DataManager::Instance().LevelUp();
  DataManager::Instance().AddFishCount(1);  // the first rescue
  Run(0.1f);
  MyGoogle::Instance().ShowAchievements();
  Run(0.1f);
  ASSERT_TRUE(Find("AchievementScreen"));
  engine::Transform& screen = Find("AchievementScreen")->transform();
  auto part = [&](const std::string& name) -> engine::GameObject& {
    engine::Transform* t = screen.Find(name);
    EXPECT_NE(t, nullptr) << name;
    return t->gameObject();
  };
  struct Row {
    const char* name;
    const char* state;
    const char* text;
    const char* count;  // "" for none, and no bar
    float filled;
  };
  const Row rows[] = {{"First rescue", "Unlocked", "Free your first baby crab", "", 0.f},
                      {"Ten levels", "Locked", "Clear 10 levels", "3/10", 0.3f},
                      {"Crab keeper", "Locked", "Free 100 baby crabs", "1/100", 0.01f},
                      {"Steady roof", "Locked", "Clear a level before the roof comes down", "", 0.f},
                      {"Deep reef", "Locked", "Reach level 100", "", 0.f}};
  const engine::Color unlockedMedal = part("AchievementMedal0").GetComponent<engine::SpriteRenderer>()->color;
  for (int i = 0; i < 5; ++i) {
    const Row& r = rows[i];
    const std::string n = std::to_string(i);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Text("AchievementScreen", "Achievement" + n), r.name);
    EXPECT_EQ(Text("AchievementScreen", "AchievementState" + n), r.state);
    EXPECT_EQ(Text("AchievementScreen", "AchievementText" + n), r.text) << "the description alone";
    EXPECT_EQ(Text("AchievementScreen", "AchievementCount" + n), r.count);
    engine::GameObject& bar = part("AchievementBar" + n);
    EXPECT_EQ(bar.activeSelf(), *r.count != '\0');
    if (bar.activeSelf()) {
      EXPECT_NEAR(part("AchievementBar" + n + "/AchievementFill" + n).GetComponent<engine::Image>()->fillAmount,
                  r.filled, 1e-4f);
    }
    const engine::Color medal = part("AchievementMedal" + n).GetComponent<engine::SpriteRenderer>()->color;
    const bool unlocked = std::string(r.state) == "Unlocked";
    EXPECT_EQ(medal == unlockedMedal, unlocked) << "a medal of its state";
    EXPECT_EQ(part("AchievementMedal" + n + "/AchievementCup" + n).GetComponent<engine::SpriteRenderer>()->color.a < 1.f, !unlocked);
  }
}

// A board nobody has a score on says so instead of showing an empty panel;
// the note goes once there is a row.
TEST_F(ServicesScreensTest, AnEmptyBoardSaysSo) {
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnBoard");
  ASSERT_TRUE(Find("LeaderboardScreen"));
  EXPECT_EQ(Text("LeaderboardScreen", "Empty"), "No scores yet. Play and get on the board!");
  EXPECT_EQ(Text("LeaderboardScreen", "Name0"), "");
  Press("LeaderboardScreen", "BtnClose");

  DataManager::Instance().LevelUp();
  Run(0.1f);
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnBoard");
  EXPECT_EQ(Text("LeaderboardScreen", "Name0"), "Dana");
  EXPECT_EQ(Text("LeaderboardScreen", "Empty"), "");
}

TEST_F(ServicesScreensTest, TheRankingButtonOpensTheBoardsAndEachClosesByItsButtonOrTheBackKey) {
  for (int i = 0; i < 3; ++i) DataManager::Instance().LevelUp();
  Run(0.1f);
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  ASSERT_TRUE(Find("LeaderboardsScreen"));
  Press("LeaderboardsScreen", "BtnBoard");
  EXPECT_FALSE(Find("LeaderboardsScreen"));
  ASSERT_TRUE(Find("LeaderboardScreen"));
  EXPECT_EQ(Text("LeaderboardScreen", "Title"), "Cleared levels");
  EXPECT_EQ(Text("LeaderboardScreen", "Name0"), "Dana");
  EXPECT_EQ(Text("LeaderboardScreen", "Score0"), "3 pts");
  EXPECT_EQ(Text("LeaderboardScreen", "Mine"), "No. 1  Dana  3 pts");
  PressBack();
  EXPECT_FALSE(Find("LeaderboardScreen"));

  MyGoogle::Instance().ShowAchievements();
  Run(0.1f);
  ASSERT_TRUE(Find("AchievementScreen"));
  EXPECT_EQ(Text("AchievementScreen", "Achievement1"), "Ten levels");
  EXPECT_EQ(Text("AchievementScreen", "AchievementText1"), "Clear 10 levels");
  EXPECT_EQ(Text("AchievementScreen", "AchievementState1"), "Locked");
  EXPECT_EQ(Text("AchievementScreen", "AchievementCount1"), "3/10");
  Press("AchievementScreen", "BtnClose");
  EXPECT_FALSE(Find("AchievementScreen"));

  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnRanking");
  Run(0.1f);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Common");
}

TEST_F(ServicesScreensTest, ThePickerListsAtMostFiveAndDeletes) {
  SavedGamesFolder folder(Client().savedGamesDir());
  for (int i = 0; i < 7; ++i) {
    SavedGameFile slot{"", "SLOT" + std::to_string(i), "d", 60000 * i, i, {1}};
    ASSERT_FALSE(folder.Write(slot, Client().LocalPlayerId()));
  }
  MyGoogle::Instance().ShowSelectUI();
  Run(0.1f);
  ASSERT_TRUE(Find("SavedGamesScreen"));
  EXPECT_EQ(Text("SavedGamesScreen", "Title"), "Select saved game");
  EXPECT_NE(Text("SavedGamesScreen", "SavedGame4"), "<none>");
  EXPECT_EQ(Text("SavedGamesScreen", "SavedGame5"), "<none>") << "at most five";
  EXPECT_EQ(Text("SavedGamesScreen", "SavedGame0").rfind("SLOT6\n", 0), 0u) << "the latest first";
  Press("SavedGamesScreen", "BtnDelete0");
  EXPECT_EQ(Client().ListSavedGames().size(), 6u);
  ASSERT_TRUE(Find("SavedGamesScreen"));
  EXPECT_EQ(Text("SavedGamesScreen", "SavedGame0").rfind("SLOT5\n", 0), 0u);
  PressBack();
  EXPECT_FALSE(Find("SavedGamesScreen"));
}

TEST_F(ServicesScreensTest, TheLoadScreenShowsBothRecordsAndThePlayerChooses) {
  // The cloud holds a record of more progress than this device.
  DataManager& dm = DataManager::Instance();
  DataManager::miUserLevel = 40;
  DataManager::miFish = 90;
  dm.totalPlayTimeMinutes = 100;
  MyGoogle::Instance().ConfirmSave();
  Run(0.2f);
  DataManager::miUserLevel = 2;
  DataManager::miFish = 4;
  dm.totalPlayTimeMinutes = 5;

  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnSavedGames");
  Run(0.1f);
  ASSERT_TRUE(Find("GoogleSavedGameLoad"));
  const std::string server = Text("GoogleSavedGameLoad", "TxtRecordServer");
  EXPECT_EQ(server.rfind("Server\nLevel 41\nCrabs rescued 90\nPlay time 1 h 40 min\nSaved ", 0), 0u) << server;
  EXPECT_EQ(Text("GoogleSavedGameLoad", "TxtRecordLocal"), "This device\nLevel 3\nCrabs rescued 4\nPlay time 0 h 5 min\nSaved -");
  EXPECT_EQ(DataManager::miUserLevel, 2) << "nothing changes before the choice";
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_FALSE(Find("GoogleSavedGameLoad"));
  EXPECT_EQ(DataManager::miUserLevel, 40);
  EXPECT_EQ(DataManager::miFish, 90);
}

// A load applies only what the open of its own screen read: after a failed
// open the record of an earlier read stays where it is, and the player hears
// that the load failed; with nothing saved yet, that there is nothing.
TEST_F(ServicesScreensTest, ALoadAfterAFailedOpenChangesNothingAndSaysSo) {
  auto& toasts = static_cast<FakeDevice&>(Device::Current()).toasts;
  DataManager& dm = DataManager::Instance();
  auto openLoadScreen = [&] {
    MyGoogle::Instance().OpenLeaderBoard();
    Run(0.1f);
    Press("LeaderboardsScreen", "BtnSavedGames");
    Run(0.1f);
    ASSERT_TRUE(Find("GoogleSavedGameLoad"));
  };
  openLoadScreen();
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_EQ(toasts.back(), "There is no saved game yet.") << "nothing saved yet";

  DataManager::miUserLevel = 40;
  MyGoogle::Instance().ConfirmSave();
  Run(0.2f);
  DataManager::miUserLevel = 7;
  openLoadScreen();  // reads the record of level 40
  // Pressed while an open is still reading: the screen waits for it.
  auto* load = Find("GoogleSavedGameLoad")->GetComponent<GoogleSavedGameLoad>();
  MyGoogle::Instance().OpenSavedGame(load, "SetTextServer");
  load->ButtonLoad();
  EXPECT_EQ(toasts.back(), "Checking the saved game.\nOne moment, please.");
  EXPECT_TRUE(Find("GoogleSavedGameLoad"));
  EXPECT_EQ(DataManager::miUserLevel, 7);
  Run(0.1f);
  Press("GoogleSavedGameLoad", "BtnClose");
  ASSERT_TRUE(dm.pData);

  // The only version is damaged now; the device has moved on.
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(Client().savedGamesDir())) {
    std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(-1, std::ios::end);
    f.put('\x7f');
  }
  DataManager::miUserLevel = 2;
  openLoadScreen();
  EXPECT_EQ(Text("GoogleSavedGameLoad", "TxtRecordServer").find("41"), std::string::npos)
      << "not the record of the earlier read";
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_EQ(DataManager::miUserLevel, 2);
  EXPECT_EQ(toasts.back(), "The saved game could not be loaded.\nPlease try again later.");
  EXPECT_FALSE(Find("GoogleSavedGameLoad"));
}

// A load on the title shows the loaded level, crabs and next board at once.
TEST_F(ServicesScreensTest, TheTitleFollowsALoadAtOnce) {
  DataManager::miUserLevel = 40;
  DataManager::miFish = 90;
  DataManager::miCurrentMap = 23;
  MyGoogle::Instance().ConfirmSave();
  Run(0.2f);
  DataManager::miUserLevel = 2;
  DataManager::miFish = 4;
  DataManager::miCurrentMap = 0;
  DataManager::Instance().SavePref();
  engine::SceneManager::LoadSceneNow("Title");
  Run(9.f);  // the intro and the board
  UIManager* title = engine::SceneManager::GetActiveScene().FindObjectOfType<UIManager>();
  ASSERT_TRUE(title);
  ASSERT_EQ(title->state, UIManager::uiState::Title);
  EXPECT_EQ(title->txtLevelTop->text, "Lv. 3");
  const size_t before = title->BoardBubbles().size();

  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnSavedGames");
  Run(0.1f);
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_EQ(title->txtLevelTop->text, "Lv. 41");
  EXPECT_EQ(title->txtLevel->text, "Lv. 41");
  EXPECT_EQ(title->txtTotalCrab->text, "90x");
  PatternLoader& maps = PatternLoader::Instance();
  ASSERT_TRUE(maps.LoadPlayable(23));
  size_t cells = 0;
  for (int kind : maps.GetMapData()) cells += kind != 0;
  EXPECT_EQ(title->miaPattern, maps.GetMapData());
  EXPECT_EQ(title->BoardBubbles().size(), cells) << "the preview is map 23's (it was " << before << " bubbles)";
  Run(0.2f);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().FindObjectsOfType<Tile>().size(), cells)
      << "and the old bubbles are gone";
}

// The saved games' toasts speak the player's language, show at the top while
// a services screen is open (its buttons are at the bottom), and go when it
// closes; the toast of what its button did comes after and stays.
TEST_F(ServicesScreensTest, SavedGameToastsSpeakThePlayersLanguageAndKeepClearOfTheButtons) {
  auto& device = static_cast<FakeDevice&>(Device::Current());
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnSavedGames");  // opens, and reads a frame later
  ASSERT_GE(device.toasts.size(), 2u);
  const size_t n = device.toasts.size();
  EXPECT_EQ(device.toasts[n - 2], "Checking the saved game.\nOne moment, please.");
  EXPECT_EQ(device.toasts[n - 1], "There is no saved game yet.");
  EXPECT_TRUE(device.toastTops[n - 2] && device.toastTops[n - 1]) << "over the top, clear of the buttons";
  const int hides = device.toastHides;
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_EQ(device.toastHides, hides + 1) << "the screen's toasts go with it";
  EXPECT_EQ(device.toasts.back(), "There is no saved game yet.");
  EXPECT_FALSE(device.toastTops.back()) << "the screen is gone: at the bottom again";
  ShowToast("something else");
  EXPECT_EQ(device.toasts.back(), "something else") << "other texts pass as they are";

  // In Korean every one reads as the flows' own text.
  const char* korean[] = {
      "저장된 데이터를 확인 중입니다.\n잠시만 기다려 주세요.", "로그인 후에 다시 시도해 주세요",
      "데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요.", "저장된 데이터를 불러오지 못했습니다.",
      "저장된 데이타가 없습니다.", "저장된 게임을 성공적으로 로드하였습니다.",
      "성공적으로 저장되었습니다.\n기록이 반영되는데 약간의 시간이 걸립니다.", "저장에 실패하였습니다.\n다시 시도해 주세요.",
      "서버에 안전하게 저장되었습니다.", "저장에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.",
      "구글에 저장된 데이터를 초기화 하였습니다.", "초기화에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요.",
  };
  std::set<std::string> english;
  for (const char* text : korean) {
    engine::Application::OverrideLanguage(engine::SystemLanguage::Korean);
    DataManager::Instance().SetLanguage();
    ShowToast(text);
    EXPECT_EQ(device.toasts.back(), text);
    engine::Application::OverrideLanguage(engine::SystemLanguage::English);
    DataManager::Instance().SetLanguage();
    ShowToast(text);
    EXPECT_EQ(device.toasts.back().find("\xEB"), std::string::npos) << text << " in English: " << device.toasts.back();
    english.insert(device.toasts.back());
  }
  EXPECT_EQ(english.size(), std::size(korean)) << "each its own words";
}

}  // namespace

namespace {

// The ranking asked for over a level is a panel on it: the level, its pause
// popup and its progress stay, and each way out of the panel (its button,
// the back key, the Home key) gives the level back under the pause popup.
TEST_F(ServicesScreensTest, TheRankingOverALevelIsAPanelThatGivesTheLevelBack) {
  for (int i = 0; i < 3; ++i) DataManager::Instance().LevelUp();
  Run(0.1f);
  struct Case {
    const char* way;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"its button", [this] { Press("RankingScreen", "BtnClose"); }},
      {"the back key", [this] { PressBack(engine::KeyCode::Escape); }},
      {"the Home key", [this] { PressBack(engine::KeyCode::Home); }},
  };
  StartGame(0);
  const int level = DataManager::miUserLevel;
  ASSERT_TRUE(RunUntil([&] { return game() && game()->state == enumState::TARGETING; }, 5.f));
  engine::Ref<Game> run(game());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    game()->ShowPause();
    Run(0.1f);
    MyGoogle::Instance().OpenLeaderBoard();
    Run(0.1f);
    Press("LeaderboardsScreen", "BtnRanking");
    Run(0.2f);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kSceneGame);
    ASSERT_TRUE(Find("RankingScreen"));
    EXPECT_EQ(engine::Popups::TopName(), "ranking");
    EXPECT_EQ(Text("RankingScreen", "RankManager/TxtRankerName0"), "Dana");
    EXPECT_EQ(Text("RankingScreen", "RankManager/TxtRankerScore0"), "3 pts");
    EXPECT_EQ(Text("RankingScreen", "RankManager/TxtUserRank"), "No. 1");
    EXPECT_TRUE(engine::Popups::Holding()) << "the level stays held";
    c.leave();
    EXPECT_FALSE(Find("RankingScreen"));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kSceneGame);
    EXPECT_TRUE(run) << "the same level";
    EXPECT_EQ(engine::Popups::TopName(), "pause");
    game()->HidePause();
    Run(0.1f);
  }
  EXPECT_EQ(DataManager::miUserLevel, level) << "nothing of the progress changed";
}

// A client of a server: link codes that it makes and takes as scripted.
class LinkingFake : public FakeGamesServices {
 public:
  bool HasLinkCodes() const override { return true; }
  void ShowLeaderboards() override { Screens().leaderboards(); }
  void MakeLinkCode(LinkCodeDone done) override {
    Post([this, done] { done(codeStatus, codeStatus == RequestStatus::Success ? "ABCD-EFGH" : "", 600); });
  }
  void RedeemLinkCode(const std::string& code, Done done) override {
    redeemed.push_back(code);
    Post([this, done] {
      if (redeemSucceeds) playerName = "Bo";
      done(redeemSucceeds);
    });
  }
  RequestStatus codeStatus = RequestStatus::Success;
  bool redeemSucceeds = true;
  std::vector<std::string> redeemed;
};

class LinkScreenTest : public RankingFlowTest {
 protected:
  void SetUp() override {
    RankingFlowTest::SetUp();
    auto fake = std::make_unique<LinkingFake>();
    fake->signedIn = true;
    fake->playerName = "Ann";
    link_ = fake.get();
    GamesServices::SetCurrent(std::move(fake));
    services_ = nullptr;
    OpenRanking(engine::SystemLanguage::English);
    MyGoogle::Instance().OpenLeaderBoard();
    Run(0.1f);
  }
  void Press(const std::string& root, const std::string& name) {
    engine::GameObject* r = engine::SceneManager::GetActiveScene().Find(root);
    ASSERT_TRUE(r) << root;
    engine::Transform* b = r->transform().Find(name);
    ASSERT_TRUE(b) << name;
    b->gameObject().GetComponent<engine::Button>()->onClick();
    Run(0.1f);
  }
  void Type(const std::string& keys) {
    for (char c : keys) Press("LinkScreen", std::string("Type:") + c);
  }
  nlohmann::json Texts() { return nlohmann::json::parse(DumpStateJson())["texts"]; }
  LinkingFake* link_ = nullptr;
};

// The list of boards opens the link screen; its code comes on demand; the
// keypad types a code (eight characters at most, erased one by one) that
// "Use code" redeems; the dump shows what the screen shows.
TEST_F(LinkScreenTest, ShowsTheCodeAndRedeemsATypedOne) {
  Press("LeaderboardsScreen", "BtnLink");
  ASSERT_TRUE(engine::SceneManager::GetActiveScene().Find("LinkScreen"));
  EXPECT_EQ(engine::Popups::TopName(), "link");
  EXPECT_EQ(Texts()["txtLinkEntry"], "Code from another device");
  Press("LinkScreen", "BtnShowCode");
  EXPECT_EQ(Texts()["txtLinkCode"], "My code: ABCD-EFGH\nUse it on another device in 10 min");
  Type("WXYZ23456");  // one too many
  EXPECT_EQ(Texts()["txtLinkEntry"], "WXYZ-2345");
  Press("LinkScreen", "BtnErase");
  Press("LinkScreen", "BtnErase");
  EXPECT_EQ(Texts()["txtLinkEntry"], "WXYZ-23");
  Press("LinkScreen", "BtnUseCode");
  EXPECT_TRUE(link_->redeemed.empty()) << "a code too short is not sent";
  EXPECT_EQ(Texts()["txtLinkStatus"], "That code cannot be used. Check it and try again.");
  Type("45");
  Press("LinkScreen", "BtnUseCode");
  EXPECT_EQ(link_->redeemed, std::vector<std::string>{"WXYZ-2345"});
  EXPECT_EQ(Texts()["txtLinkStatus"], "Linked: you now play as Bo.");
  EXPECT_EQ(Texts()["txtLinkEntry"], "Code from another device") << "emptied once it was taken";
}

TEST_F(LinkScreenTest, SaysWhenThereIsNoCodeOrTheCodeIsRefused) {
  link_->codeStatus = RequestStatus::Timeout;
  link_->redeemSucceeds = false;
  OpenRanking(engine::SystemLanguage::Korean);
  MyGoogle::Instance().OpenLeaderBoard();
  Run(0.1f);
  Press("LeaderboardsScreen", "BtnLink");
  Press("LinkScreen", "BtnShowCode");
  EXPECT_EQ(Texts()["txtLinkCode"], "지금은 코드를 받을 수 없어요. 잠시 뒤에 다시 시도해 주세요.");
  Type("ABCDEFGH");
  Press("LinkScreen", "BtnUseCode");
  EXPECT_EQ(link_->redeemed.size(), 1u);
  EXPECT_EQ(Texts()["txtLinkStatus"], "이 코드는 쓸 수 없어요. 확인하고 다시 시도해 주세요.");
  EXPECT_EQ(Texts()["txtLinkEntry"], "ABCD-EFGH") << "a refused code stays to be mended";
}

}  // namespace
