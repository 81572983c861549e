// Stored settings: persistence, all-or-nothing saves under SIGKILL, damaged
// stores moved aside, and folders that cannot be used.
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "engine/log.h"
#include "engine/prefs.h"
#include "tests/support/unprivileged.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Each test works in its own new folder, while PlayerPrefs holds the open store as static state
// shared by the whole process. A test therefore runs in cycles of Open, reads and writes, Save and
// Close, and what a later Open reads back shows what really reached the file. Other states of the
// store are made behind its back between Close and Open, through raw SQLite calls, file streams or
// links. Cases that need a process limit or a sudden death run in a child, which opens the store
// itself.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so the template has to be a writable array, not a pointer
    // to a literal.
    char tmpl[] = "/tmp/reefpop-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Debug::SetEcho(false);
  }
  void TearDown() override {
    // Several tests end with the store still open. Closing it first keeps its state out of the
    // next test and lets go of the files before the folder is removed.
    PlayerPrefs::Close();
    fs::remove_all(dir_);
    Debug::SetEcho(true);
  }
  std::string db() const { return dir_ + "/prefs.db"; }
  // Lists the stores moved aside directly in dir_, without looking into subfolders. The -wal and
  // -shm companions are left out so that one moved store counts once; rfind with position 0 is a
  // test for the prefix.
  std::vector<fs::path> Damaged() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().rfind("prefs.db.damaged-", 0) == 0 &&
          e.path().filename().string().find("-wal") == std::string::npos &&
          e.path().filename().string().find("-shm") == std::string::npos)
        out.push_back(e.path());
    return out;
  }
  std::string dir_;
};

// Reads the bytes unchanged, for comparing a file before and after; a file that cannot be opened
// gives an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PrefsTest, ValuesSurviveCloseAndOpen) {
  ASSERT_TRUE(PlayerPrefs::Open(dir_ + "/nested/profile"));  // folders are created
  EXPECT_EQ(PlayerPrefs::path(), dir_ + "/nested/profile/prefs.db");
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", 7), 7);
  // The quote in this key would end a string literal if keys were pasted into SQL text; reading
  // the key back later shows it was stored as plain data.
  const std::string odd = "x'); DROP TABLE prefs;--";
  PlayerPrefs::SetInt("miUserLevel", 41);
  PlayerPrefs::SetInt("mbEffect", 0);
  // Written as a subtraction because 2147483648 does not fit an int; the result is the smallest
  // int.
  PlayerPrefs::SetInt(odd, -2147483647 - 1);
  PlayerPrefs::SetInt("gone", 5);
  // Set and deleted before any Save, so the key must neither show in memory now nor turn up in the
  // file after the reopen.
  PlayerPrefs::DeleteKey("gone");
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("unsaved", 1);  // never saved: lost on close
  PlayerPrefs::Close();
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel")) << "closed: nothing in memory";

  ASSERT_TRUE(PlayerPrefs::Open(dir_ + "/nested/profile"));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel"), 41);
  EXPECT_TRUE(PlayerPrefs::HasKey("mbEffect"));
  // The default 1 differs from the stored 0, so a stored zero cannot pass for a missing key.
  EXPECT_EQ(PlayerPrefs::GetInt("mbEffect", 1), 0);
  EXPECT_EQ(PlayerPrefs::GetInt(odd), -2147483647 - 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
  EXPECT_FALSE(PlayerPrefs::HasKey("unsaved"));

  // A key deleted after it was saved stays deleted in the next session.
  PlayerPrefs::DeleteKey("mbEffect");
  // Deleting a key that was never stored must not make the Save below fail.
  PlayerPrefs::DeleteKey("never-there");
  EXPECT_FALSE(PlayerPrefs::HasKey("mbEffect"));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(dir_ + "/nested/profile"));
  EXPECT_FALSE(PlayerPrefs::HasKey("mbEffect")) << "a deleted key came back";
  EXPECT_EQ(PlayerPrefs::GetInt("mbEffect", 1), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel"), 41) << "the others stay";

  // DeleteAll and a later SetInt go into the same Save. The deletion has to take effect before the
  // new value, or "after" would be lost too.
  PlayerPrefs::DeleteAll();
  PlayerPrefs::SetInt("after", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(dir_ + "/nested/profile"));
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel"));
  EXPECT_EQ(PlayerPrefs::GetInt("after"), 3);
  PlayerPrefs::Close();

  // The file is a WAL-mode SQLite database with the expected table.
  sqlite3* raw = nullptr;
  // path() is asked after Close, so it must still name the last store.
  ASSERT_EQ(sqlite3_open(PlayerPrefs::path().c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // WAL mode is recorded in the database file itself, so this separate connection sees it. The
  // text belongs to the statement and has to be compared before the finalize.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
  sqlite3_finalize(st);
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT value FROM prefs WHERE key = 'after'", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 3);
  // Each statement is finalized before the connection closes; sqlite3_close refuses with
  // SQLITE_BUSY while one is left.
  sqlite3_finalize(st);
  sqlite3_close(raw);
}

// Shared keys live in the profile's own store while the rest live in the
// store Open opened (a map pack's): each is read from, and saved to, its own
// store only, and Close ends the sharing.
TEST_F(PrefsTest, SharedKeysLiveInTheProfilesOwnStore) {
  // The pack's folder lies inside the profile's, yet each folder has its own prefs.db.
  const std::string profile = dir_ + "/profile", pack = dir_ + "/profile/packs/p";
  ASSERT_TRUE(PlayerPrefs::Open(profile));
  PlayerPrefs::SetInt("mbMusic", 0);
  PlayerPrefs::SetInt("miUserLevel", 40);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();

  ASSERT_TRUE(PlayerPrefs::Open(pack));
  // Sharing is set up after Open and covers just the listed keys. mbHighContrast is not in the
  // profile yet, so this also covers a shared key that is first written from inside the pack.
  ASSERT_TRUE(PlayerPrefs::ShareKeys(profile, {"mbMusic", "mbHighContrast"}));
  EXPECT_EQ(PlayerPrefs::GetInt("mbMusic", 1), 0) << "the player's own choice, read in the pack";
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel")) << "the profile's progress stays out of the pack";
  PlayerPrefs::SetInt("mbHighContrast", 1);
  PlayerPrefs::SetInt("miUserLevel", 3);
  // One Save writes to both stores: mbHighContrast = 1 goes to the profile, and miUserLevel = 3
  // goes to the pack without touching the profile's 40.
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();

  ASSERT_TRUE(PlayerPrefs::Open(profile));
  EXPECT_EQ(PlayerPrefs::GetInt("mbHighContrast", -1), 1) << "switched in the pack, kept in the profile";
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", -1), 40);
  PlayerPrefs::Close();
  // Opened without ShareKeys this time, so the pack's own store alone answers.
  ASSERT_TRUE(PlayerPrefs::Open(pack));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", -1), 3);
  EXPECT_FALSE(PlayerPrefs::HasKey("mbHighContrast")) << "not in the pack's store";
  EXPECT_FALSE(PlayerPrefs::HasKey("mbMusic")) << "no sharing after Close";
}

// Deleting everything inside a pack deletes the pack's progress and the
// shared settings, never the rest of the profile's own store.
TEST_F(PrefsTest, DeleteAllInAPackKeepsTheProfilesProgress) {
  const std::string profile = dir_ + "/profile", pack = dir_ + "/profile/packs/p";
  ASSERT_TRUE(PlayerPrefs::Open(profile));
  PlayerPrefs::SetInt("mbMusic", 0);
  PlayerPrefs::SetInt("miUserLevel", 40);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();

  ASSERT_TRUE(PlayerPrefs::Open(pack));
  ASSERT_TRUE(PlayerPrefs::ShareKeys(profile, {"mbMusic"}));
  PlayerPrefs::SetInt("miUserLevel", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  // The pack's 3 is already on disk here. The deletion must show at once in memory, before the
  // next Save carries it to both stores.
  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("mbMusic"));
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel"));
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();

  ASSERT_TRUE(PlayerPrefs::Open(profile));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", -1), 40) << "the game's own progress stays";
  EXPECT_FALSE(PlayerPrefs::HasKey("mbMusic")) << "the shared setting went with the pack's";
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(pack));
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel"));
}

// Every generation writes the same number to all 60 keys, so a save that was only partly stored
// shows up as two keys that differ. A child saves without pause, the parent kills it after a
// random delay and then checks the store, 60 times over on the same file.
TEST_F(PrefsTest, SaveKilledAtAnyMomentLeavesTheOldOrTheNewSet) {
  constexpr int kKeys = 60;
  constexpr int kRuns = 60;
  auto key = [](int i) { return "key" + std::to_string(i); };
  // The fixed seed repeats the same delays on every run of the test; where a kill lands in a save
  // still depends on the machine.
  std::mt19937 rng(1234);
  std::set<int> seen;
  int last = 0;
  for (int run = 0; run < kRuns; ++run) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The parent has no store open at this point, because a SQLite connection must not be carried
    // across a fork.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves generation after generation until killed; says when the first
      // is stored, so a busy machine's slow start does not eat the window.
      close(ready[0]);
      // The child leaves through _exit with a code of its own, so it never runs the parent's
      // remaining tests or exit handlers.
      if (!PlayerPrefs::Open(dir_)) _exit(2);
      // Carries on from the stored generation, so the numbers grow from run to run: a store
      // holding 17 gets 18 next.
      for (int g = PlayerPrefs::GetInt(key(0)) + 1;; ++g) {
        for (int i = 0; i < kKeys; ++i) PlayerPrefs::SetInt(key(i), g);
        if (!PlayerPrefs::Save()) _exit(3);
        if (ready[1] >= 0) {
          (void)!write(ready[1], "s", 1);
          close(ready[1]);
          // The -1 marks the signal as sent, so only the first save writes to the pipe.
          ready[1] = -1;
        }
      }
    }
    // The parent has to drop its own write end before reading. Otherwise a child that ended before
    // its first save would never bring end of file, and the read would wait for ever.
    close(ready[1]);
    char byte = 0;
    (void)!read(ready[0], &byte, 1);  // the first save is in (or the child has ended)
    close(ready[0]);
    // Waits from 0 to 24999 microseconds, just under 25 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 25000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ended by itself was not signalled, and its code tells why: 2 for a failed Open,
    // 3 for a failed Save.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << WEXITSTATUS(status);

    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(dir_));
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << "a killed save must not damage the store";
    int g = PlayerPrefs::GetInt(key(0), 0);
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(PlayerPrefs::GetInt(key(i), 0), g) << "mixed set after run " << run;
    // A kill may cost the save in progress, but a generation seen after an earlier run must not be
    // lost again.
    EXPECT_GE(g, last);
    last = g;
    seen.insert(g);
    // Closed before the next pass forks.
    PlayerPrefs::Close();
  }
  // More than 30 different generations must have been found over the 60 runs.
  EXPECT_GT(seen.size(), kRuns / 2u) << "the kills should land at many different moments";
  EXPECT_TRUE(Damaged().empty());
}

// Millions of keys nobody asks for (a hostile or runaway store) must not be
// loaded at every start: only the keys asked for are read.
TEST_F(PrefsTest, OnlyTheKeysAskedForAreRead) {
  constexpr int kStray = 300000;
  {
    ASSERT_TRUE(PlayerPrefs::Open(dir_));
    PlayerPrefs::SetInt("miUserLevel", 12);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    // One transaction around all the inserts; otherwise each of the 300000 would be committed to
    // disk on its own.
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO prefs VALUES(?1, ?2)", -1, &st, nullptr);
    for (int i = 0; i < kStray; ++i) {
      const std::string key = "stray-key-number-" + std::to_string(i);
      // SQLITE_TRANSIENT makes SQLite copy the text: key ends with each pass, while a binding
      // outlives sqlite3_reset.
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, i);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  // uordblks counts the bytes malloc has handed out. It is taken before Open, so the difference
  // covers opening the store and the lookups below.
  const size_t before = mallinfo2().uordblks;
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel"), 12);
  EXPECT_EQ(PlayerPrefs::GetInt("stray-key-number-77"), 77) << "any key can still be asked for";
  // The stray keys run from 0 to 299999, so this number was never stored.
  EXPECT_FALSE(PlayerPrefs::HasKey("stray-key-number-" + std::to_string(kStray)));
  // The min keeps the unsigned difference from wrapping if memory shrank: with 5 MB before and 4
  // MB now, it gives 4 - 4 = 0.
  const size_t grown = mallinfo2().uordblks - std::min(before, static_cast<size_t>(mallinfo2().uordblks));
  // Loaded whole, 300 000 keys take tens of megabytes; SQLite's page cache is 2 MB.
  EXPECT_LT(grown, 6u << 20) << "the store was read whole";
  PlayerPrefs::SetInt("miUserLevel", 13);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel"), 13);
  // The save of one key must leave alone the keys that were never read.
  EXPECT_EQ(PlayerPrefs::GetInt("stray-key-number-5"), 5);
}

// Each case builds a bad prefs.db. Open must still succeed on a new, empty store, with the bad
// file kept under another name and one error logged.
TEST_F(PrefsTest, DamagedStoreIsMovedAsideAndDefaultsAreUsed) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // An SQLite error alone cannot tell a bad store here: SQLite takes an empty file for a new
  // database, and the case with another layout is a sound database whose table has the wrong
  // columns.
  const Case cases[] = {
      {"zero bytes", [](const std::string& p) { std::ofstream(p, std::ios::binary); }},
      {"not a database",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << std::string(3000, '\x5a') << "garbage"; }},
      {"another layout",
       [](const std::string& p) {
         sqlite3* raw = nullptr;
         sqlite3_open(p.c_str(), &raw);
         sqlite3_exec(raw, "CREATE TABLE prefs(a, b, c); INSERT INTO prefs VALUES(1,2,3);", nullptr, nullptr, nullptr);
         sqlite3_close(raw);
       }},
      {"torn pages",
       [](const std::string& p) {
         sqlite3* raw = nullptr;
         sqlite3_open(p.c_str(), &raw);
         // The layout is the right one, so this case differs from a good store only in its
         // overwritten pages.
         sqlite3_exec(raw, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER);", nullptr, nullptr, nullptr);
         sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
         for (int i = 0; i < 2000; ++i) {
           std::string sql = "INSERT INTO prefs VALUES('k" + std::to_string(i) + "', " + std::to_string(i) + ")";
           sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr);
         }
         sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
         sqlite3_close(raw);
         // Overwrite the middle of the file: index and table pages torn.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // Starts at the midpoint and overwrites 12288 bytes. The beginning of the file, with
         // SQLite's header, stays whole, so the file still looks like a database at first.
         f.seekp(static_cast<std::streamoff>(fs::file_size(p) / 2));
         f << std::string(4096 * 3, '\x01');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from an empty folder, or the file moved aside in the previous case would be counted
    // again.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(db());
    // Read before Open, which renames the file.
    std::string original = Slurp(db());
    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::Open(dir_));
    auto damaged = Damaged();
    ASSERT_EQ(damaged.size(), 1u);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both binary contents on a mismatch.
    EXPECT_TRUE(Slurp(damaged[0]) == original) << "the damaged file is kept as it was";
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(db())) << "the log names the file";
    EXPECT_TRUE(log.Contains(damaged[0].string()));
    // The torn store did hold k5 = 5; getting -1 shows that nothing is taken over from a damaged
    // file.
    EXPECT_EQ(PlayerPrefs::GetInt("k5", -1), -1) << "defaults";
    PlayerPrefs::SetInt("fresh", 9);
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir_));
    EXPECT_EQ(PlayerPrefs::GetInt("fresh"), 9);
    PlayerPrefs::Close();
  }
}

// The child of the full-disk test: the number of broken promises (each said on stderr).
int FullDiskRun(const std::string& dir, const std::string& db) {
  // Failed assertions in a forked child do not reach the parent's test result, so failures are
  // counted here and handed back as the exit code.
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    if (!ok) std::fprintf(stderr, "FAILED: %s\n", what), ++failures;
  };
  // By default SIGXFSZ ends the process; ignored, it lets a write past the limit fail with EFBIG
  // instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is changed. It may be raised again up to the hard limit without
  // privileges, which is how the disk gets its room back below.
  const rlim_t unlimited = limit.rlim_cur;
  limit.rlim_cur = 0;
  setrlimit(RLIMIT_FSIZE, &limit);
  LogCapture log;
  // Open returns false here, yet the store stays readable: the 41 is still found below.
  check(!PlayerPrefs::Open(dir), "Open says the store cannot be written");
  check(log.CountLevel(LogLevel::Error) == 1, "one line");
  check(log.Contains("saving is off"), "the line says saving is off");
  check(log.Contains(db), "the line names the store");
  check(PlayerPrefs::GetInt("miUserLevel") == 41, "the progress is read");
  PlayerPrefs::SetInt("miUserLevel", 42);
  check(!PlayerPrefs::Save(), "no save while the disk is full");
  check(log.CountLevel(LogLevel::Error) == 1, "and no more lines");
  limit.rlim_cur = unlimited;
  setrlimit(RLIMIT_FSIZE, &limit);
  // The same session saves again without a new Open, and the 42 set during the outage goes out
  // with it.
  check(PlayerPrefs::Save(), "saving resumes when the disk has room");
  check(log.Contains("saving is back on"), "and says so");
  PlayerPrefs::Close();
  check(PlayerPrefs::Open(dir), "reopened");
  check(PlayerPrefs::GetInt("miUserLevel") == 42, "the change made while saving was off is stored");
  PlayerPrefs::Close();
  std::fflush(stderr);
  return failures;
}

// A full disk: no file may grow (RLIMIT_FSIZE 0, so it works for root too). The
// store opens for reading, saving is off with one line, and it comes back on
// by itself once the disk has room. Run in a child, which takes the limit.
TEST_F(PrefsTest, AStoreThatCannotBeWrittenKeepsTheProgressAndSavesOnceItCan) {
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  PlayerPrefs::SetInt("miUserLevel", 41);
  ASSERT_TRUE(PlayerPrefs::Save());
  // Closed before the fork, so that the child opens a connection of its own.
  PlayerPrefs::Close();
  GTEST_FLAG_SET(death_test_style, "fast");  // a fork: the child works on this test's folder
  // The child exits with the number of broken promises, so code 0 means that all held. The empty
  // pattern accepts any output.
  EXPECT_EXIT(_exit(FullDiskRun(dir_, db())), ::testing::ExitedWithCode(0), "");
  // Read by the parent, so the 42 must come from the file and not from the child's memory.
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel"), 42);
  EXPECT_TRUE(Damaged().empty());
}

// A read-only folder, as a user that file modes apply to (root writes anyway).
TEST_F(PrefsTest, AReadOnlyFolderKeepsTheProgress) {
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  PlayerPrefs::SetInt("miUserLevel", 7);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  // The callback returns the number of the first step that went wrong, or 0; the message below
  // explains each number.
  const int failed = test_support::RunUnprivileged(dir_, [&] {
    // Without write permission on the folder, SQLite cannot create its -wal and -shm files beside
    // the store.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    LogCapture log;
    if (PlayerPrefs::Open(dir_)) return 1;
    if (log.CountLevel(LogLevel::Error) != 1 || !log.Contains("saving is off")) return 2;
    if (PlayerPrefs::GetInt("miUserLevel") != 7) return 3;
    PlayerPrefs::SetInt("miUserLevel", 8);
    if (PlayerPrefs::Save()) return 4;
    // Write permission comes back while the store is open, so the next Save has to notice by
    // itself.
    fs::permissions(dir_, fs::perms::owner_all);
    if (!PlayerPrefs::Save()) return 5;
    PlayerPrefs::Close();
    if (!PlayerPrefs::Open(dir_) || PlayerPrefs::GetInt("miUserLevel") != 8) return 6;
    return 0;
  });
  EXPECT_EQ(failed, 0) << "1: opened writable, 2: not said once, 3: progress lost, 4: saved read-only, "
                          "5: not saved once writable, 6: the save did not last";
}

// prefs.db must be a regular file in its folder: through a link SQLite would
// keep its journal beside the link's target, and a FIFO never answers.
TEST_F(PrefsTest, AStoreThatIsNoRegularFileIsRefused) {
  // A real store holding 3 serves as the link's target; if a link were followed, the read below
  // would give 3 instead of 0.
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_TRUE(PlayerPrefs::Open(elsewhere));
  PlayerPrefs::SetInt("miUserLevel", 3);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  const std::string target = elsewhere + "/prefs.db";
  const std::string before = Slurp(target);
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> cases = {
      {"a link to a store", [&](const std::string& p) { fs::create_symlink(target, p); }},
      {"a link to nowhere", [&](const std::string& p) { fs::create_symlink(elsewhere + "/none.db", p); }},
      {"a FIFO", [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
  };
  int n = 0;
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    const std::string folder = dir_ + "/p" + std::to_string(n++);
    fs::create_directories(folder);
    make(folder + "/prefs.db");
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Open(folder));
    EXPECT_TRUE(log.Contains(folder + "/prefs.db"));
    EXPECT_TRUE(log.Contains("not a regular file"));
    EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", 0), 0) << "nothing is read through it";
    PlayerPrefs::SetInt("miUserLevel", 9);
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", 0), 9) << "kept in memory";
    PlayerPrefs::Close();
    // symlink_status does not follow links, so even a dangling link under this name would be
    // found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/prefs.db.new"))) << "nothing made beside it";
  }
  // These are files SQLite would leave beside the target if it went through a link. none.db is
  // what opening the link to nowhere could create.
  for (const char* beside : {"prefs.db-wal", "prefs.db-shm", "prefs.db-journal", "none.db", "none.db-wal"})
    EXPECT_FALSE(fs::exists(elsewhere + "/" + beside)) << beside;
  EXPECT_EQ(Slurp(target), before);
  EXPECT_TRUE(Damaged().empty());
}

// Only another program stores anything but integers: such a value is named
// in a warning (store and key) and the default is used, never a silent 0.
TEST_F(PrefsTest, StoredValuesThatAreNoNumbersAreNamedAndGiveTheDefault) {
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  PlayerPrefs::SetInt("mbCreate", 1);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
  // Written over a second connection while the store is closed, because SetInt takes only ints.
  // mbCreate stays as the sound value to compare with.
  ASSERT_EQ(sqlite3_exec(other,
                         "INSERT INTO prefs VALUES('text', 'abc'), ('blob', x'0102'), ('null', NULL),"
                         " ('fraction', 2.5), ('spelled', '12')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  // Each row gives the key, the expected result and the words the warning uses for the value;
  // nullptr means that no warning may appear.
  const std::vector<std::tuple<const char*, int, const char*>> cases = {
      {"text", 7, "text"},         {"blob", 7, "a blob"}, {"null", 7, "NULL"},
      {"fraction", 7, "a fraction"}, {"spelled", 12, nullptr},  // the column made it a number
      {"mbCreate", 1, nullptr},
  };
  for (const auto& [key, expected, named] : cases) {
    SCOPED_TRACE(key);
    LogCapture log;
    // No stored value is 7, so a 7 can only be the default. The 2.5 must give 7 too, not a rounded
    // 2.
    EXPECT_EQ(PlayerPrefs::GetInt(key, 7), expected);
    if (named) {
      EXPECT_EQ(log.CountLevel(LogLevel::Warning), 1);
      EXPECT_TRUE(log.Contains(db() + ": " + key + " holds " + named + ", not a whole number; using its default"));
    } else {
      EXPECT_EQ(log.CountLevel(LogLevel::Warning), 0);
    }
  }
  // A save writes a number over it.
  PlayerPrefs::SetInt("text", 4);
  ASSERT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(dir_));
  EXPECT_EQ(PlayerPrefs::GetInt("text", 7), 4);
}

TEST_F(PrefsTest, UnusableFolderKeepsValuesInMemory) {
  // A folder path that runs through a file, and a store path taken by a folder.
  std::ofstream(dir_ + "/file") << "x";
  // SQLite cannot open a folder as a database, and unlike a damaged file it has to stay where it
  // is.
  fs::create_directories(dir_ + "/taken/prefs.db");
  for (std::string where : {dir_ + "/file/profile", dir_ + "/taken"}) {
    SCOPED_TRACE(where);
    LogCapture log;
    EXPECT_FALSE(PlayerPrefs::Open(where));
    // One error for the failed Open; the values then live in memory until Close.
    EXPECT_EQ(log.CountLevel(LogLevel::Error), 1);
    PlayerPrefs::SetInt("mbMusic", 0);
    EXPECT_EQ(PlayerPrefs::GetInt("mbMusic", 1), 0);
    EXPECT_FALSE(PlayerPrefs::Save());
    EXPECT_EQ(PlayerPrefs::GetInt("mbMusic", 1), 0) << "a failed save keeps the values";
    PlayerPrefs::Close();
  }
  EXPECT_TRUE(fs::is_directory(dir_ + "/taken/prefs.db")) << "an unusable store is not moved aside";
  EXPECT_TRUE(Damaged().empty());
}

}  // namespace
