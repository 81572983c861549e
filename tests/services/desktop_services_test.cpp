// The desktop games services against their real SQLite store and saved-games
// folder: players, boards, ranks, achievements, saved games, several
// processes at once, and a save killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/nrbf.h"
#include "base/services_catalogue.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/process_state.h"
#include "engine/runtime.h"
#include "engine/time.h"
#include "fuzz/saved_game_checks.h"
#include "game/progress/data_manager.h"
#include "platform/desktop_games_services.h"
#include "platform/device.h"
#include "platform/saved_games_folder.h"
#include "platform/services_store.h"
#include "tests/support/unprivileged.h"
#include "tests/support/fuzz_corpus.h"

namespace fs = std::filesystem;

namespace {

// The two boards the tests submit to. Both must be in GameServicesCatalogue(), since a query for a
// board outside the catalogue is answered with BadInput.
const std::string kLevel(GPGSIds::leaderboard_level);
const std::string kRescue(GPGSIds::leaderboard_rescue);

// A temporary folder that lives as long as this object. The process id and a random number in its
// name keep test processes that run side by side out of each other's files.
class Dir {
 public:
  Dir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("reefpop_services_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~Dir() {
    std::error_code ec;
    // Gives the owner's rights back on the top folder only; a test that locks a subfolder has to
    // unlock it itself before this runs. The error_code overloads keep the destructor from
    // throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& s) const { return path_ / s; }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Each test gets an empty folder and builds its clients with Client(). Requests are answered
// through callbacks that run inside DeliverAll(), so the helpers deliver before they return and
// may capture their locals by reference.
class DesktopServicesTest : public ::testing::Test {
 protected:
  // Expected warnings stay off the console; LogCapture still receives them with the echo off.
  void SetUp() override { engine::Debug::SetEcho(false); }
  void TearDown() override { engine::Debug::SetEcho(true); }

  // A signed-in client of profile `name` on the shared services folder.
  std::unique_ptr<DesktopGamesServices> Client(const std::string& profile, const std::string& player = "",
                                               const std::string& cloud = "") {
    DesktopServicesOptions o;
    // All clients of a test share this store, while profileDir differs per profile. Two profiles
    // therefore act as two players on one machine.
    o.servicesDir = (dir / "services").string();
    o.profileDir = (dir / profile).string();
    o.playerName = player;
    // When left empty, saved games go under the services folder, in a folder of each player's own.
    o.cloudDir = cloud;
    o.catalogue = GameServicesCatalogue();
    auto c = std::make_unique<DesktopGamesServices>(std::move(o));
    bool ok = false;
    c->SignIn([&](bool s) { ok = s; });
    c->DeliverAll();
    EXPECT_TRUE(ok);
    return c;
  }
  static ScorePage Query(DesktopGamesServices& c, const std::string& board, ScoreStart start, int rows) {
    ScorePage page;
    c.LoadScores(board, start, rows, [&](const ScorePage& p) { page = p; });
    c.DeliverAll();
    return page;
  }
  // Keeps only score text and rank, so a comparison does not depend on which of two tied players
  // comes first by id.
  static std::vector<std::pair<std::string, int64_t>> Ranks(const ScorePage& page) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& s : page.scores) out.emplace_back(s.formatted, s.rank);
    return out;
  }

  // Being a fixture member, it outlives the locals of the test body: clients close their files
  // before the folder is removed.
  Dir dir;
};

TEST_F(DesktopServicesTest, TheProfilesPlayerIsMadeOnceAndKeepsItsName) {
  auto first = Client("a", "Alice");
  const std::string id = first->LocalPlayerId();
  EXPECT_EQ(id.size(), 17u);
  EXPECT_EQ(first->LocalPlayerName(), "Alice");
  // Closes the first client, so the second one has to get the id and name from disk. It passes no
  // name, and that must not wipe the stored one.
  first.reset();
  auto again = Client("a");
  EXPECT_EQ(again->LocalPlayerId(), id) << "the same profile is the same player";
  EXPECT_EQ(again->LocalPlayerName(), "Alice") << "the given name is kept";
  auto other = Client("b", "Bob");
  EXPECT_NE(other->LocalPlayerId(), id);
  // The line break is dropped from the name. player.txt holds the id and the name on separate
  // lines, so a break inside a name would disturb that layout.
  other->SetPlayerName("Robert\nX");
  EXPECT_EQ(other->LocalPlayerName(), "RobertX");
  std::vector<PlayerProfile> profiles;
  // Profiles come back in the order asked for, and the unknown id is left out rather than returned
  // as an empty entry.
  again->LoadProfiles({other->LocalPlayerId(), "nobody", id}, [&](const auto& p) { profiles = p; });
  again->DeliverAll();
  EXPECT_EQ(profiles, (std::vector<PlayerProfile>{{other->LocalPlayerId(), "RobertX", ""}, {id, "Alice", ""}}));

  // A profile whose file holds no id gets a new player, with a warning.
  fs::create_directories(dir / "c");
  // The first line stands where the id belongs but is a path. It must be refused, and the
  // replacement id must pass ValidName, the rule for names used in the saved-games folder.
  std::ofstream(dir / "c" / "player.txt") << "../../etc\nMallory\n";
  engine::LogCapture log;
  auto fresh = Client("c");
  EXPECT_TRUE(log.Contains("holds no player id"));
  EXPECT_TRUE(SavedGamesFolder::ValidName(fresh->LocalPlayerId()));
}

TEST_F(DesktopServicesTest, SignedOutNothingIsAnswered) {
  DesktopServicesOptions o;
  o.servicesDir = (dir / "services").string();
  o.profileDir = (dir / "a").string();
  o.catalogue = GameServicesCatalogue();
  DesktopGamesServices c(o);
  EXPECT_FALSE(c.IsSignedIn());
  EXPECT_EQ(c.LocalPlayerId(), "");
  // Starts true, so the test proves two things: the callback has not run inside SubmitScore, and
  // it later reports failure.
  bool reported = true;
  c.SubmitScore(kLevel, 5, [&](bool ok) { reported = ok; });
  EXPECT_TRUE(reported) << "a frame later";
  c.DeliverAll();
  EXPECT_FALSE(reported);
  EXPECT_EQ(Query(c, kLevel, ScoreStart::Top, 10).status, RequestStatus::AuthenticationError);
  // Starts as Success, so a callback that never runs fails the test as well.
  RequestStatus open = RequestStatus::Success;
  c.OpenSavedGame("SAVED_GAMES", [&](RequestStatus s, const SavedGameMeta&) { open = s; });
  c.DeliverAll();
  EXPECT_EQ(open, RequestStatus::AuthenticationError);
}

TEST_F(DesktopServicesTest, BoardsKeepEachPlayersBestAndRankTies) {
  auto a = Client("a", "Ann");
  auto b = Client("b", "Ben");
  auto c = Client("c", "Cid");
  auto d = Client("d", "Dee");
  auto submit = [](DesktopGamesServices& who, const std::string& board, int64_t score) {
    bool ok = false;
    who.SubmitScore(board, score, [&](bool s) { ok = s; });
    who.DeliverAll();
    EXPECT_TRUE(ok);
  };
  submit(*a, kLevel, 30);
  // A lower score is still answered with true; it just does not replace the 30.
  submit(*a, kLevel, 12);  // lower: the best stays
  submit(*b, kLevel, 20);
  submit(*c, kLevel, 20);
  submit(*d, kLevel, 5);
  submit(*d, kRescue, 99);
  ScorePage top = Query(*d, kLevel, ScoreStart::Top, 10);
  ASSERT_TRUE(top.Valid());
  EXPECT_EQ(top.title, "Cleared levels");
  EXPECT_EQ(top.totalRows, 4);
  // A rank is one more than the number of strictly better scores: 30 has none above it (1), both
  // 20s have one (2), and 5 has three (4). Rank 3 is skipped.
  EXPECT_EQ(Ranks(top), (std::vector<std::pair<std::string, int64_t>>{{"30", 1}, {"20", 2}, {"20", 2}, {"5", 4}}));
  EXPECT_EQ(top.scores[0].playerId, a->LocalPlayerId());
  // playerScore belongs to the client that asks, here Dee with her 5.
  ASSERT_TRUE(top.playerScore);
  EXPECT_EQ(top.playerScore->rank, 4);
  EXPECT_TRUE(top.nextPageToken.empty());

  // Pages of two, the second from the token: the tie keeps its rank.
  ScorePage first = Query(*a, kLevel, ScoreStart::Top, 2);
  ASSERT_FALSE(first.nextPageToken.empty());
  ScorePage second;
  // The first page held 30 and one 20, so this page starts in the middle of the tie. Counting rows
  // would give 3; the rank must still be 2.
  a->LoadMoreScores(first.nextPageToken, 2, [&](const ScorePage& p) { second = p; });
  a->DeliverAll();
  EXPECT_EQ(Ranks(second), (std::vector<std::pair<std::string, int64_t>>{{"20", 2}, {"5", 4}}));

  // Player-centred: one row is the player's own.
  ScorePage mine = Query(*c, kLevel, ScoreStart::PlayerCentered, 1);
  ASSERT_EQ(mine.scores.size(), 1u);
  EXPECT_EQ(mine.scores[0].playerId, c->LocalPlayerId());
  EXPECT_EQ(mine.playerScore->rank, 2);

  EXPECT_EQ(Query(*a, "no-such-board", ScoreStart::Top, 10).status, RequestStatus::BadInput);
  EXPECT_EQ(Query(*a, kLevel, ScoreStart::Top, 0).status, RequestStatus::BadInput);
  // Ann has no score on this board, so there is nobody to centre on. She still gets the page with
  // Dee's row, and playerScore stays unset.
  ScorePage rescue = Query(*a, kRescue, ScoreStart::PlayerCentered, 10);
  EXPECT_EQ(rescue.scores.size(), 1u);
  EXPECT_FALSE(rescue.playerScore) << "Ann has no rescue score";
}

TEST_F(DesktopServicesTest, AchievementsRiseAndUnlock) {
  auto a = Client("a");
  const std::string ten(GPGSIds::achievement_2), first(GPGSIds::achievement_1);
  // Makes a callback that writes to the given bool, which must therefore live until DeliverAll()
  // has run.
  auto done = [](bool* out) { return [out](bool ok) { *out = ok; }; };
  bool ok1 = false, ok2 = false, ok3 = false, bad = true;
  // Percentages become steps: 30% of ten steps is 3. The later 10% would be 1 step and must not
  // pull the count down.
  a->ReportAchievementProgress(ten, 30.0, done(&ok1));
  a->ReportAchievementProgress(ten, 10.0, done(&ok2));  // lower: kept at 3 of 10
  a->IncrementAchievement(first, 5, done(&ok3));         // capped at its one step
  a->ReportAchievementProgress("unknown", 100.0, done(&bad));
  a->DeliverAll();
  EXPECT_TRUE(ok1 && ok2 && ok3);
  EXPECT_FALSE(bad);
  std::vector<AchievementState> states;
  a->LoadAchievements([&](bool, const std::vector<AchievementState>& s) { states = s; });
  a->DeliverAll();
  // Every achievement of the catalogue is listed, including those never reported, and in catalogue
  // order: index 0 is the one-step achievement and index 1 the ten-step one.
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(states[0].id, first);
  EXPECT_TRUE(states[0].unlocked);
  EXPECT_EQ(states[1].currentSteps, 3);
  EXPECT_FALSE(states[1].unlocked);
  a->IncrementEvent("e", 2);
  a->IncrementEvent("e", 3);
  // Events have no callback. The sum 2 + 3 can be read from the store at once, without a
  // DeliverAll().
  EXPECT_EQ(a->store().EventCount(a->LocalPlayerId(), "e"), 5);
}

TEST_F(DesktopServicesTest, ADamagedStoreIsMovedAside) {
  fs::create_directories(dir / "services");
  // An SQLite file begins with a fixed signature, so a file full of x is not taken for a database.
  std::ofstream(dir / "services" / "services.db") << std::string(4096, 'x');
  // Must exist before the client is made, because the damage is found and logged while the store
  // opens.
  engine::LogCapture log;
  auto a = Client("a");
  EXPECT_TRUE(log.Contains("is damaged"));
  bool ok = false;
  a->SubmitScore(kLevel, 7, [&](bool s) { ok = s; });
  a->DeliverAll();
  EXPECT_TRUE(ok);
  a.reset();
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir / "services"))
    aside += e.path().filename().string().find(".damaged-") != std::string::npos;
  EXPECT_EQ(aside, 1) << "the damaged file is kept";
}

// A read-only services folder, as a user that file modes apply to: the
// boards are shown, reports fail.
TEST_F(DesktopServicesTest, AStoreThatCannotBeWrittenStillAnswers) {
  auto a = Client("a");
  bool ok = false;
  a->SubmitScore(kLevel, 7, [&](bool s) { ok = s; });
  a->DeliverAll();
  a.reset();
  const fs::path services = dir / "services";
  const int failed = test_support::RunUnprivileged(dir / "", [&] {
    fs::permissions(services, fs::perms::owner_read | fs::perms::owner_exec);
    engine::LogCapture log;
    DesktopServicesOptions o;
    o.servicesDir = services.string();
    o.profileDir = (dir / "a").string();
    o.catalogue = GameServicesCatalogue();
    DesktopGamesServices ro(o);
    bool signedIn = false;
    ro.SignIn([&](bool s) { signedIn = s; });
    ro.DeliverAll();
    if (!signedIn) return 1;
    if (!log.Contains("read only")) return 2;
    if (Query(ro, kLevel, ScoreStart::Top, 10).scores.size() != 1) return 3;
    bool reported = true;
    ro.SubmitScore(kLevel, 9, [&](bool s) { reported = s; });
    ro.DeliverAll();
    if (reported) return 4;
    return 0;
  });
  EXPECT_EQ(failed, 0) << "1: no sign-in, 2: not said, 3: no board, 4: a report took";
  fs::permissions(services, fs::perms::owner_all);
}

// Another program holds the store's write lock (here a second connection
// inside BEGIN EXCLUSIVE): every change is queued at once, reads still
// answer, and each change lands when the lock is let go, at the latest when
// the game ends.
TEST_F(DesktopServicesTest, ALockedStoreQueuesChangesAndLosesNone) {
  auto a = Client("a", "Ann");
  const std::string first(GPGSIds::achievement_1);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "services" / "services.db").c_str(), &other), SQLITE_OK);
  auto exec = [&](const char* sql) { return sqlite3_exec(other, sql, nullptr, nullptr, nullptr); };
  ASSERT_EQ(exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  engine::LogCapture log;
  auto b = Client("b", "Ben");  // its visit is recorded: queued
  std::vector<bool> done;
  auto report = [&](bool ok) { done.push_back(ok); };
  b->SubmitScore(kLevel, 9, report);
  b->SubmitScore(kLevel, 5, report);  // lower: the best of the two is kept
  b->IncrementAchievement(first, 1, report);
  b->IncrementEvent("e", 2);
  b->IncrementEvent("e", 3);
  b->DeliverAll();
  EXPECT_EQ(done, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(b->store().waitingChanges(), 4u) << "the visit, the score, the achievement, the event";
  EXPECT_EQ(log.CountLevel(engine::LogLevel::Warning), 1) << "one line says the store is busy";
  EXPECT_TRUE(log.Contains("is busy"));
  EXPECT_EQ(Query(*a, kLevel, ScoreStart::Top, 10).scores.size(), 0u) << "reads answer meanwhile";

  ASSERT_EQ(exec("COMMIT"), SQLITE_OK);
  b->DeliverAll();  // the next frame
  EXPECT_EQ(b->store().waitingChanges(), 0u);
  EXPECT_EQ(Ranks(Query(*a, kLevel, ScoreStart::Top, 10)), (std::vector<std::pair<std::string, int64_t>>{{"9", 1}}));
  EXPECT_EQ(a->store().EventCount(b->LocalPlayerId(), "e"), 5);
  EXPECT_TRUE(a->store().GetAchievement(b->LocalPlayerId(), first)->unlocked);
  EXPECT_EQ(a->store().PlayerNames({b->LocalPlayerId()}).at(0).second, "Ben");

  // Still queued when the game ends: written as it closes.
  ASSERT_EQ(exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  b->SubmitScore(kLevel, 11, nullptr);
  b->DeliverAll();
  EXPECT_EQ(b->store().waitingChanges(), 1u);
  ASSERT_EQ(exec("COMMIT"), SQLITE_OK);
  b.reset();
  EXPECT_EQ(Ranks(Query(*a, kLevel, ScoreStart::Top, 10)), (std::vector<std::pair<std::string, int64_t>>{{"11", 1}}));

  // Steps set, added to, set again, all while busy: they are written in that
  // order (5, 6, then 7), never the second set before the addition (8).
  ASSERT_EQ(exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  ServicesStore& store = a->store();
  const std::string player = a->LocalPlayerId();
  ASSERT_TRUE(store.SetAchievementSteps(player, "steps", 5, 100));
  ASSERT_TRUE(store.AddAchievementSteps(player, "steps", 1, 100));
  ASSERT_TRUE(store.SetAchievementSteps(player, "steps", 7, 100));
  ASSERT_EQ(exec("COMMIT"), SQLITE_OK);
  store.RetryWaiting();
  EXPECT_EQ(store.waitingChanges(), 0u);
  ASSERT_TRUE(store.GetAchievement(player, "steps"));
  EXPECT_EQ(store.GetAchievement(player, "steps")->steps, 7);
  sqlite3_close(other);
}

// services.db must be a regular file in its folder: a link would have SQLite
// keep its journal beside the link's target, and a FIFO would never answer.
TEST_F(DesktopServicesTest, AStoreThatIsNoRegularFileIsRefused) {
  fs::create_directories(dir / "elsewhere");
  { ServicesStore make; ASSERT_TRUE(make.Open((dir / "elsewhere").string())); }
  const fs::path target = dir / "elsewhere" / "services.db";
  const auto targetSize = fs::file_size(target);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Case> cases = {
      {"a link to a store", [&](const fs::path& p) { fs::create_symlink(target, p); }},
      {"a link to nowhere", [&](const fs::path& p) { fs::create_symlink(dir / "elsewhere" / "none.db", p); }},
      {"a FIFO", [&](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / ("s" + std::to_string(n++));
    fs::create_directories(folder);
    c.make(folder / "services.db");
    engine::LogCapture log;
    ServicesStore store;
    EXPECT_FALSE(store.Open(folder.string()));
    EXPECT_TRUE(log.Contains("not a regular file"));
    EXPECT_TRUE(log.Contains((folder / "services.db").string()));
  }
  for (const char* beside : {"services.db-wal", "services.db-journal", "services.db-shm", "none.db", "none.db-wal"})
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / beside)) << beside;
  EXPECT_EQ(fs::file_size(target), targetSize);
}

// Names another program stored are read as the game writes them: one line of
// at most 32 bytes, cut between characters, whatever their size.
TEST_F(DesktopServicesTest, StoredNamesAreReadAsOneShortLine) {
  auto a = Client("a", "Ann");
  const std::string hangul = "가나다라마바사아자차카";  // 11 characters, 33 bytes
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plain", "Plain"},
      {std::string(1 << 20, 'x'), std::string(32, 'x')},
      {"line one\nline two\r\n", "line oneline two"},
      {hangul, hangul.substr(0, 30)},
      {std::string(30, 'a') + "\xF0\x9F\x90\xA0", std::string(30, 'a')},  // a 4-byte fish past the end
      {"\xC0\xAF\xED\xA0\x80" "Bo", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "Bo"},
  };
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "services" / "services.db").c_str(), &other), SQLITE_OK);
  std::vector<std::string> ids;
  for (size_t i = 0; i < cases.size(); ++i) {
    ids.push_back("q" + std::to_string(i));
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "INSERT INTO players VALUES(?1, ?2, 0)", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, ids.back().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, cases[i].first.data(), static_cast<int>(cases[i].first.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  sqlite3_close(other);
  std::vector<PlayerProfile> profiles;
  a->LoadProfiles(ids, [&](const std::vector<PlayerProfile>& p) { profiles = p; });
  a->DeliverAll();
  ASSERT_EQ(profiles.size(), cases.size());
  std::vector<PlayerProfile> friends;
  a->LoadFriends([&](bool, const std::vector<PlayerProfile>& f) { friends = f; });
  a->DeliverAll();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(profiles[i].name, cases[i].second);
    const auto f = std::find_if(friends.begin(), friends.end(), [&](const auto& p) { return p.id == ids[i]; });
    ASSERT_NE(f, friends.end());
    EXPECT_EQ(f->name, cases[i].second);
  }
  // The same rule on the way in: a given name is cut between characters too.
  a->SetPlayerName(hangul);
  EXPECT_EQ(a->LocalPlayerName(), hangul.substr(0, 30));
}

// A damaged store (made by another program, without the column types) holds
// text, a blob and NULL where scores belong: they are left out of the board
// with a warning naming the store, so the order and the ranks agree, and a
// new report replaces them.
TEST_F(DesktopServicesTest, StoredValuesThatAreNoNumbersAreNamedAndLeftOut) {
  const fs::path folder = dir / "services";
  fs::create_directories(folder);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "services.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TABLE scores(board, player, value, PRIMARY KEY(board, player));"
                         "CREATE TABLE achievements(player, id, steps, unlocked, PRIMARY KEY(player, id));"
                         "INSERT INTO scores VALUES('b', 'p1', 2), ('b', 'p2', '43'), ('b', 'p3', NULL),"
                         " ('b', 'p4', x'00ff'), ('b', 'p5', 100), ('b', 'p6', 'lots');"
                         "INSERT INTO achievements VALUES('p1', 'a', 'some', 'yes');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  engine::LogCapture log;
  ServicesStore store;
  ASSERT_TRUE(store.Open(folder.string()));
  // Written once the store has its counts: the text is counted with them too.
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO scores VALUES('b', 'p7', 'zzz')", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  auto top = store.TopPage("b", 0, 10, "p2");
  ASSERT_TRUE(top);
  std::vector<std::pair<std::string, int64_t>> rows;
  for (const auto& r : top->rows) rows.emplace_back(r.playerId, r.rank);
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int64_t>>{{"p5", 1}, {"p1", 2}}));
  EXPECT_FALSE(top->player) << "p2's score is no number";
  EXPECT_EQ(store.PlayerPage("b", 3, "p1")->player->rank, 2);
  EXPECT_TRUE(log.Contains(store.path()));
  EXPECT_TRUE(log.Contains("5 scores of board b are not numbers"));
  auto achievement = store.GetAchievement("p1", "a");
  EXPECT_EQ(achievement->steps, 0);
  EXPECT_FALSE(achievement->unlocked);
  EXPECT_TRUE(log.Contains("achievement a of player p1 holds text"));

  // Reports mend them.
  EXPECT_TRUE(store.SubmitScore("b", "p2", 7));
  EXPECT_TRUE(store.SetAchievementSteps("p1", "a", 3, 10));
  top = store.TopPage("b", 0, 10, "p2");
  ASSERT_TRUE(top->player);
  EXPECT_EQ(top->player->value, 7);
  EXPECT_EQ(top->player->rank, 2);
  EXPECT_EQ(top->rows.size(), 3u);
  EXPECT_EQ(store.GetAchievement("p1", "a")->steps, 3);
}

// The page around a player is the same slice of the board as the top pages
// give, ties and all, wherever the player stands.
TEST_F(DesktopServicesTest, ThePageAroundAPlayerMatchesTheBoardsOrder) {
  ServicesStore store;
  ASSERT_TRUE(store.Open((dir / "services").string()));
  // Thirty players p100 to p129 share the values 0 to 9, three to a value, so nearly every page
  // cuts through a tie.
  for (int i = 0; i < 30; ++i) store.SubmitScore("b", "p" + std::to_string(100 + i), i / 3);  // ties in threes
  auto all = store.TopPage("b", 0, 30, "");
  ASSERT_EQ(all->rows.size(), 30u);
  // Both ends, the places next to them, and the middle of the board.
  for (int at : {0, 1, 14, 28, 29}) {
    const std::string who = all->rows[static_cast<size_t>(at)].playerId;
    SCOPED_TRACE(who);
    auto page = store.PlayerPage("b", 5, who);
    ASSERT_TRUE(page);
    // A page of five has two rows above the player, cut off at the top: position 1 starts at 0,
    // not -1. At the bottom the page is short instead of shifted up: position 29 starts at 27 and
    // has three rows.
    const int64_t first = std::max(0, at - 2);
    EXPECT_EQ(page->offset, first);
    auto slice = store.TopPage("b", first, 5, "");
    ASSERT_EQ(page->rows.size(), slice->rows.size());
    for (size_t i = 0; i < page->rows.size(); ++i) {
      EXPECT_EQ(page->rows[i].playerId, slice->rows[i].playerId);
      EXPECT_EQ(page->rows[i].rank, slice->rows[i].rank);
    }
    EXPECT_EQ(page->player->rank, all->rows[static_cast<size_t>(at)].rank);
    EXPECT_EQ(page->totalRows, 30);
  }
  EXPECT_EQ(all->rows[0].rank, 1);
  EXPECT_EQ(all->rows[3].rank, 4) << "three share rank 1, the next is 4";
}

// Two players at once: two processes report to one board as fast as they
// can, and every best arrives.
TEST_F(DesktopServicesTest, TwoProcessesShareOneStoreWithoutLosingAScore) {
  const std::string services = (dir / "services").string();
  { ServicesStore make; ASSERT_TRUE(make.Open(services)); }
  constexpr int kReports = 300;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ServicesStore store;
      if (!store.Open(services)) _exit(2);
      const std::string me = "p" + std::to_string(p);
      for (int i = 1; i <= kReports; ++i) {
        if (!store.SubmitScore("board", me, i)) _exit(3);
        if (!store.SubmitScore("shared", "both", p * 1000 + i)) _exit(4);
      }
      store.Close();  // as the game ends: what the other writer kept busy is written now
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  ServicesStore store;
  ASSERT_TRUE(store.Open(services));
  auto page = store.TopPage("board", 0, 10, "");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows.size(), 2u);
  EXPECT_EQ(page->rows[0].value, kReports);
  EXPECT_EQ(page->rows[1].value, kReports);
  EXPECT_EQ(page->rows[1].rank, 1);
  auto shared = store.TopPage("shared", 0, 10, "");
  EXPECT_EQ(shared->rows.at(0).value, 1000 + kReports) << "the best of both writers";
}

// ---- saved games ----

std::vector<uint8_t> Blob(int n) {
  // Byte i is i * 7 modulo 256, which repeats only after 256 bytes, so shifted content shows. A
  // shorter blob is a prefix of a longer one, so versions are told apart by their length.
  std::vector<uint8_t> b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
  return b;
}

// Starts as a failure, so a callback that never ran cannot pass for success.
struct Opened {
  RequestStatus status = RequestStatus::InternalError;
  SavedGameMeta meta;
};

Opened Open(DesktopGamesServices& c, const std::string& name) {
  Opened o;
  c.OpenSavedGame(name, [&](RequestStatus s, const SavedGameMeta& m) { o = {s, m}; });
  c.DeliverAll();
  return o;
}

std::pair<RequestStatus, std::vector<uint8_t>> Read(DesktopGamesServices& c, const SavedGameMeta& m) {
  std::pair<RequestStatus, std::vector<uint8_t>> out;
  c.ReadSavedGame(m, [&](RequestStatus s, const std::vector<uint8_t>& b) { out = {s, b}; });
  c.DeliverAll();
  return out;
}

RequestStatus Commit(DesktopGamesServices& c, const SavedGameMeta& m, const std::vector<uint8_t>& bytes,
                     int64_t playedMs) {
  RequestStatus out = RequestStatus::InternalError;
  // The line break in the description checks that the file format carries it through unharmed. The
  // metadata handed back is ignored; tests open the game again to see what was really stored.
  c.CommitSavedGame(m, bytes, playedMs, "desc\nline", [&](RequestStatus s, const SavedGameMeta&) { out = s; });
  c.DeliverAll();
  return out;
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& b) {
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

constexpr int64_t kMinute = 60000;

// The files of a saved game in a folder, by name.
std::vector<std::string> FilesOf(const fs::path& folder, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string f = e.path().filename().string();
    if (f.starts_with(name + ".") && f.ends_with(".rsave")) out.push_back(f);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Two profiles share one cloud folder. Ann saves 1 crab at 40 minutes; Ben
// opens that, plays on and saves 3 crabs at 35 minutes (a machine with less
// play time behind it). His save was based on the newest, so it replaces it:
// both see Ben's record from then on, though Ann's had played longer.
TEST_F(DesktopServicesTest, ASaveBasedOnTheNewestReplacesItWhateverItsPlayTime) {
  const std::string cloud = (dir / "cloud").string();
  auto a = Client("a", "Ann", cloud);
  auto b = Client("b", "Ben", cloud);
  const auto oneCrab = Blob(1), threeCrabs = Blob(3);

  Opened fresh = Open(*a, "SAVED_GAMES");
  ASSERT_EQ(fresh.status, RequestStatus::Success);
  EXPECT_EQ(fresh.meta.totalTimePlayedMs, 0);
  EXPECT_TRUE(Read(*a, fresh.meta).second.empty()) << "nothing saved yet";
  ASSERT_EQ(Commit(*a, fresh.meta, oneCrab, 40 * kMinute), RequestStatus::Success);

  Opened fromB = Open(*b, "SAVED_GAMES");
  ASSERT_EQ(fromB.status, RequestStatus::Success);
  EXPECT_EQ(fromB.meta.totalTimePlayedMs, 40 * kMinute);
  EXPECT_EQ(fromB.meta.description, "desc\nline");
  EXPECT_EQ(Read(*b, fromB.meta).second, oneCrab) << "Ann's save reaches Ben";
  ASSERT_EQ(Commit(*b, fromB.meta, threeCrabs, 35 * kMinute), RequestStatus::Success);

  Opened reopened = Open(*b, "SAVED_GAMES");
  EXPECT_EQ(reopened.meta.totalTimePlayedMs, 35 * kMinute);
  EXPECT_EQ(Read(*b, reopened.meta).second, threeCrabs) << "Ben gets back what he was told was saved";
  EXPECT_EQ(Read(*a, Open(*a, "SAVED_GAMES").meta).second, threeCrabs) << "and Ann gets it too";
  EXPECT_EQ(FilesOf(cloud, "SAVED_GAMES").size(), 1u) << "the replaced version's file is gone";

  // Ben saves again on his own open: again a replacement, not a rival.
  ASSERT_EQ(Commit(*b, reopened.meta, Blob(4), 36 * kMinute), RequestStatus::Success);
  ASSERT_EQ(Commit(*b, reopened.meta, Blob(5), 37 * kMinute), RequestStatus::Success);
  EXPECT_EQ(FilesOf(cloud, "SAVED_GAMES").size(), 1u);
  EXPECT_EQ(a->ListSavedGames().size(), 1u);
  a->DeleteSavedGame(reopened.meta);
  EXPECT_TRUE(a->ListSavedGames().empty());
  EXPECT_EQ(Open(*a, "../x").status, RequestStatus::BadInput);
}

// A replaced version that a sync tool brings back (it had not yet seen the
// removal) stays replaced: the newer one's header names it.
TEST_F(DesktopServicesTest, AReplacedVersionBroughtBackStaysReplaced) {
  const fs::path cloud = dir / "cloud";
  auto a = Client("a", "Ann", cloud.string());
  ASSERT_EQ(Commit(*a, Open(*a, "SAVED_GAMES").meta, Blob(1), 40 * kMinute), RequestStatus::Success);
  const auto files = FilesOf(cloud, "SAVED_GAMES");
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(cloud / files[0], std::ios::binary);
  const std::vector<uint8_t> older(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(Commit(*a, Open(*a, "SAVED_GAMES").meta, Blob(2), 10 * kMinute), RequestStatus::Success);
  ASSERT_FALSE(fs::exists(cloud / files[0]));
  WriteBytes(cloud / files[0], older);
  Opened o = Open(*a, "SAVED_GAMES");
  EXPECT_EQ(o.meta.totalTimePlayedMs, 10 * kMinute) << "not the longer one it replaced";
  EXPECT_EQ(Read(*a, o.meta).second, Blob(2));
}

// Ann and Ben open the same version, then both save: a real conflict. Both
// versions stay, the next open gives the longest play time whoever saved
// last, and a save based on that open (which saw both) leaves one again.
TEST_F(DesktopServicesTest, TwoSavesBasedOnOneVersionBothStayAndTheLongestPlayWins) {
  struct Case {
    int64_t ann, ben;
    const char* winner;
  } cases[] = {{40, 35, "ann"}, {35, 40, "ben"}, {40, 40, "ben"}};  // equal: the later one
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("won by ") + c.winner);
    const fs::path cloud = dir / ("cloud_" + std::to_string(c.ann) + "_" + std::to_string(c.ben));
    auto a = Client("a", "Ann", cloud.string());
    auto b = Client("b", "Ben", cloud.string());
    ASSERT_EQ(Commit(*a, Open(*a, "SAVED_GAMES").meta, Blob(9), kMinute), RequestStatus::Success);
    Opened fromA = Open(*a, "SAVED_GAMES");
    Opened fromB = Open(*b, "SAVED_GAMES");
    ASSERT_EQ(Commit(*a, fromA.meta, Blob(1), c.ann * kMinute), RequestStatus::Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // a later modified time for Ben's
    ASSERT_EQ(Commit(*b, fromB.meta, Blob(3), c.ben * kMinute), RequestStatus::Success);
    EXPECT_EQ(FilesOf(cloud, "SAVED_GAMES").size(), 2u) << "neither overwrote the other";
    EXPECT_EQ(SavedGamesFolder(cloud.string()).Open("SAVED_GAMES", false).heads.size(), 2u);

    const auto winner = std::string(c.winner) == "ann" ? Blob(1) : Blob(3);
    for (auto* client : {a.get(), b.get()}) {
      Opened o = Open(*client, "SAVED_GAMES");
      EXPECT_EQ(o.meta.totalTimePlayedMs, std::max(c.ann, c.ben) * kMinute);
      EXPECT_EQ(Read(*client, o.meta).second, winner);
    }
    // Based on an open that saw both, a save with little play resolves them.
    ASSERT_EQ(Commit(*a, Open(*a, "SAVED_GAMES").meta, Blob(7), 2 * kMinute), RequestStatus::Success);
    EXPECT_EQ(FilesOf(cloud, "SAVED_GAMES").size(), 1u);
    EXPECT_EQ(Read(*b, Open(*b, "SAVED_GAMES").meta).second, Blob(7));
  }
}

// Three versions, X, Y based on X with less play, and Z a rival: the heads
// are Y and Z, and Z wins with its own bytes, in whatever order the files are
// read (only the leading candidate's bytes are kept while reading).
TEST_F(DesktopServicesTest, TheWinnersBytesAreReadWhateverTheOrderOfTheFiles) {
  struct Version {
    const char* id;
    int64_t played;
    std::vector<std::string> basedOn;
  } versions[] = {{"x", 50, {}}, {"y", 10, {"x"}}, {"z", 30, {}}};
  std::vector<int> order = {0, 1, 2};
  do {
    const fs::path folder = dir / ("order" + std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    fs::create_directories(folder);
    for (int slot = 0; slot < 3; ++slot) {
      const Version& v = versions[order[static_cast<size_t>(slot)]];
      SavedGameFile f{"", "S", "d", v.played, 1, Blob(static_cast<int>(v.played)), v.id, v.basedOn};
      // The file names set the order of reading; the versions are in the headers.
      WriteBytes(folder / ("S." + std::string(1, static_cast<char>('a' + slot)) + ".rsave"), SavedGamesFolder::Encode(f));
    }
    SCOPED_TRACE(folder.filename().string());
    SavedGamesFolder::Opened o = SavedGamesFolder(folder.string()).Open("S", true);
    ASSERT_TRUE(o.best);
    EXPECT_EQ(o.best->version, "z");
    EXPECT_EQ(o.best->bytes, Blob(30));
    EXPECT_EQ(o.heads, (std::vector<std::string>{"z", "y"}));
    EXPECT_EQ(o.versions.size(), 3u);
  } while (std::next_permutation(order.begin(), order.end()));
}

// The winner's bytes are read again at the end of an open (they went when a
// longer-played rival led); if another process's commit replaced it in the
// meantime, the open starts over and gives that commit, with no warning and
// nothing counted as damaged.
TEST_F(DesktopServicesTest, AWinnerReplacedWhileOpeningGivesTheVersionThatReplacedIt) {
  const fs::path folder = dir / "race";
  fs::create_directories(folder);
  auto put = [&](const std::string& file, const char* id, int64_t played, std::vector<std::string> basedOn) {
    SavedGameFile f{"", "S", "d", played, 1, Blob(static_cast<int>(played)), id, std::move(basedOn)};
    WriteBytes(folder / file, SavedGamesFolder::Encode(f));
  };
  // Read in this order: x leads, z loses to it (its bytes dropped), y replaces x: z wins, bytes not in hand.
  put("S.a.rsave", "x", 50, {});
  put("S.b.rsave", "z", 30, {});
  put("S.c.rsave", "y", 10, {"x"});
  SavedGamesFolder::OpenJob job(SavedGamesFolder(folder.string()), "S", true);
  for (int file = 0; file < 3; ++file) {
    uint64_t budget = 1;  // a version a step
    ASSERT_FALSE(job.Step(budget));
  }
  put("S.d.rsave", "w", 20, {"x", "y", "z"});
  fs::remove(folder / "S.b.rsave");
  engine::LogCapture log;
  uint64_t budget = SavedGamesFolder::kMostBytes;
  for (int step = 0; step < 20 && !job.Step(budget); ++step) budget = SavedGamesFolder::kMostBytes;
  SavedGamesFolder::Opened& o = job.result();
  ASSERT_TRUE(o.best);
  EXPECT_EQ(o.best->version, "w");
  EXPECT_EQ(o.best->bytes, Blob(20));
  EXPECT_EQ(o.heads, std::vector<std::string>{"w"});
  EXPECT_EQ(o.damaged, 0);
  EXPECT_FALSE(log.Contains("S.b.rsave")) << "a version replaced is no fault to report";
}

// A folder older builds wrote: one file per writer, rewritten in place, no
// versions. It opens as before (the longest play time of them); a save based
// on that replaces them all, save one that an older build wrote over since.
TEST_F(DesktopServicesTest, AnOlderBuildsFolderOpensAndItsFilesAreReplaced) {
  const fs::path cloud = dir / "cloud";
  fs::create_directories(cloud);
  auto oldFile = [&](const std::string& writer, int64_t played, int64_t modified, const std::string& body) {
    const std::string text = "REEFPOP-SAVE 1\nname=SAVED_GAMES\ndescription=Saved game at then\nplayed_ms=" +
                             std::to_string(played) + "\nmodified_ms=" + std::to_string(modified) +
                             "\nsize=" + std::to_string(body.size()) + "\n\n" + body;
    WriteBytes(cloud / ("SAVED_GAMES." + writer + ".rsave"), std::vector<uint8_t>(text.begin(), text.end()));
  };
  oldFile("pAnn", 40 * kMinute, 1000, "ann");
  oldFile("pBen", 35 * kMinute, 2000, "ben");
  oldFile("pCat", 20 * kMinute, 3000, "cat");
  auto a = Client("a", "Ann", cloud.string());
  Opened o = Open(*a, "SAVED_GAMES");
  ASSERT_EQ(o.status, RequestStatus::Success);
  EXPECT_EQ(o.meta.totalTimePlayedMs, 40 * kMinute);
  const auto ann = Read(*a, o.meta).second;
  EXPECT_EQ(std::string(ann.begin(), ann.end()), "ann");

  // Meanwhile an older build on Cat's machine saves over its file.
  oldFile("pCat", 20 * kMinute + 1, 4000, "cat again");
  ASSERT_EQ(Commit(*a, o.meta, Blob(5), 41 * kMinute), RequestStatus::Success);
  const auto left = FilesOf(cloud, "SAVED_GAMES");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(std::count(left.begin(), left.end(), "SAVED_GAMES.pCat.rsave"), 1) << "its new save is no replaced one";
  // It rivals the new one, by play time as ever.
  const auto heads = SavedGamesFolder(cloud.string()).Open("SAVED_GAMES", false).heads;
  EXPECT_EQ(heads.size(), 2u);
  EXPECT_EQ(Read(*a, Open(*a, "SAVED_GAMES").meta).second, Blob(5));
}

TEST_F(DesktopServicesTest, SavesOfTheirOwnFolderPerPlayerByDefault) {
  auto a = Client("a");
  auto b = Client("b");
  ASSERT_EQ(Commit(*a, Open(*a, "SAVED_GAMES").meta, Blob(5), 1000), RequestStatus::Success);
  EXPECT_TRUE(Read(*b, Open(*b, "SAVED_GAMES").meta).second.empty()) << "another player, another folder";
  EXPECT_EQ(fs::path(a->savedGamesDir()).parent_path(), dir / "services" / "saves");
}

// Each broken version sits beside a good one and claims more play; the good
// one is chosen, and the broken one is renamed aside, named in the log.
TEST_F(DesktopServicesTest, BrokenVersionsAreSetAsideAndNeverChosen) {
  auto a = Client("a");
  const fs::path folder = a->savedGamesDir();
  fs::create_directories(folder);
  const auto good = SavedGamesFolder::Encode({"", "SAVED_GAMES", "ok", 10, 1, Blob(40)});
  const auto longer = SavedGamesFolder::Encode({"", "SAVED_GAMES", "longer", 999999, 2, Blob(40)});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } broken[] = {
      {"cut short", std::vector<uint8_t>(longer.begin(), longer.end() - 5)},
      {"longer than its header", [&] { auto b = longer; b.push_back(0); return b; }()},
      {"a byte of the body changed", [&] { auto b = longer; b[b.size() - 3] ^= 0x40; return b; }()},
      {"a digest that is not one", [&] {
         std::string t(longer.begin(), longer.end());
         t.replace(t.find("digest=") + 7, 16, "zz00000000000000");
         return std::vector<uint8_t>(t.begin(), t.end());
       }()},
      {"foreign", std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0}},
      {"empty", {}},
      {"no end of header", std::vector<uint8_t>(longer.begin(), longer.begin() + 30)},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    WriteBytes(folder / "SAVED_GAMES.x.rsave", c.bytes);
    WriteBytes(folder / "SAVED_GAMES.y.rsave", good);
    engine::LogCapture log;
    Opened o = Open(*a, "SAVED_GAMES");
    ASSERT_EQ(o.status, RequestStatus::Success);
    EXPECT_EQ(o.meta.totalTimePlayedMs, 10) << "the whole one, though it played less";
    EXPECT_EQ(Read(*a, o.meta).second, Blob(40));
    EXPECT_TRUE(log.Contains((folder / "SAVED_GAMES.x.rsave").string())) << "named in the log";
    EXPECT_FALSE(fs::exists(folder / "SAVED_GAMES.x.rsave"));
    ASSERT_TRUE(fs::exists(folder / "SAVED_GAMES.x.rsave.damaged")) << "kept aside";
    std::ifstream in(folder / "SAVED_GAMES.x.rsave.damaged", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), c.bytes) << "untouched";
  }
}

// The only version does not read: that open fails, and the next one starts
// afresh, so saving works again without anyone deleting the file.
TEST_F(DesktopServicesTest, AnUnreadableOnlyVersionDoesNotBlockSaving) {
  auto a = Client("a");
  const fs::path folder = a->savedGamesDir();
  fs::create_directories(folder);
  auto damaged = SavedGamesFolder::Encode({"", "SAVED_GAMES", "d", 50, 1, Blob(20)});
  damaged.back() ^= 1;
  const fs::path own = folder / ("SAVED_GAMES." + a->LocalPlayerId() + ".rsave");
  WriteBytes(own, damaged);
  WriteBytes(own.string() + ".damaged", {1, 2, 3});  // an earlier one already set aside
  EXPECT_EQ(Open(*a, "SAVED_GAMES").status, RequestStatus::InternalError) << "this open says so";
  Opened again = Open(*a, "SAVED_GAMES");
  ASSERT_EQ(again.status, RequestStatus::Success);
  ASSERT_EQ(Commit(*a, again.meta, Blob(9), 1000), RequestStatus::Success);
  EXPECT_EQ(Read(*a, Open(*a, "SAVED_GAMES").meta).second, Blob(9));
  EXPECT_TRUE(fs::exists(own.string() + ".damaged-2")) << "the second one aside does not replace the first";
  EXPECT_EQ(fs::file_size(own.string() + ".damaged"), 3u);
}

// A reader checks the magic, the header and the size it states against the
// file's before it reads a body: files that fail cost a header's bytes at
// most, whatever their size, and one that is not a regular file is not opened.
TEST_F(DesktopServicesTest, AVersionIsJudgedByItsHeadBeforeItsBodyIsRead) {
  const fs::path folder = dir / "heads";
  fs::create_directories(folder);
  const auto good = SavedGamesFolder::Encode({"", "S", "d", 1, 1, Blob(10)});
  auto sparse = [&](const std::string& name, const std::vector<uint8_t>& head, uintmax_t size) {
    WriteBytes(folder / name, head);
    fs::resize_file(folder / name, size);
    return (folder / name).string();
  };
  const uint64_t cap = SavedGamesFolder::kMostBytes;
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    const char* why;
  } cases[] = {
      {"foreign, as large as a save may be", sparse("foreign", {'P', 'K', 3, 4}, cap), "not a saved game"},
      {"a header that says 10 bytes", sparse("long", good, cap), "where its header says 10"},
      {"over the cap", sparse("huge", good, cap + 1), "too large"},
      {"a FIFO", (folder / "fifo").string(), "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SavedGameReader reader(c.path, true);
    uint64_t budget = cap;
    ASSERT_TRUE(reader.Step(budget)) << "done in one step";
    EXPECT_FALSE(reader.result());
    EXPECT_TRUE(reader.damaged());
    EXPECT_NE(reader.why().find(c.why), std::string::npos) << reader.why();
    EXPECT_LE(cap - budget, SavedGamesFolder::kMostHeader) << "no more than a header was read";
  }
}

// Opening spreads a large version over frames within the frame's budget; a
// small one answers a frame later, as before.
TEST_F(DesktopServicesTest, OpeningALargeSaveTakesFramesNotOneLongFrame) {
  auto a = Client("a");
  const fs::path folder = a->savedGamesDir();
  fs::create_directories(folder);
  const uint64_t per = GamesServices::kJobBytesPerFrame;
  const auto big = Blob(static_cast<int>(3 * per + 100));
  WriteBytes(folder / "SAVED_GAMES.x.rsave", SavedGamesFolder::Encode({"", "SAVED_GAMES", "big", 7, 1, big}));
  for (int i = 0; i < 20; ++i) {
    std::vector<uint8_t> junk(4096, 'j');
    WriteBytes(folder / ("SAVED_GAMES.junk" + std::to_string(i) + ".rsave"), junk);
  }
  int frames = 0;
  std::optional<std::vector<uint8_t>> read;
  a->ReadSavedGame(SavedGameMeta{"SAVED_GAMES", "", 0, 0, true},
                   [&](RequestStatus s, const std::vector<uint8_t>& b) {
                     EXPECT_EQ(s, RequestStatus::Success);
                     read = b;
                   });
  while (!read && frames < 50) {
    ++engine::Time::frameCount;
    a->DeliverDue();
    ++frames;
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, big);
  EXPECT_GE(frames, 4) << "three budgets of bytes and more";
  EXPECT_LE(frames, 6);

  Opened fresh = Open(*a, "OTHER");
  bool answered = false;
  a->OpenSavedGame("OTHER", [&](RequestStatus, const SavedGameMeta&) { answered = true; });
  a->DeliverDue();
  EXPECT_FALSE(answered) << "never inside the frame of the call";
  ++engine::Time::frameCount;
  a->DeliverDue();
  EXPECT_TRUE(answered) << "a small open answers the next frame";
  EXPECT_EQ(fresh.status, RequestStatus::Success);
}

// A writer killed mid-save leaves its part file; the next open removes those
// of writers that are gone, once they are old enough not to be another
// machine's copied in by a sync tool.
TEST_F(DesktopServicesTest, PartFilesOfDeadWritersAreClearedOnOpen) {
  auto a = Client("a");
  const fs::path folder = a->savedGamesDir();
  fs::create_directories(folder);
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  struct Case {
    std::string file;
    bool old;
    bool cleared;
  } cases[] = {
      {"SAVED_GAMES.p1.rsave.part-" + std::to_string(dead), true, true},
      {"SAVED_GAMES.p2.rsave.part-" + std::to_string(getpid()), true, false},  // alive: still writing
      {"SAVED_GAMES.p3.rsave.part-" + std::to_string(dead) + "x", true, false},
      {"SAVED_GAMES.p4.rsave.part-" + std::to_string(dead), false, false},  // young
      {"notes.txt.part-" + std::to_string(dead), true, false},              // not a save's
  };
  for (const auto& c : cases) {
    WriteBytes(folder / c.file, {1});
    if (c.old) fs::last_write_time(folder / c.file, old);
  }
  EXPECT_EQ(Open(*a, "SAVED_GAMES").status, RequestStatus::Success);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.file), !c.cleared) << c.file;
}

// The process is killed at random moments of saving, again and again; the
// folder always holds a whole save, old or new.
TEST_F(DesktopServicesTest, AKilledSaveNeverLeavesATornOne) {
  SavedGamesFolder folder((dir / "saves").string());
  SavedGameFile first{"", "SAVED_GAMES", "first", 1, 1, Blob(1000)};
  ASSERT_FALSE(folder.Write(first, "writer"));
  std::string base = first.version;
  std::vector<std::string> replaced = {base};  // what the open before a round saw
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> wait(0, 3000);
  int64_t lastSeen = 1;
  for (int round = 0; round < 40; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int64_t i = 2;; ++i) {
        // Sizes change from save to save, so a torn file shows as a wrong length.
        SavedGameFile next{"", "SAVED_GAMES", "n", lastSeen + i, i, Blob(static_cast<int>(1000 + (i % 7) * 3000))};
        next.basedOn = i == 2 ? replaced : std::vector<std::string>{base};
        if (folder.Write(next, "writer")) _exit(3);
        base = next.version;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(wait(gen)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;
    SavedGamesFolder::Opened o = folder.Open("SAVED_GAMES", true);
    ASSERT_EQ(o.damaged, 0) << "round " << round;
    ASSERT_TRUE(o.best);
    EXPECT_GE(o.best->playedMs, lastSeen) << "never older than a save seen before";
    EXPECT_EQ(o.heads.size(), 1u) << "a kill between the new file and the old one's removal leaves no rival";
    lastSeen = o.best->playedMs;
    base = o.best->version;
    replaced = o.versions;
  }
}

// ---- the whole flow: MyGoogle and DataManager over the desktop client ----

TEST_F(DesktopServicesTest, ProgressSavedOnOneProfileLoadsIntoAnother) {
  engine::Runtime::Reset();
  Device::SetCurrent(std::make_unique<FakeDevice>());
  auto* toasts = &static_cast<FakeDevice&>(Device::Current()).toasts;
  const std::string cloud = (dir / "cloud").string();
  ASSERT_TRUE(engine::PlayerPrefs::Open((dir / "a").string()));
  DataManager::ResetToStart();
  DataManager& dm = DataManager::Instance();
  dm.LoadPref();
  GamesServices::SetCurrent(Client("a", "Ann", cloud));
  DataManager::miUserLevel = 23;
  DataManager::miFish = 70;
  dm.totalPlayTimeMinutes = 45;
  dm.listUsed[5].second = 1;
  MyGoogle& google = MyGoogle::Instance();
  google.ConfirmSave();
  for (int i = 0; i < 3; ++i) GamesServices::Current().DeliverAll();
  EXPECT_EQ(toasts->back(), "성공적으로 저장되었습니다.\n기록이 반영되는데 약간의 시간이 걸립니다.");
  engine::PlayerPrefs::Close();

  // Ben's profile, with less progress, opens the same folder.
  engine::Runtime::Reset();
  ASSERT_TRUE(engine::PlayerPrefs::Open((dir / "b").string()));
  DataManager::ResetToStart();
  dm.LoadPref();
  GamesServices::SetCurrent(Client("b", "Ben", cloud));
  struct Screen : engine::Behaviour, MessageTarget {
    int loads = 0;
    bool SendMessage(const std::string& m) override { return m == "OnLoaded" && ++loads; }
  };
  auto& screen = engine::SceneManager::GetActiveScene().CreateObject("Load").AddComponent<Screen>();
  MyGoogle::Instance().OpenSavedGame(&screen, "OnLoaded");
  for (int i = 0; i < 3; ++i) GamesServices::Current().DeliverAll();
  ASSERT_EQ(screen.loads, 1);
  EXPECT_EQ(MyGoogle::Instance().strPlayTime, "0시간 45분");
  auto server = DataManager::ProgressOf(*dm.pData);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->level, 23);
  EXPECT_EQ(DataManager::miUserLevel, 0) << "not before the player chooses";
  dm.ReplaceDataBySavedGames();
  EXPECT_EQ(DataManager::miUserLevel, 23);
  EXPECT_EQ(DataManager::miFish, 70);
  EXPECT_EQ(dm.listUsed[5].second, 1);

  engine::Runtime::Reset();
  engine::PlayerPrefs::Close();
  engine::ProcessState::ResetAll();
}

}  // namespace

namespace {

// Replays the saved-game fuzzer's corpus through its checks, so a regression
// shows in an ordinary test run.
TEST(SavedGameCorpusTest, FilesEitherFailWithAReasonOrWriteBackTheSame) {
  const auto files = test_support::ReadCorpus(fs::path(REEFPOP_FUZZ_CORPUS) / "saved_game");
  ASSERT_FALSE(files.empty());
  int accepted = 0;
  for (const auto& [file, text] : files) {
    const std::vector<uint8_t> data(text.begin(), text.end());
    EXPECT_EQ(saved_game_checks::CheckSavedGame(data), "") << file;
    std::string why;
    const auto game = SavedGamesFolder::Decode(data, &why);
    std::string fromFile;
    bool damaged = false;
    const auto read = SavedGamesFolder::ReadFile(file.string(), true, &fromFile, &damaged);
    EXPECT_EQ(game.has_value(), read.has_value()) << file << ": the file reader and the memory one agree";
    if (!game) {
      EXPECT_TRUE(damaged) << file;
      continue;
    }
    ++accepted;
    if (read) {
      EXPECT_EQ(read->bytes, game->bytes) << file;
    }
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
