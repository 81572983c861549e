// The games-services wrapper's queries and the saved-game flows of MyGoogle,
// MySavedGame and DataManager over the scripted client.
#include <gtest/gtest.h>

#include <ctime>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/my_saved_game.h"
#include "base/nrbf.h"
#include "engine/time.h"
#include "game/ranking/services_screens.h"
#include "support.h"

namespace {

using engine::LogCapture;
using test_support::GameDataTest;
using test_support::Texts;

// The expected texts are compared whole, line break included. kLoadFailed and kNoData are expected
// from both MyGoogle and MySavedGame, so changing either wording in one of the two breaks the
// other's cases here.
constexpr const char* kLoadFailed = "데이터 로드에 실패하였습니다.\n잠시 뒤에 다시 시도해 주세요.";
constexpr const char* kNoData = "저장된 데이타가 없습니다.";
constexpr const char* kChecking = "저장된 데이터를 확인 중입니다.\n잠시만 기다려 주세요.";
constexpr const char* kReadFailed = "저장된 데이터를 불러오지 못했습니다.";

// Stands for a screen that a completion calls by method name.
class Receiver : public engine::Behaviour, public MessageTarget {
 public:
  // Both SendMessage overloads add to calls, but only the one with a number adds to values. A call
  // without a value therefore shows as calls growing while values stays the same size.
  std::vector<std::string> calls;
  std::vector<int64_t> values;
  bool SendMessage(const std::string& method) override {
    calls.push_back(method);
    return true;
  }
  bool SendMessage(const std::string& method, int64_t value) override {
    calls.push_back(method);
    values.push_back(value);
    return true;
  }
};

// The scripted client (games) and the captured toasts come from the base fixture. A test sets the
// client's statuses and data first, calls the wrapper, and runs Settle before it looks at what a
// reply changed.
class GamesFlowTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    google = &MyGoogle::Instance();
    receiver = &engine::SceneManager::GetActiveScene().CreateObject("Receiver").AddComponent<Receiver>();
  }
  // Every reply, and the replies those start, as later frames would.
  void Settle() {
    // One reply may start the next request, as an open starts a read, so a single delivery is not
    // enough. The limit of five rounds keeps a chain that goes on starting requests from hanging
    // the test.
    for (int i = 0; i < 5 && games->pendingReplies() > 0; ++i) games->DeliverReplies();
  }
  static std::vector<uint8_t> Bytes(const PlayerData& p) { return ClassToByteArray(p); }

  MyGoogle* google = nullptr;
  // Neither pointer owns its object. The receiver belongs to the active scene, so destroying its
  // object or resetting the runtime leaves this pointer dangling.
  Receiver* receiver = nullptr;
};

// DeliverDue is used here instead of Settle because it respects the frame number: the same call
// delivers nothing until frameCount has moved on by one.
TEST_F(GamesFlowTest, RepliesComeInALaterFrameNeverInsideTheCall) {
  bool answered = false;
  games->SignIn([&](bool) { answered = true; });
  EXPECT_FALSE(answered) << "inside the call";
  games->DeliverDue();
  EXPECT_FALSE(answered) << "in the frame of the call";
  ++engine::Time::frameCount;
  games->DeliverDue();
  EXPECT_TRUE(answered);
}

TEST_F(GamesFlowTest, SignInAtStartChecksTheLastPlayedDay) {
  // The first number in stats is the status of the reply and the second the days. Status 0 and -1
  // both log the days, while 4 logs nothing although 3 days are filled in, so the status is
  // checked before the days.
  struct Case {
    const char* name;
    bool signInSucceeds;
    PlayerStats stats;
    std::vector<std::string> log;
  } cases[] = {
      {"known days", true, {0, 3}, {"It has been 3 days"}},
      {"from the cache", true, {-1, 0}, {"It has been 0 days"}},
      {"a failed reply", true, {4, 3}, {}},
      {"days unknown", true, {0, std::nullopt}, {}},
      {"sign-in fails, silently", false, {0, 3}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one client, and a sign-in that succeeded in the case before would still
    // count, so each case starts signed out.
    games->signedIn = false;
    games->signInSucceeds = c.signInSucceeds;
    games->stats = c.stats;
    // The activation counter runs on across the cases, so only its growth by one is checked. It
    // grows even when the sign-in fails.
    const int activations = games->activations;
    LogCapture log;
    google->Init();
    Settle();
    EXPECT_EQ(games->activations, activations + 1);
    EXPECT_EQ(Texts(log), c.log);
  }
}

TEST_F(GamesFlowTest, PlayerQueriesFollowTheSignInState) {
  EXPECT_EQ(google->GetUserID(), "not logined");
  LogCapture log;
  // Signed out, the query is dropped with a log line instead of being kept for later. It starts no
  // sign-in either, as the single sign-in request counted at the end shows.
  google->LoadUsers({"a"}, [](const std::vector<PlayerProfile>&) {});
  EXPECT_TRUE(games->profileQueries.empty());
  EXPECT_EQ(Texts(log), std::vector<std::string>{
                            "LoadUsers called, but Google Play Game Services has not been initialized. Ignoring call."});
  EXPECT_EQ(google->PlayerID(), "");

  std::optional<bool> login;
  google->StartLogin([&](bool ok) { login = ok; });
  EXPECT_FALSE(login.has_value());
  Settle();
  EXPECT_EQ(login, true);
  EXPECT_EQ(google->GetUserID(), "Local Player");
  // Emptied so that the second value can only come from the second call. There is no Settle after
  // it: when already signed in, StartLogin answers inside the call, so callers must be ready for
  // both timings.
  login.reset();
  google->StartLogin([&](bool ok) { login = ok; });
  EXPECT_EQ(login, true) << "already signed in: no new sign-in";
  EXPECT_EQ(games->signInRequests, 1);
}

TEST_F(GamesFlowTest, OneBoardAndTheAchievementsOpenOnceSignedIn) {
  // The board asked for during the failed sign-in is forgotten, not queued: after the second try
  // succeeds, boardShows holds one entry and not two.
  games->signInSucceeds = false;
  google->OpenLeaderBoard("board");
  Settle();
  EXPECT_TRUE(games->boardShows.empty());
  games->signInSucceeds = true;
  google->OpenLeaderBoard("board");
  Settle();
  EXPECT_EQ(games->boardShows, std::vector<std::string>{"board"});
  // The sign-in above is still in force, so the achievements open within the call and need no
  // Settle.
  google->ShowAchievements();
  EXPECT_EQ(games->achievementShows, 1);
}

TEST_F(GamesFlowTest, AchievementsAndEventsReachTheClient) {
  games->signedIn = true;
  LogCapture log;
  google->AchievementReportProgress("a1", 50.0);
  google->AchievementIncrement("a2", 3);
  google->EventIncrement("e1");
  Settle();
  // The client records a request when it is made, whatever the reply, so the 60.0 report and the
  // increment by 1 appear in the lists below. Their failed replies add no log line, which leaves
  // the two lines of the first round.
  games->achievementSucceeds = false;
  google->AchievementReportProgress("a1", 60.0);
  google->AchievementIncrement("a2", 1);
  Settle();
  EXPECT_EQ(games->achievementReports, (std::vector<std::pair<std::string, double>>{{"a1", 50.0}, {"a1", 60.0}}));
  EXPECT_EQ(games->achievementIncrements, (std::vector<std::pair<std::string, int>>{{"a2", 3}, {"a2", 1}}));
  EXPECT_EQ(games->events, (std::vector<std::pair<std::string, int>>{{"e1", 1}}));
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Achievement Progress Reported", "Achievement Progress Incremented"}));
}

TEST_F(GamesFlowTest, ProgressReportsTheAchievementsAsItReachesThem) {
  games->signedIn = true;
  DataManager& dm = DataManager::Instance();
  // The crab total is itself the percentage of a3, capped at 100: totals 1, 99 and 104 report 1,
  // 99 and 100, and total 105 reports nothing. The first crab also completes a1 at once.
  dm.AddFishCount(1);   // the first crab: both crab achievements move
  dm.AddFishCount(98);  // 99 crabs
  dm.AddFishCount(5);   // past 100
  dm.AddFishCount(1);   // already reached: nothing more
  // Setting the level directly reports nothing; only LevelUp does. From 8 it goes to 9 and reports
  // a2 at 90, then to 10 and reports 100, then to 11 and stays silent.
  DataManager::miUserLevel = 8;
  dm.LevelUp();
  dm.LevelUp();
  dm.LevelUp();  // 11: the ten-level one was reached before
  DataManager::miUserLevel = 98;
  dm.LevelUp();  // 99 cleared: level 100 is reached
  dm.ClearedWithoutDescent();
  using R = std::vector<std::pair<std::string, double>>;
  const std::string a1(GPGSIds::achievement_1), a2(GPGSIds::achievement_2), a3(GPGSIds::achievement_3),
      a4(GPGSIds::achievement_4), a5(GPGSIds::achievement_5);
  // The order is checked as well as the values. No Settle is needed, because the client lists a
  // report at the moment it is made.
  EXPECT_EQ(games->achievementReports, (R{{a1, 100.0}, {a3, 1.0}, {a3, 99.0}, {a3, 100.0}, {a2, 90.0},
                                          {a2, 100.0}, {a5, 100.0}, {a4, 100.0}}));

  // These two calls reported a5 and a4 a moment ago in the signed-in state, so an empty list now
  // is checked against calls that are able to report.
  games->signedIn = false;
  games->achievementReports.clear();
  dm.LevelUp();
  dm.ClearedWithoutDescent();
  EXPECT_TRUE(games->achievementReports.empty()) << "signed out, like the leaderboards";
}

// Two replies are needed to build the rows: the scores, then the profiles of the players in them.
TEST_F(GamesFlowTest, TheTopRowsKeepTheReplyOrderWithAPlaceholderForAMissingProfile) {
  games->signedIn = true;
  games->page.title = "Level";
  games->page.scores = {{"p1", 50, 1, "50"}, {"p2", 40, 2, "40"}, {"p3", 40, 2, "40"}};
  // The profiles come back in another order and without p2. Rows must be matched by player id:
  // matching by position would give Ann's row to Cara. The missing p2 keeps its rank and score,
  // with no picture and "?" as the name.
  games->profiles = {{"p3", "Cara", "pic3"}, {"p1", "Ann", "pic1"}};
  google->GetRankTop("board", 3, receiver, "GetGoogleRanking");
  EXPECT_TRUE(google->rankTop.empty());
  Settle();
  EXPECT_EQ(games->scoreQueries, (std::vector<std::pair<std::string, int>>{{"board", 3}}));
  EXPECT_EQ(games->scoreStarts, std::vector<ScoreStart>{ScoreStart::Top});
  EXPECT_EQ(games->profileQueries, (std::vector<std::vector<std::string>>{{"p1", "p2", "p3"}}));
  EXPECT_EQ(google->rankTop, (std::vector<S_Rank>{{"pic1", 1, "Ann", "50"}, {"", 2, "?", "40"}, {"pic3", 2, "Cara", "40"}}));
  EXPECT_EQ(receiver->calls, std::vector<std::string>{"GetGoogleRanking"});

  // A second query empties the rows first; an invalid reply leaves them empty.
  games->scoresStatus = RequestStatus::Timeout;
  LogCapture log;
  google->GetRankTop("board", 3, receiver, "GetGoogleRanking");
  Settle();
  EXPECT_TRUE(google->rankTop.empty());
  EXPECT_EQ(Texts(log), std::vector<std::string>{"GetScoreTop10 : Data not Valid"});
  // Still the one call from the first query: a receiver hears nothing when the reply is invalid,
  // so a waiting screen cannot rely on being called.
  EXPECT_EQ(receiver->calls.size(), 1u);
}

TEST_F(GamesFlowTest, ThePlayersOwnRow) {
  games->signedIn = true;
  // The row is built from the page's playerScore, not from its list of scores, and takes the name
  // of the signed-in player. The picture stays empty.
  games->page.playerScore = LeaderboardScore{"p-local", 12, 7, "12"};
  google->GetUserRank("board", receiver, "GetUserScore");
  Settle();
  EXPECT_EQ(games->scoreQueries, (std::vector<std::pair<std::string, int>>{{"board", 1}}));
  EXPECT_EQ(games->scoreStarts, std::vector<ScoreStart>{ScoreStart::PlayerCentered});
  EXPECT_EQ(google->rankUser, (S_Rank{"", 7, "Local Player", "12"}));
  EXPECT_EQ(receiver->calls, std::vector<std::string>{"GetUserScore"});

  // No method: stop before anything, even the validity log.
  games->scoresStatus = RequestStatus::InternalError;
  LogCapture log;
  google->GetUserRank("board", receiver, "");
  Settle();
  EXPECT_TRUE(log.Lines().empty());
  google->GetUserRank("board", receiver, "GetUserScore");
  Settle();
  EXPECT_EQ(Texts(log), std::vector<std::string>{"GetScoreUser : Data not Valid"});
  // Unlike rankTop, the user's row is not cleared when a new query starts, so after a failure the
  // last good row remains.
  EXPECT_EQ(google->rankUser, (S_Rank{"", 7, "Local Player", "12"})) << "unchanged";
}

TEST_F(GamesFlowTest, TheUsersScoreGoesToItsTargetAsANumber) {
  games->signedIn = true;
  games->page.playerScore = LeaderboardScore{"p-local", 42, 3, "42"};
  // This query asks for 100 rows, but the number sent on is the raw value of playerScore, 42, not
  // its rank 3 or its text.
  google->LoadUserScore(receiver, "OnScore", "board");
  Settle();
  EXPECT_EQ(receiver->calls, std::vector<std::string>{"OnScore"});
  EXPECT_EQ(receiver->values, std::vector<int64_t>{42});
  EXPECT_EQ(games->scoreQueries, (std::vector<std::pair<std::string, int>>{{"board", 100}}));

  games->scoresStatus = RequestStatus::Timeout;
  google->LoadUserScore(receiver, "OnScore", "board");
  Settle();
  EXPECT_EQ(receiver->calls.size(), 2u) << "an invalid reply calls without a value";
  EXPECT_EQ(receiver->values.size(), 1u);

  games->signedIn = false;
  // Cleared first, so that finding it true afterwards can only be the work of the sign-in. The
  // score is not fetched once that sign-in succeeds: the caller has to ask again.
  DataManager::mbLogined = false;
  google->LoadUserScore(receiver, "OnScore", "board");
  Settle();
  EXPECT_TRUE(DataManager::mbLogined) << "the sign-in it started succeeded";
  EXPECT_EQ(games->scoreQueries.size(), 2u) << "no query on that path";
}

TEST_F(GamesFlowTest, DiagnosticQueriesLogWhatTheyFound) {
  games->signedIn = true;
  games->page.title = "Level";
  // The page names p2, but the profiles below do not include that player, which makes the listing
  // fall back to "**unk_p2**".
  games->page.scores = {{"p-local", 9, 1, "9"}, {"p2", 4, 2, "4"}};
  games->page.playerScore = LeaderboardScore{"p-local", 9, 1, "9"};
  games->profiles = {{"p-local", "Local Player", ""}};
  games->friends = {{"f1", "Bo", ""}};
  LogCapture log;
  google->GetUserScore();
  google->LoadFriends();
  Settle();
  // The order is part of the expectation: the lines about friends come between GetUserScore's two
  // lines on the player and its listing of the whole board, although LoadFriends was called
  // second.
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"User Name : Local Player, 9", "User Score : Local Player, 1, 9",
                                                  "Friends loaded OK: True", "Bo is a friend",
                                                  "Leaderboard loading: Level count = 2\n9:1 by Local Player\n4:2 by **unk_p2**"}));
  log.Clear();
  google->GetUserScoreTest("board");
  Settle();
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"User Name : Local Player",
                                                  "리더보드:Level\n유저이름:Local Player\n유저의레벨:9\n유저의랭킹:1"}));
}

TEST_F(GamesFlowTest, ByteHelpers) {
  // Integers become four bytes with the highest first, whatever the machine's own order, and
  // negatives in two's complement: -2 is 0xfffffffe. Text becomes UTF-8, so one Hangul syllable
  // takes three bytes.
  EXPECT_EQ(MyGoogle::ConvertIntToByteArray(1), (std::vector<uint8_t>{0, 0, 0, 1}));
  EXPECT_EQ(MyGoogle::ConvertIntToByteArray(-2), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xfe}));
  EXPECT_EQ(MyGoogle::ConvertStringToByteArray("위"), (std::vector<uint8_t>{0xec, 0x9c, 0x84}));
}

// ---- the cloud load through MyGoogle ----

TEST_F(GamesFlowTest, EveryOutcomeOfTheCloudLoad) {
  PlayerData record = DataManager::Instance().ProgressRecord();
  // Level 33 differs from the 0 of an empty record and from the current progress, so it can only
  // come from the bytes that were read.
  record.userLevel(33);
  enum class Blob { None, Record, Garbage };
  struct Case {
    const char* name;
    bool signedIn;
    RequestStatus open, read;
    Blob blob;
    std::vector<std::string> toasts;
    bool called;
    // A level of 0 means pData exists but is empty. That holds both for a game without bytes and
    // for unreadable bytes, so pData alone does not tell them apart: the toast and the call to the
    // receiver do.
    int level;  // of pData afterwards, -1: absent
  } cases[] = {
      {"signed out", false, RequestStatus::Success, RequestStatus::Success, Blob::Record,
       {"로그인 후에 다시 시도해 주세요"}, false, -1},
      {"open timeout", true, RequestStatus::Timeout, RequestStatus::Success, Blob::Record, {kChecking, kLoadFailed}, false, -1},
      {"open internal", true, RequestStatus::InternalError, RequestStatus::Success, Blob::Record, {kChecking, kLoadFailed}, false, -1},
      {"open auth", true, RequestStatus::AuthenticationError, RequestStatus::Success, Blob::Record, {kChecking, kLoadFailed}, false, -1},
      {"open bad input", true, RequestStatus::BadInput, RequestStatus::Success, Blob::Record, {kChecking, kLoadFailed}, false, -1},
      {"read fails", true, RequestStatus::Success, RequestStatus::Timeout, Blob::Record, {kChecking, kReadFailed}, false, -1},
      {"no bytes yet", true, RequestStatus::Success, RequestStatus::Success, Blob::None, {kChecking, kNoData}, true, 0},
      {"a record", true, RequestStatus::Success, RequestStatus::Success, Blob::Record, {kChecking}, true, 33},
      {"bytes that are no record", true, RequestStatus::Success, RequestStatus::Success, Blob::Garbage,
       {kChecking, kReadFailed}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a record loaded by one case would still be there in the next and hide that a
    // failed load leaves pData absent.
    DataManager::Instance().pData.reset();
    toasts->clear();
    receiver->calls.clear();
    games->signedIn = c.signedIn;
    // The signed-out case starts a sign-in, and its failure keeps that case to the single toast
    // asking the player to log in. The other cases are signed in already and do not depend on it.
    games->signInSucceeds = false;
    games->openStatus = c.open;
    games->readStatus = c.read;
    games->readBytes = c.blob == Blob::Record ? Bytes(record)
                       : c.blob == Blob::Garbage ? std::vector<uint8_t>{0, 1, 2, 3, 4}
                                                 : std::vector<uint8_t>{};
    const int signIns = games->signInRequests;
    google->OpenSavedGame(receiver, "OnLoaded");
    Settle();
    EXPECT_EQ(*toasts, c.toasts);
    EXPECT_EQ(receiver->calls, c.called ? std::vector<std::string>{"OnLoaded"} : std::vector<std::string>{});
    const auto& pData = DataManager::Instance().pData;
    EXPECT_EQ(pData ? pData->userLevel() : -1, c.level);
    EXPECT_EQ(games->signInRequests, signIns + (c.signedIn ? 0 : 1)) << "signed out starts the sign-in";
  }
  // The cases above did load level 33 into pData. Applying it to the progress is a separate step,
  // ReplaceDataBySavedGames, tested further down.
  EXPECT_EQ(DataManager::miUserLevel, 0) << "a load alone never changes the progress";
}

TEST_F(GamesFlowTest, TheOpenedGamesPlayTimeAndDateAsText) {
  EXPECT_EQ(google->GetLastSavedDateTimeString(), "2000-01-01 00:00:00");
  EXPECT_EQ(google->strPlayTime, "");
  games->signedIn = true;
  struct Case {
    int64_t minutes;
    const char* text;
  } cases[] = {{100, "1시간 40분"}, {25 * 60 + 5, "25시간 5분"}, {0, "0시간 0분"}};
  for (const auto& c : cases) {
    // The extra 59999 ms is one short of another minute, so rounding instead of cutting off would
    // show 41 minutes for the 100. Hours are not turned into days: 1505 minutes read as 25 hours
    // and 5 minutes.
    games->openedGame.totalTimePlayedMs = c.minutes * 60000 + 59999;  // the seconds do not count
    games->openedGame.lastModifiedMs = 1709647629000;                // 2024-03-05 14:07:09 UTC
    google->OpenSavedGame(receiver, "OnLoaded");
    Settle();
    EXPECT_EQ(google->strPlayTime, c.text);
  }
  // The date is shown in local time, so the expected text is built through localtime_r and the
  // test holds in any time zone. The client gives milliseconds, while GetLastSavedDateTime returns
  // seconds.
  std::time_t t = 1709647629;
  std::tm tm{};
  localtime_r(&t, &tm);
  char want[32];
  std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tm);
  EXPECT_EQ(google->GetLastSavedDateTimeString(), want);
  EXPECT_EQ(google->GetLastSavedDateTime(), t);
}

// The wrapper remembers one target and one method, not a pair for each request. The second call
// replaces them before the first reply arrives, so both replies go to the second receiver and the
// first hears nothing.
TEST_F(GamesFlowTest, TwoLoadsBeforeTheFirstReplyShareTheTarget) {
  games->signedIn = true;
  auto& second = engine::SceneManager::GetActiveScene().CreateObject("Second").AddComponent<Receiver>();
  google->OpenSavedGame(receiver, "First");
  google->OpenSavedGame(&second, "Second");
  Settle();
  EXPECT_TRUE(receiver->calls.empty());
  EXPECT_EQ(second.calls, (std::vector<std::string>{"Second", "Second"}));
}

TEST_F(GamesFlowTest, AReadAfterItsTargetIsGoneChangesNothing) {
  games->signedIn = true;
  // A valid record is supplied, so that an absent pData can only be due to the missing target and
  // not to empty or unreadable bytes.
  games->readBytes = Bytes(DataManager::Instance().ProgressRecord());
  google->OpenSavedGame(receiver, "OnLoaded");
  // Destroy takes effect at the end of the frame, so the Tick is needed before Settle. Without it
  // the receiver would still be alive when the reply arrives.
  engine::Destroy(receiver->gameObject());
  engine::Runtime::Get().Tick(0.016f);  // the receiver is gone at the end of the frame
  Settle();
  EXPECT_FALSE(DataManager::Instance().pData) << "no record taken for nobody";
  toasts->clear();

  google->OpenSavedGame(nullptr, "OnLoaded");
  // After the reset, google and receiver point to destroyed objects, so the check below goes
  // through DataManager::Instance() and not through either of them.
  engine::Runtime::Reset();  // the wrapper itself is gone before the reply
  Settle();
  EXPECT_FALSE(DataManager::Instance().pData);
}

// ---- the cloud save through MyGoogle ----

TEST_F(GamesFlowTest, ConfirmSaveCommitsTheProgressWithThePlayTime) {
  games->signedIn = true;
  DataManager::miUserLevel = 12;
  // Minutes are stored and milliseconds committed: 75 minutes become 4,500,000 ms.
  DataManager::Instance().totalPlayTimeMinutes = 75;
  google->ConfirmSave();  // nothing opened yet: it opens first
  Settle();
  ASSERT_EQ(games->commits.size(), 1u);
  EXPECT_EQ(games->opens, std::vector<std::string>{"SAVED_GAMES"});
  const auto& commit = games->commits[0];
  EXPECT_EQ(commit.name, "SAVED_GAMES");
  EXPECT_EQ(commit.playTimeMs, 75 * 60000);
  // Searching from position 0 and expecting 0 tests for a prefix. What follows it in the
  // description is left open.
  EXPECT_EQ(commit.description.rfind("Saved game at ", 0), 0u) << commit.description;
  auto saved = ByteArrayToClass(commit.bytes);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->userLevel(), 12);
  EXPECT_EQ(*toasts, std::vector<std::string>{"성공적으로 저장되었습니다.\n기록이 반영되는데 약간의 시간이 걸립니다."});

  toasts->clear();
  games->commitStatus = RequestStatus::Timeout;
  google->ConfirmSave();
  Settle();
  EXPECT_EQ(games->opens.size(), 1u) << "the opened game is reused";
  EXPECT_EQ(*toasts, std::vector<std::string>{"저장에 실패하였습니다.\n다시 시도해 주세요."});

  toasts->clear();
  // Dropping the opened game forces the next save to open again, which is the only way to reach
  // the failing open. The commit count of 2 includes the one that timed out.
  google->gameMeta.reset();
  games->openStatus = RequestStatus::InternalError;
  google->ConfirmSave();
  Settle();
  EXPECT_EQ(games->commits.size(), 2u) << "a failed open commits nothing";
  EXPECT_EQ(*toasts, std::vector<std::string>{"저장에 실패하였습니다.\n다시 시도해 주세요."});
}

TEST_F(GamesFlowTest, PickersAndDeletion) {
  games->signedIn = true;
  google->ShowSelectUI();
  MySavedGame::Instance().ShowSelectSavedGame();
  // A picker is listed as soon as it is asked for, without Settle, and in call order: MyGoogle's
  // first, then MySavedGame's. Their titles differ only in capitals.
  ASSERT_EQ(games->pickers.size(), 2u);
  EXPECT_EQ(games->pickers[0].title, "Select saved game");
  EXPECT_EQ(games->pickers[1].title, "Select Saved Game");
  for (const auto& p : games->pickers) {
    EXPECT_EQ(p.maxShown, 5);
    EXPECT_FALSE(p.allowCreate);
    EXPECT_TRUE(p.allowDelete);
  }
  // Deleting takes two steps, an open and then the delete, so the status of the open decides
  // whether the delete is sent at all.
  google->DeleteGameData("SLOT");
  Settle();
  games->openStatus = RequestStatus::Timeout;
  google->DeleteGameData("OTHER");
  Settle();
  EXPECT_EQ(games->deletes, std::vector<std::string>{"SLOT"}) << "a failed open deletes nothing";
}

TEST_F(GamesFlowTest, TheSaveScreensPlayTimes) {
  auto& go = engine::SceneManager::GetActiveScene().CreateObject("GoogleSavedGameSave");
  auto& screen = go.AddComponent<GoogleSavedGameSave>();
  // The test connects the two labels itself, and SetText writes to both, so both must be set
  // before it is called.
  screen.txtPlayTime = &engine::SceneManager::GetActiveScene().CreateObject("a").AddComponent<engine::TextLabel>();
  screen.txtPlayTimeLocal = &engine::SceneManager::GetActiveScene().CreateObject("b").AddComponent<engine::TextLabel>();
  // The two labels have different sources. The cloud one appends strPlayTime, still empty here,
  // while the local one formats the minutes counted so far and so already shows zero hours and
  // minutes.
  screen.SetText();
  EXPECT_EQ(screen.txtPlayTime->text, "총 놀이 시간 ") << "nothing opened yet";
  EXPECT_EQ(screen.txtPlayTimeLocal->text, "총 놀이 시간 0시간 0분");
  games->signedIn = true;
  games->openedGame.totalTimePlayedMs = 100 * 60000;
  google->OpenSavedGame(receiver, "OnLoaded");
  Settle();
  DataManager::Instance().totalPlayTimeMinutes = 25 * 60 + 5;
  screen.SetText();
  EXPECT_EQ(screen.txtPlayTime->text, "총 놀이 시간 1시간 40분");
  EXPECT_EQ(screen.txtPlayTimeLocal->text, "총 놀이 시간 25시간 5분");
  screen.BtnOk();
  Settle();
  EXPECT_EQ(games->commits.size(), 1u) << "OK saves";
  EXPECT_FALSE(go.activeSelf()) << "and hides the screen";
}

// ---- the progress in the record ----

TEST_F(GamesFlowTest, TheRecordCarriesTheProgressAndTheLoadButtonAppliesIt) {
  DataManager& dm = DataManager::Instance();
  dm.LoadPref();
  DataManager::miUserLevel = 57;
  DataManager::miFish = 321;
  DataManager::miBest = 9;
  DataManager::miCurrentMap = 58;
  dm.totalPlayTimeMinutes = 140;
  // Both ends, the neighbours 49 and 50, and a map in the second half are marked, so a list that
  // comes back shifted, cut short or split wrongly no longer equals the copy in used.
  for (int map : {0, 1, 49, 50, 57, 99}) dm.listUsed[static_cast<size_t>(map)].second = 1;
  const auto bytes = Bytes(dm.GetDataForSave());
  const auto used = dm.listUsed;

  // Another device with less progress loads it.
  test_support::ResetDataManager();
  dm.LoadPref();
  // The 20 local minutes show that loading replaces the play time: adding would give 160 instead
  // of 140.
  dm.totalPlayTimeMinutes = 20;
  // Loading works in two steps: this call only parses the bytes into pData, and
  // ReplaceDataBySavedGames then copies pData over the progress and stores it.
  ASSERT_TRUE(dm.SetDataFromSavedGames(bytes));
  EXPECT_EQ(DataManager::miUserLevel, 0) << "reading alone changes nothing";
  dm.ReplaceDataBySavedGames();
  EXPECT_EQ(DataManager::miUserLevel, 57);
  EXPECT_EQ(DataManager::miFish, 321);
  EXPECT_EQ(DataManager::miBest, 9);
  EXPECT_EQ(DataManager::miCurrentMap, 58);
  EXPECT_EQ(dm.totalPlayTimeMinutes, 140);
  EXPECT_EQ(dm.listUsed, used);
  EXPECT_EQ(*toasts, std::vector<std::string>{"저장된 게임을 성공적으로 로드하였습니다."});
  // Reopening the preferences and resetting the manager removes what is held in memory, so the
  // level and minutes read next must come from storage.
  ReopenPrefs();
  test_support::ResetDataManager();
  dm.LoadPref();
  EXPECT_EQ(DataManager::miUserLevel, 57) << "stored";
  EXPECT_EQ(dm.totalPlayTimeMinutes, 140);

  // A record that carries no progress (one of the peer's) keeps it.
  PlayerData foreign;
  // This record sets a level but was not made by GetDataForSave. A level alone does not count as
  // progress, so the record parses and is then refused, and level 57 survives.
  foreign.userLevel(3);
  ASSERT_TRUE(dm.SetDataFromSavedGames(Bytes(foreign)));
  EXPECT_FALSE(dm.ReplaceDataBySavedGames());
  EXPECT_EQ(DataManager::miUserLevel, 57);
  EXPECT_EQ(toasts->back(), "저장된 데이터를 불러오지 못했습니다.") << "and the player hears it failed";
  // Bytes that are no record keep the one read before.
  EXPECT_FALSE(dm.SetDataFromSavedGames({1, 2, 3}));
  EXPECT_EQ(dm.pData->userLevel(), 3);
}

TEST_F(GamesFlowTest, PlayMinutesAreCountedWhileFocusedAndStored) {
  DataManager::Instance().LoadPref();
  engine::Application::SetFocused(true);
  // 130 updates of one second make two whole minutes, with ten seconds left over that do not count
  // yet. The 120 updates in the background use the same step and would add two more minutes if
  // they counted.
  for (int i = 0; i < 130; ++i) {
    engine::Time::unscaledDeltaTime = 1.0f;
    google->Update();
  }
  EXPECT_EQ(DataManager::Instance().totalPlayTimeMinutes, 2);
  engine::Application::SetFocused(false);
  for (int i = 0; i < 120; ++i) google->Update();
  EXPECT_EQ(DataManager::Instance().totalPlayTimeMinutes, 2) << "not while the window is in the background";
  ReopenPrefs();
  EXPECT_EQ(engine::PlayerPrefs::GetInt("totalPlayTimeMinutes"), 2);
  // The focus is state shared by the whole process, so it is put back for the tests that follow.
  engine::Application::SetFocused(true);
}

// ---- MySavedGame ----

TEST_F(GamesFlowTest, MySavedGameLoads) {
  PlayerData record;
  record.userLevel(8);
  struct Case {
    const char* name;
    RequestStatus open, read;
    std::vector<uint8_t> bytes;
    std::vector<std::string> toasts;
    std::vector<std::string> log;
    // InitFirst gives a record of level 1, so 1 means that the load left the data alone, and 8
    // that the record replaced it.
    int level;  // of data afterwards
  } cases[] = {
      {"bad input", RequestStatus::BadInput, RequestStatus::Success, {}, {kNoData}, {"Start OpenForLoad"}, 1},
      {"timeout", RequestStatus::Timeout, RequestStatus::Success, {}, {kLoadFailed}, {"Start OpenForLoad"}, 1},
      {"internal", RequestStatus::InternalError, RequestStatus::Success, {}, {kLoadFailed}, {"Start OpenForLoad"}, 1},
      {"auth", RequestStatus::AuthenticationError, RequestStatus::Success, {}, {kLoadFailed}, {"Start OpenForLoad"}, 1},
      {"read fails", RequestStatus::Success, RequestStatus::InternalError, {}, {kLoadFailed},
       {"Start OpenForLoad", "Saved Game Open Success !! Start Load."}, 1},
      {"no bytes", RequestStatus::Success, RequestStatus::Success, {}, {kNoData},
       {"Start OpenForLoad", "Saved Game Open Success !! Start Load."}, 1},
      {"a record", RequestStatus::Success, RequestStatus::Success, Bytes(record), {},
       {"Start OpenForLoad", "Saved Game Open Success !! Start Load."}, 8},
  };
  MySavedGame& saved = MySavedGame::Instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // MySavedGame is one shared instance. Starting each case from the first record keeps its
    // result independent of the order of the table.
    saved.InitFirst();
    toasts->clear();
    games->openStatus = c.open;
    games->readStatus = c.read;
    games->readBytes = c.bytes;
    LogCapture log;
    saved.OpenForLoad("SLOT");
    Settle();
    EXPECT_EQ(*toasts, c.toasts);
    EXPECT_EQ(Texts(log, engine::LogLevel::Info), c.log);
    EXPECT_EQ(saved.GetLoadData().userLevel(), c.level);
  }
}

TEST_F(GamesFlowTest, MySavedGameResetsTheCloudGameToAFirstRecord) {
  MySavedGame& saved = MySavedGame::Instance();
  saved.OpenForDelete("SLOT");
  Settle();
  EXPECT_TRUE(games->opens.empty()) << "signed out: nothing";

  games->signedIn = true;
  // Level 40 differs from the first record's level 1, so the level found in the commit shows that
  // the reset writes a fresh record and not the current data.
  saved.data.userLevel(40);
  struct Case {
    RequestStatus open, commit;
    std::vector<std::string> toasts;
  } cases[] = {
      {RequestStatus::Success, RequestStatus::Success, {"구글에 저장된 데이터를 초기화 하였습니다."}},
      {RequestStatus::Success, RequestStatus::Timeout, {"초기화에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요."}},
      {RequestStatus::Timeout, RequestStatus::Success, {}},
  };
  for (const auto& c : cases) {
    toasts->clear();
    games->commits.clear();
    games->openStatus = c.open;
    games->commitStatus = c.commit;
    LogCapture log;
    saved.OpenForDelete("SLOT");
    Settle();
    EXPECT_EQ(*toasts, c.toasts);
    if (c.open == RequestStatus::Success) {
      ASSERT_EQ(games->commits.size(), 1u);
      // The reset writes a fixed play time of 100000 ms, not the minutes counted by DataManager.
      EXPECT_EQ(games->commits[0].playTimeMs, 100000);
      EXPECT_EQ(ByteArrayToClass(games->commits[0].bytes)->userLevel(), 1);
    } else {
      // A failed open ends the reset with a log line alone. The player sees no toast, unlike after
      // a failed commit.
      EXPECT_TRUE(games->commits.empty());
      EXPECT_EQ(Texts(log), std::vector<std::string>{"Open Fail For Save !!"});
    }
  }
  EXPECT_TRUE(games->deletes.empty()) << "reset, not deleted";
}

TEST_F(GamesFlowTest, MySavedGameSaves) {
  MySavedGame& saved = MySavedGame::Instance();
  games->signedIn = true;
  // The two halves of a save come from different places: the play time from DataManager, 3 minutes
  // being 180000 ms, and the record from MySavedGame's own data.
  DataManager::Instance().totalPlayTimeMinutes = 3;
  saved.data.userLevel(6);
  saved.OpenForSave("SLOT");
  Settle();
  ASSERT_EQ(games->commits.size(), 1u);
  EXPECT_EQ(games->commits[0].playTimeMs, 3 * 60000);
  EXPECT_EQ(ByteArrayToClass(games->commits[0].bytes)->userLevel(), 6);
  EXPECT_EQ(*toasts, std::vector<std::string>{"서버에 안전하게 저장되었습니다."});
  toasts->clear();
  games->commitStatus = RequestStatus::InternalError;
  // Called directly with a game marked as open, which skips the open step and tests the failed
  // commit alone. The contents do not matter here.
  saved.SaveGame(SavedGameMeta{.name = "SLOT", .isOpen = true}, {}, 0);
  Settle();
  EXPECT_EQ(*toasts, std::vector<std::string>{"저장에 실패하였습니다. 잠시 뒤에 다시 시도해 주세요."});

  games->openStatus = RequestStatus::Timeout;
  LogCapture log;
  saved.OpenForSave("SLOT");
  Settle();
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Start OpenForSave", "Open Fail For Save !!"}));
}

TEST_F(GamesFlowTest, SaveAndQuitQuitsWhateverHappens) {
  MySavedGame& saved = MySavedGame::Instance();
  // The quit request is a flag of the whole application, so one left over would make the checks
  // below pass without the code having quit.
  engine::Application::ClearQuit();
  saved.OpenForSaveAndQuit("SLOT");
  EXPECT_TRUE(engine::Application::quitRequested()) << "signed out: at once";
  EXPECT_TRUE(games->opens.empty());

  games->signedIn = true;
  struct Case {
    RequestStatus open, commit;
    // How many commits the case makes, followed by how its last log line begins. A failed open
    // quits with 0 commits, a failed commit with 1.
    size_t commits;
    const char* last;
  } cases[] = {
      {RequestStatus::Timeout, RequestStatus::Success, 0, "SaveWithState : OnSavedGameOpenedForSaveAndQuit : Quit : "},
      {RequestStatus::Success, RequestStatus::Success, 1, "SaveWithState : OnSavedGameWrittenQuit : Success : "},
      {RequestStatus::Success, RequestStatus::Timeout, 1, "SaveWithState : OnSavedGameWrittenQuit : Fail : "},
  };
  for (const auto& c : cases) {
    engine::Application::ClearQuit();
    games->commits.clear();
    games->openStatus = c.open;
    games->commitStatus = c.commit;
    LogCapture log;
    saved.OpenForSaveAndQuit("SLOT");
    // With a save under way the quit has to wait for the reply: leaving at once could end the
    // program before the game is written.
    EXPECT_FALSE(engine::Application::quitRequested()) << "not before the reply";
    Settle();
    EXPECT_TRUE(engine::Application::quitRequested());
    EXPECT_EQ(games->commits.size(), c.commits);
    ASSERT_FALSE(log.Lines().empty());
    // Only the beginnings of the last and the first line are compared. The text after each prefix
    // is left open.
    EXPECT_EQ(log.Lines().back().text.rfind(c.last, 0), 0u) << log.Lines().back().text;
    EXPECT_EQ(log.Lines().front().text.rfind("SaveWithState : OpenForSaveAndQuit : ", 0), 0u);
  }
  // Withdraws the request made by the last case, so that later tests do not start with the
  // application about to quit.
  engine::Application::ClearQuit();
}

}  // namespace
