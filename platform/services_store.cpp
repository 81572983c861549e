/*
 * Keeps players, scores, achievements and event counts in one SQLite database and builds ranked
 * leaderboard pages from it. Open comes first: it checks the file, brings the tables up to date
 * and sets the connection and the writable flag that the other methods rely on. The recording
 * methods pass their SQL through Write, which retries while the database is busy; the reading
 * methods run their own statements. Triggers carry each new or changed score into count tables,
 * and RankOf works from those counts.
 */
#include "platform/services_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/log.h"
#include "engine/prefs.h"

namespace fs = std::filesystem;

namespace {

// SQLite itself waits this long for a lock before it reports busy; the retries in Write come on
// top of that.
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyRetries = 5;

// Owns one prepared statement. When preparing fails the pointer is null and Step returns an error,
// so most callers bind and step without testing first. It must be destroyed before its connection
// closes, because sqlite3_close refuses while statements are open.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  // SQLite takes its own copy of the text, so the string may go away before Step. Parameters count
  // from 1, while the columns below count from 0.
  void Text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  std::string ColText(int i) const {
    // A NULL column reads as an empty string. The text is copied out because SQLite's pointer does
    // not outlive the next step.
    const unsigned char* t = sqlite3_column_text(st_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3_stmt* st_ = nullptr;
};

bool IsDamage(int rc) {
  // Extended codes keep the primary code in their low byte: 267 (a damaged virtual table) & 0xff
  // is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Busy means another connection holds the lock, locked a conflict within this one or a shared
// cache; both can pass with time.
bool IsBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// This runs at every open, hence IF NOT EXISTS throughout. With scores 50, 50 and 30 the counts
// are (50, 2) and (30, 1); when the 30 becomes 50 they turn into (50, 3) and the empty entry goes.
// The index has the order of the page queries, so they need no sort. The triggers cover inserts
// and value changes only; code that deletes scores would have to adjust both count tables itself.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS players(id TEXT PRIMARY KEY, name TEXT NOT NULL, last_played INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, player TEXT NOT NULL, value INTEGER NOT NULL,"
    " PRIMARY KEY(board, player));"
    "CREATE INDEX IF NOT EXISTS scores_by_value ON scores(board, value DESC, player);"
    "CREATE TABLE IF NOT EXISTS achievements(player TEXT NOT NULL, id TEXT NOT NULL, steps INTEGER NOT NULL,"
    " unlocked INTEGER NOT NULL, PRIMARY KEY(player, id));"
    "CREATE TABLE IF NOT EXISTS events(player TEXT NOT NULL, id TEXT NOT NULL, count INTEGER NOT NULL,"
    " PRIMARY KEY(player, id));"
    // How many players hold each score of a board, and how many rows a board
    // has: a rank is one plus the players above, summed over the distinct
    // scores above rather than counted row by row. Kept by the triggers in
    // the same transaction as the score.
    "CREATE TABLE IF NOT EXISTS score_counts(board TEXT NOT NULL, value INTEGER NOT NULL, n INTEGER NOT NULL,"
    " PRIMARY KEY(board, value)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS boards(board TEXT PRIMARY KEY, rows INTEGER NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS score_added AFTER INSERT ON scores BEGIN"
    " INSERT INTO score_counts VALUES(new.board, new.value, 1) ON CONFLICT DO UPDATE SET n = n + 1;"
    " INSERT INTO boards VALUES(new.board, 1) ON CONFLICT DO UPDATE SET rows = rows + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS score_changed AFTER UPDATE OF value ON scores WHEN new.value != old.value BEGIN"
    " UPDATE score_counts SET n = n - 1 WHERE board = old.board AND value = old.value;"
    " DELETE FROM score_counts WHERE board = old.board AND value = old.value AND n <= 0;"
    " INSERT INTO score_counts VALUES(new.board, new.value, 1) ON CONFLICT DO UPDATE SET n = n + 1; END;";

// A store made before the counts existed gets them from its scores, once.
const char* const kCountsFromScores =
    "BEGIN IMMEDIATE;"
    "DELETE FROM score_counts; DELETE FROM boards;"
    "INSERT INTO score_counts SELECT board, value, count(*) FROM scores GROUP BY board, value;"
    "INSERT INTO boards SELECT board, count(*) FROM scores GROUP BY board;"
    "PRAGMA user_version = 2;"
    "COMMIT;";

// Why an opened store cannot be used (empty: it can); `damaged` tells a broken
// file from one that is only unavailable now.
std::string Check(sqlite3* db, bool* damaged) {
  *damaged = false;
  // Set before the first statement, so that the check also waits for another process's lock.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  {
    Stmt st(db, "PRAGMA quick_check");
    // When the statement could not even be prepared, the reason is on the connection.
    int rc = st.ok() ? st.Step() : sqlite3_extended_errcode(db);
    if (rc != SQLITE_ROW) {
      *damaged = IsDamage(sqlite3_extended_errcode(db));
      return sqlite3_errmsg(db);
    }
    // An intact file gives the single row "ok"; otherwise the first row describes a problem, and
    // the file counts as damaged although the query itself succeeded.
    if (st.ColText(0) != "ok") {
      *damaged = true;
      return "integrity check failed: " + st.ColText(0);
    }
  }
  char* err = nullptr;
  // Write-ahead logging lets readers go on while one connection writes. With NORMAL, a power cut
  // may lose the latest commits but does not corrupt the database.
  std::string sql = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
  {
    // The block finalizes this statement before the script runs; an open read on the connection
    // would keep the journal mode from changing.
    Stmt version(db, "PRAGMA user_version");
    // A new file has version 0, so it takes this path too, with no scores to count. The counting
    // goes after the schema because it needs the tables.
    if (version.Step() == SQLITE_ROW && version.ColInt(0) < 2) sql += kCountsFromScores;
  }
  // Execution stops at the first failing statement. If that is inside the counting transaction,
  // Open closes the connection and SQLite rolls it back.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    *damaged = IsDamage(sqlite3_extended_errcode(db));
    return why;
  }
  return {};
}

}  // namespace

bool ServicesStore::Open(const std::string& dir) {
  Close();
  std::error_code ec;
  fs::create_directories(dir, ec);
  path_ = (fs::path(dir) / "services.db").string();
  // The second round is reached only after a damaged file was moved aside, and it does not move
  // another, so the loop cannot go on replacing files.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3* db = nullptr;
    // NOMUTEX leaves out the connection's own lock: only one thread may use it at a time.
    int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    std::string error;
    bool damaged = false;
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      error = Check(db, &damaged);
      if (error.empty()) {
        db_ = db;
        writable_ = true;
        return true;
      }
    } else {
      error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      damaged = IsDamage(rc);
    }
    // A failed open may still hand back a connection that has to be closed; null is accepted.
    sqlite3_close(db);
    if (!damaged) {
      // Not writable now: read what is there.
      sqlite3* ro = nullptr;
      // The query shows that the file can be read and has the scores table; an empty table passes
      // too. Open then returns true, and later writes return false.
      if (fs::is_regular_file(path_, ec) &&
          sqlite3_open_v2(path_.c_str(), &ro, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
          sqlite3_exec(ro, "SELECT 1 FROM scores LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(ro, kBusyTimeoutMs);
        engine::Debug::LogWarning("Services store " + path_ + " cannot be written (" + error +
                                  "); scores and achievements are read only");
        db_ = ro;
        writable_ = false;
        return true;
      }
      sqlite3_close(ro);
      engine::Debug::LogError("Services store " + path_ + " cannot be opened: " + error);
      return false;
    }
    std::string moved;
    if (attempt > 0 || !engine::MoveStoreAside(path_, &moved)) {
      engine::Debug::LogError("Services store " + path_ + " is damaged (" + error + ") and cannot be replaced");
      return false;
    }
    engine::Debug::LogError("Services store " + path_ + " is damaged (" + error + "); moved to " + moved +
                            ", starting a new one");
  }
  return false;
}

void ServicesStore::Close() {
  // The statements in these methods are local, so none is still open here and the close goes
  // through. A second call does nothing.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  writable_ = false;
}

// Runs one changing statement as its own transaction, with its triggers inside it. A closed or
// read-only store gives false with no log line. Each attempt prepares and binds again, so `bind`
// may run several times and must have no other effects.
template <class Bind>
bool ServicesStore::Write(const char* sql, Bind bind) {
  if (!db_ || !writable_) return false;
  for (int attempt = 0;; ++attempt) {
    Stmt st(db_, sql);
    if (!st.ok()) {
      if (IsBusy(sqlite3_extended_errcode(db_)) && attempt < kBusyRetries) continue;
      engine::Debug::LogError(std::string("Services store: ") + sqlite3_errmsg(db_));
      return false;
    }
    bind(st);
    const int rc = st.Step();
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    if (IsBusy(rc) && attempt < kBusyRetries) {
      // The pauses grow from 10 to 50 ms, 150 ms in all over five retries; the sixth busy answer
      // is logged and ends the call.
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
      continue;
    }
    engine::Debug::LogError(std::string("Services store ") + path_ + ": " + sqlite3_errmsg(db_));
    return false;
  }
}

bool ServicesStore::TouchPlayer(const std::string& id, const std::string& name, int64_t nowMs,
                                std::optional<int64_t>* previousMs) {
  if (!db_) return false;
  // Read before the write below replaces it; afterwards it would be `nowMs`. It stays empty for a
  // player not seen before.
  if (previousMs) {
    previousMs->reset();
    Stmt st(db_, "SELECT last_played FROM players WHERE id = ?1");
    st.Text(1, id);
    if (st.Step() == SQLITE_ROW) *previousMs = st.ColInt(0);
  }
  return Write(
      "INSERT INTO players(id, name, last_played) VALUES(?1, ?2, ?3)"
      " ON CONFLICT(id) DO UPDATE SET name = excluded.name, last_played = excluded.last_played",
      [&](Stmt& st) {
        st.Text(1, id);
        st.Text(2, name);
        st.Int(3, nowMs);
      });
}

std::vector<std::pair<std::string, std::string>> ServicesStore::PlayerNames(const std::vector<std::string>& ids) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT name FROM players WHERE id = ?1");
  for (const auto& id : ids) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset. Unknown ids
    // are skipped, so the result can be shorter than `ids`, in the same order.
    sqlite3_reset(st.get());
    st.Text(1, id);
    if (st.Step() == SQLITE_ROW) out.emplace_back(id, st.ColText(0));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ServicesStore::AllPlayers() {
  std::vector<std::pair<std::string, std::string>> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT id, name FROM players ORDER BY name, id");
  while (st.Step() == SQLITE_ROW) out.emplace_back(st.ColText(0), st.ColText(1));
  return out;
}

// Only a higher score changes the stored one. With 500 stored, submitting 300 writes 500 again,
// the change trigger does not fire, and the call still returns true.
bool ServicesStore::SubmitScore(const std::string& board, const std::string& player, int64_t score) {
  return Write(
      "INSERT INTO scores(board, player, value) VALUES(?1, ?2, ?3)"
      " ON CONFLICT(board, player) DO UPDATE SET value = max(value, excluded.value)",
      [&](Stmt& st) {
        st.Text(1, board);
        st.Text(2, player);
        st.Int(3, score);
      });
}

int64_t ServicesStore::RankOf(const std::string& board, int64_t value) {
  // With scores 50, 50 and 30, the value 30 has two players above and ranks 3. For 50 the sum has
  // no rows and is NULL, which coalesce makes 0, giving rank 1. A result of 0 means the query
  // failed.
  Stmt st(db_, "SELECT coalesce(sum(n), 0) FROM score_counts WHERE board = ?1 AND value > ?2");
  st.Text(1, board);
  st.Int(2, value);
  return st.Step() == SQLITE_ROW ? st.ColInt(0) + 1 : 0;
}

// Does not test for an open store; TopPage and PlayerPage do so before calling it.
std::optional<ServicesStore::Row> ServicesStore::PlayerRow(const std::string& board, const std::string& player) {
  Stmt st(db_, "SELECT value FROM scores WHERE board = ?1 AND player = ?2");
  st.Text(1, board);
  st.Text(2, player);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  Row row{player, st.ColInt(0), 0};
  row.rank = RankOf(board, row.value);
  return row;
}

std::optional<ServicesStore::Page> ServicesStore::TopPage(const std::string& board, int64_t offset, int count,
                                                          const std::string& player) {
  if (!db_) return std::nullopt;
  Page page;
  page.offset = std::max<int64_t>(0, offset);
  {
    Stmt st(db_, "SELECT rows FROM boards WHERE board = ?1");
    st.Text(1, board);
    const int rc = st.Step();
    // No row means a board without scores, with a total of 0; other results are failures and give
    // no page.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
    page.totalRows = rc == SQLITE_ROW ? st.ColInt(0) : 0;
  }
  Stmt st(db_,
          "SELECT player, value FROM scores WHERE board = ?1 ORDER BY value DESC, player LIMIT ?2 OFFSET ?3");
  st.Text(1, board);
  // SQLite reads a negative LIMIT as no limit at all, so a negative count becomes 0.
  st.Int(2, std::max(0, count));
  st.Int(3, page.offset);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    // Scores 90, 80, 80, 70 from offset 0 rank 1, 2, 2, 4: three rows stand before the 70. The
    // first row asks RankOf since its tie may start on an earlier page: from offset 2 the page
    // opens with the second 80, still rank 2.
    Row row{st.ColText(0), st.ColInt(1), 0};
    // Equal scores share the rank of the first of them; the next rank
    // counts every row above it.
    if (page.rows.empty()) row.rank = RankOf(board, row.value);
    else if (row.value == page.rows.back().value) row.rank = page.rows.back().rank;
    else row.rank = page.offset + static_cast<int64_t>(page.rows.size()) + 1;
    page.rows.push_back(std::move(row));
  }
  // An error partway drops the rows already read rather than passing off a short page as complete.
  if (rc != SQLITE_DONE) {
    engine::Debug::LogError("Services store " + path_ + ": " + sqlite3_errmsg(db_));
    return std::nullopt;
  }
  if (!player.empty()) page.player = PlayerRow(board, player);
  return page;
}

std::optional<ServicesStore::Page> ServicesStore::PlayerPage(const std::string& board, int count,
                                                             const std::string& player) {
  if (!db_) return std::nullopt;
  std::optional<Row> mine = PlayerRow(board, player);
  // A player without a score on this board gets the top of the board instead.
  if (!mine || count <= 0) return TopPage(board, 0, count, player);
  // The rows just above the player and from the player down, each read from
  // the index where it starts (no counting through the rows before them).
  const int above = count / 2;
  auto read = [&](const char* sql, int limit, std::vector<Row>* out) {
    Stmt st(db_, sql);
    st.Text(1, board);
    st.Int(2, mine->value);
    st.Text(3, player);
    st.Int(4, limit);
    while (st.Step() == SQLITE_ROW) out->push_back({st.ColText(0), st.ColInt(1), 0});
  };
  std::vector<Row> before, from;
  // This reads upward from the player, nearest first, so that the limit keeps the closest rows;
  // they are turned round when the page is put together.
  read("SELECT player, value FROM scores WHERE board = ?1 AND (value > ?2 OR (value = ?2 AND player < ?3))"
       " ORDER BY value ASC, player DESC LIMIT ?4",
       above, &before);
  // Starts with the player's own row and takes what the rows above left over. With a count of 5, a
  // leader gets 5 rows from here, but the last player gets at most 3 in all, since the part above
  // stays at 2.
  read("SELECT player, value FROM scores WHERE board = ?1 AND (value < ?2 OR (value = ?2 AND player >= ?3))"
       " ORDER BY value DESC, player LIMIT ?4",
       count - static_cast<int>(before.size()), &from);
  Page page;
  {
    Stmt st(db_, "SELECT rows FROM boards WHERE board = ?1");
    st.Text(1, board);
    if (st.Step() == SQLITE_ROW) page.totalRows = st.ColInt(0);
  }
  // The player's position: the players above, and those of the same score before them.
  Stmt same(db_, "SELECT count(*) FROM scores WHERE board = ?1 AND value = ?2 AND player < ?3");
  same.Text(1, board);
  same.Int(2, mine->value);
  same.Text(3, player);
  if (same.Step() != SQLITE_ROW) return std::nullopt;
  // Counted from zero. With scores 90, 80 (a), 80 (b), 70, player b has rank 2 and one equal score
  // before, so position 2; with one row read above, the page starts at offset 1.
  const int64_t position = mine->rank - 1 + same.ColInt(0);
  page.offset = position - static_cast<int64_t>(before.size());
  page.rows.assign(before.rbegin(), before.rend());
  page.rows.insert(page.rows.end(), from.begin(), from.end());
  for (size_t i = 0; i < page.rows.size(); ++i) {
    Row& row = page.rows[i];
    if (i == 0) row.rank = RankOf(board, row.value);
    else if (row.value == page.rows[i - 1].value) row.rank = page.rows[i - 1].rank;
    else row.rank = page.offset + static_cast<int64_t>(i) + 1;
  }
  page.player = mine;
  return page;
}

std::optional<ServicesStore::Achievement> ServicesStore::GetAchievement(const std::string& player,
                                                                         const std::string& id) {
  if (!db_) return std::nullopt;
  Stmt st(db_, "SELECT steps, unlocked FROM achievements WHERE player = ?1 AND id = ?2");
  st.Text(1, player);
  st.Text(2, id);
  // A player with no record of this achievement gets a default-built one; an empty result means
  // the store is not open.
  if (st.Step() != SQLITE_ROW) return Achievement{};
  return Achievement{static_cast<int>(st.ColInt(0)), st.ColInt(1) != 0};
}

bool ServicesStore::SetAchievementSteps(const std::string& player, const std::string& id, int steps, int total) {
  // A total below 1 counts as 1, which keeps the clamp's bounds in order and stops 0 steps from
  // unlocking. Steps 12 of 10 are stored as 10 and unlock; a later call with 3 changes neither,
  // because steps only rise and an unlock stays.
  const int64_t capped = std::clamp(steps, 0, std::max(1, total));
  return Write(
      "INSERT INTO achievements(player, id, steps, unlocked) VALUES(?1, ?2, ?3, ?3 >= ?4)"
      " ON CONFLICT(player, id) DO UPDATE SET steps = max(steps, excluded.steps),"
      " unlocked = unlocked OR excluded.unlocked",
      [&](Stmt& st) {
        st.Text(1, player);
        st.Text(2, id);
        st.Int(3, capped);
        st.Int(4, std::max(1, total));
      });
}

// The addition happens inside SQLite, so increments from two processes both count: 7 stored plus 3
// gives 10. A first event starts at `steps`.
bool ServicesStore::IncrementEvent(const std::string& player, const std::string& id, int steps) {
  return Write(
      "INSERT INTO events(player, id, count) VALUES(?1, ?2, ?3)"
      " ON CONFLICT(player, id) DO UPDATE SET count = count + excluded.count",
      [&](Stmt& st) {
        st.Text(1, player);
        st.Text(2, id);
        st.Int(3, steps);
      });
}

int64_t ServicesStore::EventCount(const std::string& player, const std::string& id) {
  if (!db_) return 0;
  Stmt st(db_, "SELECT count FROM events WHERE player = ?1 AND id = ?2");
  st.Text(1, player);
  st.Text(2, id);
  // Zero stands for an event never counted as well as for a failed read.
  return st.Step() == SQLITE_ROW ? st.ColInt(0) : 0;
}
