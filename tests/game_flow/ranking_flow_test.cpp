// The ranking screen "Common": the rows its queries bring, in both
// languages, the back key, and the boards a desktop player fills by playing.
#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/services_catalogue.h"
#include "game/ranking/rank_manager.h"
#include "game_fixture.h"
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
  void PressBack() {
    engine::Input::BeginFrame();
    engine::Input::FeedKey(engine::KeyCode::Escape, true);
    engine::Runtime::Get().Tick(kFrame);
    engine::Input::FeedKey(engine::KeyCode::Escape, false);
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
  EXPECT_EQ(services_->scoreQueries, (std::vector<std::pair<std::string, int>>{{kLevel, 10}, {kLevel, 1}}));
  RankManager* r = Screen();
  ASSERT_TRUE(r);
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

  services_->scoresStatus = RequestStatus::Timeout;
  engine::SceneManager::LoadSceneNow("Common");
  Run(0.2f);
  EXPECT_EQ(Screen()->txtRankerName[0]->text, "");
  EXPECT_TRUE(log_.Contains("GetScoreTop10 : Data not Valid"));
  EXPECT_TRUE(log_.Contains("GetScoreUser : Data not Valid"));
}

// Leaving "Common" for "Common", as the button and the back key would by
// their names, would keep the player here: they go to the title.
TEST_F(RankingFlowTest, TheBackKeyAndTheButtonLeaveForTheTitle) {
  OpenRanking();
  engine::Ref<RankManager> screen(Screen());
  PressBack();
  EXPECT_FALSE(screen) << "the screen is gone";
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kSceneTitle);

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
    other.profileDir = (root_ / "other").string();
    other.playerName = "Eli";
    DesktopGamesServices eli(other);
    eli.SignIn({});
    eli.SubmitScore(kLevel, 5, {});
    eli.DeliverAll();
  }
  GamesServices::SetCurrent(std::make_unique<DesktopGamesServices>(options));
  services_ = nullptr;
  OpenRanking();  // MyGoogle signs in when it starts
  ASSERT_TRUE(MyGoogle::Instance().CompleteAuth());
  DataManager& dm = DataManager::Instance();
  for (int i = 0; i < 7; ++i) dm.LevelUp();
  dm.AddFishCount(3);
  Run(0.1f);
  engine::SceneManager::LoadSceneNow("Common");
  Run(0.2f);
  RankManager* r = Screen();
  EXPECT_EQ(Column(r->txtRankerName)[0], "Dana");
  EXPECT_EQ(Column(r->txtRankerScore)[0], "7점");
  EXPECT_EQ(Column(r->txtRankerName)[1], "Eli");
  EXPECT_EQ(r->txtUserRank->text, "1위");
  ServicesStore store;
  ASSERT_TRUE(store.Open(options.servicesDir));
  auto rescue = store.TopPage(std::string(GPGSIds::leaderboard_rescue), 0, 10, "");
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
  engine::GameObject* Find(const std::string& name) { return engine::SceneManager::GetActiveScene().Find(name); }
  // Presses the button named `name` under `root`.
  void Press(const std::string& root, const std::string& name) {
    engine::GameObject* r = Find(root);
    ASSERT_TRUE(r) << root;
    engine::Transform* b = r->transform().Find(name);
    ASSERT_TRUE(b) << name;
    b->gameObject().GetComponent<engine::Button>()->onClick();
    Run(0.1f);
  }
  std::string Text(const std::string& root, const std::string& name) {
    engine::Transform* l = Find(root)->transform().Find(name);
    return l ? l->gameObject().GetComponent<engine::TextLabel>()->text : "<none>";
  }
  DesktopServicesOptions options;
};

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

// A board nobody has a score on says so instead of showing an empty panel;
// the note goes once there is a row.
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
  for (int i = 0; i < 7; ++i)
    ASSERT_FALSE(folder.Write({"", "SLOT" + std::to_string(i), "d", 60000 * i, i, {1}}, Client().LocalPlayerId()));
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
  EXPECT_EQ(server.rfind("Server\nLevel 41\nCrabs rescued 90\nPlay time 1시간 40분\nSaved ", 0), 0u) << server;
  EXPECT_EQ(Text("GoogleSavedGameLoad", "TxtRecordLocal"), "This device\nLevel 3\nCrabs rescued 4\nPlay time 0시간 5분\nSaved -");
  EXPECT_EQ(DataManager::miUserLevel, 2) << "nothing changes before the choice";
  Press("GoogleSavedGameLoad", "ButtonLoad");
  EXPECT_FALSE(Find("GoogleSavedGameLoad"));
  EXPECT_EQ(DataManager::miUserLevel, 40);
  EXPECT_EQ(DataManager::miFish, 90);
}

}  // namespace
