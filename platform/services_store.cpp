#include "platform/services_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "engine/bounded_text.h"
#include "engine/log.h"
#include "engine/store_file.h"

namespace fs = std::filesystem;

namespace {

// Reads wait this long for a store another program is changing (in WAL mode
// they never have to); changes never wait (they are queued).
constexpr int kReadWaitMs = 100;
// What a game ending with changes still queued waits for them.
constexpr int kCloseWaitMs = 1000;
// Changes kept waiting at most; they fold by key, so only a store busy for a
// very long time with many players' changes can reach it.
constexpr size_t kMaxWaiting = 10000;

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
  void Text(int i, const std::string& s) { sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT); }
  void Int(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
  std::string ColText(int i) const {
    const unsigned char* t = sqlite3_column_text(st_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  int64_t ColInt(int i) const { return sqlite3_column_int64(st_, i); }
  // A number where one belongs; nullopt for text, a blob or NULL.
  std::optional<int64_t> ColNumber(int i) const {
    const int type = sqlite3_column_type(st_, i);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
    return sqlite3_column_int64(st_, i);
  }
  int ColType(int i) const { return sqlite3_column_type(st_, i); }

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
    "INSERT INTO score_counts SELECT board, value, count(*) FROM scores WHERE value < '' GROUP BY board, value;"
    "INSERT INTO boards SELECT board, count(*) FROM scores GROUP BY board;"
    "PRAGMA user_version = 2;"
    "COMMIT;";

// Why an opened store cannot be used (empty: it can); `damaged` tells a broken
// file from one that is only unavailable now.
std::string Check(sqlite3* db, bool* damaged) {
  *damaged = false;
  sqlite3_busy_timeout(db, kReadWaitMs);
  {
    Stmt st(db, "PRAGMA quick_check");
    int rc = st.ok() ? st.Step() : sqlite3_extended_errcode(db);
    if (rc != SQLITE_ROW) {
      *damaged = IsDamage(sqlite3_extended_errcode(db));
      return sqlite3_errmsg(db);
    }
    if (st.ColText(0) != "ok") {
      *damaged = true;
      return "integrity check failed: " + st.ColText(0);
    }
  }
  char* err = nullptr;
  std::string sql = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + kSchema;
  {
    Stmt version(db, "PRAGMA user_version");
    if (version.Step() == SQLITE_ROW && version.ColInt(0) < 2) sql += kCountsFromScores;
  }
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
  if (auto why = engine::NotARegularStore(path_)) {
    // SQLite would follow a link and keep its journal beside the target.
    engine::Debug::LogError("Services store " + path_ + " cannot be opened: " + *why + ", not a regular file");
    return false;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3* db = nullptr;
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
    sqlite3_close(db);
    if (!damaged) {
      // Not writable now: read what is there.
      if (sqlite3* ro = engine::OpenStoreReadOnly(path_, "SELECT 1 FROM scores LIMIT 1")) {
        sqlite3_busy_timeout(ro, kReadWaitMs);
        engine::Debug::LogWarning("Services store " + path_ + " cannot be written (" + error +
                                  "); scores and achievements are read only");
        db_ = ro;
        writable_ = false;
        return true;
      }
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
  if (db_ && !waiting_.empty()) {
    // The game is ending: the queued changes get one last, bounded wait.
    RetryWaiting(kCloseWaitMs);
    if (!waiting_.empty())
      engine::Debug::LogError("Services store " + path_ + " stayed busy: " + std::to_string(waiting_.size()) +
                              " changes are not written (the next report sends the totals again)");
  }
  waiting_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  writable_ = false;
  busySaid_ = false;
  warnedBoards_.clear();
}

ServicesStore::Outcome ServicesStore::Apply(const Change& change, int waitMs) {
  sqlite3_busy_timeout(db_, waitMs);
  Stmt st(db_, change.sql);
  int rc = st.ok() ? SQLITE_OK : sqlite3_extended_errcode(db_);
  if (st.ok()) {
    int at = 1;
    for (const auto& t : change.texts) st.Text(at++, t);
    for (int64_t v : change.ints) st.Int(at++, v);
    rc = st.Step();
  }
  sqlite3_busy_timeout(db_, kReadWaitMs);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return Outcome::Done;
  if (IsBusy(rc)) return Outcome::Busy;
  engine::Debug::LogError("Services store " + path_ + ": " + sqlite3_errmsg(db_));
  return Outcome::Failed;
}

namespace {
// The row a change's key names: an addition ("achievement+\n...") changes the
// row a set ("achievement\n...") does.
std::string RowOf(const std::string& key) {
  const size_t kind = key.find('\n');
  if (kind == std::string::npos || kind == 0 || key[kind - 1] != '+') return key;
  return key.substr(0, kind - 1) + key.substr(kind);
}
}  // namespace

bool ServicesStore::Write(Change change) {
  if (!db_ || !writable_) return false;
  RetryWaiting(0);
  if (waiting_.empty()) {
    const Outcome out = Apply(change, 0);
    if (out != Outcome::Busy) return out == Outcome::Done;
  }
  // Busy: another program holds the store. The change waits its turn, folded
  // into the last one waiting for the same row when that one has the same
  // key (a set of an achievement's steps never folds past an addition to
  // them), and the game goes on.
  for (auto w = waiting_.rbegin(); w != waiting_.rend(); ++w) {
    if (RowOf(w->key) != RowOf(change.key)) continue;
    if (w->key != change.key) break;
    switch (change.fold) {
      case Fold::Replace: w->ints = change.ints; w->texts = change.texts; break;
      case Fold::Max: w->ints[0] = std::max(w->ints[0], change.ints[0]); break;
      case Fold::Sum: w->ints[0] += change.ints[0]; break;
    }
    return true;
  }
  if (waiting_.size() >= kMaxWaiting) {
    engine::Debug::LogError("Services store " + path_ + " has been busy for too long: a change is not written");
    return false;
  }
  if (waiting_.empty() && !busySaid_) {
    engine::Debug::LogWarning("Services store " + path_ +
                              " is busy (another program is changing it); changes wait and are retried");
    busySaid_ = true;
  }
  waiting_.push_back(std::move(change));
  return true;
}

void ServicesStore::RetryWaiting(int waitMs) {
  if (!db_ || waiting_.empty()) return;
  size_t done = 0;
  while (done < waiting_.size()) {
    const Outcome out = Apply(waiting_[done], waitMs);
    if (out == Outcome::Busy) break;
    ++done;  // written, or refused for good (logged)
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(done));
  if (waiting_.empty() && done > 0) {
    engine::Debug::Log("Services store " + path_ + " is free again; the waiting changes are written");
    busySaid_ = false;
  }
}

std::string ServicesStore::CleanName(std::string_view name) { return engine::OneLine(name, kMaxNameBytes); }

void ServicesStore::WarnBadScores(const std::string& board) {
  if (!warnedBoards_.insert(board).second) return;
  // Two index ranges: NULL sorts first, text and blobs after every number.
  Stmt st(db_,
          "SELECT (SELECT count(*) FROM scores WHERE board = ?1 AND value IS NULL) +"
          " (SELECT count(*) FROM scores WHERE board = ?1 AND value >= '')");
  st.Text(1, board);
  if (st.Step() == SQLITE_ROW && st.ColInt(0) > 0)
    engine::Debug::LogWarning("Services store " + path_ + ": " + std::to_string(st.ColInt(0)) + " scores of board " +
                              board + " are not numbers (a damaged store); they are left out of the board");
}

bool ServicesStore::TouchPlayer(const std::string& id, const std::string& name, int64_t nowMs,
                                std::optional<int64_t>* previousMs) {
  if (!db_) return false;
  if (previousMs) {
    previousMs->reset();
    Stmt st(db_, "SELECT last_played FROM players WHERE id = ?1");
    st.Text(1, id);
    if (st.Step() == SQLITE_ROW) {
      *previousMs = st.ColNumber(0);
      if (!*previousMs)
        engine::Debug::LogWarning("Services store " + path_ + ": the last visit of player " + id + " is " +
                                  engine::StoredTypeName(st.ColType(0)) + ", not a time; it is taken as unknown");
    }
  }
  return Write({"INSERT INTO players(id, name, last_played) VALUES(?1, ?2, ?3)"
                " ON CONFLICT(id) DO UPDATE SET name = excluded.name, last_played = excluded.last_played",
                {id, CleanName(name)}, {nowMs}, "player\n" + id, Fold::Replace});
}

// Names and ids are read bounded (another program may have stored a
// megabyte), and names are made one short line, as they are written.
#define BOUNDED_ID "CAST(substr(player, 1, 64) AS TEXT)"

std::vector<std::pair<std::string, std::string>> ServicesStore::PlayerNames(const std::vector<std::string>& ids) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT CAST(substr(name, 1, 64) AS TEXT) FROM players WHERE id = ?1");
  for (const auto& id : ids) {
    sqlite3_reset(st.get());
    st.Text(1, id);
    if (st.Step() == SQLITE_ROW) out.emplace_back(id, CleanName(st.ColText(0)));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ServicesStore::AllPlayers() {
  std::vector<std::pair<std::string, std::string>> out;
  if (!db_) return out;
  Stmt st(db_, "SELECT CAST(substr(id, 1, 64) AS TEXT), CAST(substr(name, 1, 64) AS TEXT) FROM players ORDER BY name, id");
  while (st.Step() == SQLITE_ROW) out.emplace_back(st.ColText(0), CleanName(st.ColText(1)));
  return out;
}

bool ServicesStore::SubmitScore(const std::string& board, const std::string& player, int64_t score) {
  // A stored score that is no number (a damaged store) is replaced.
  return Write({"INSERT INTO scores(board, player, value) VALUES(?1, ?2, ?3)"
                " ON CONFLICT(board, player) DO UPDATE SET value ="
                " CASE WHEN value < '' THEN max(value, excluded.value) ELSE excluded.value END",
                {board, player}, {score}, "score\n" + board + "\n" + player, Fold::Max});
}

// Only numbers take part in a board (`value < ''`: numbers sort below text
// and blobs, and NULL compares to nothing), so ranks and order agree.
int64_t ServicesStore::RankOf(const std::string& board, int64_t value) {
  Stmt st(db_, "SELECT coalesce(sum(n), 0) FROM score_counts WHERE board = ?1 AND value > ?2 AND value < ''");
  st.Text(1, board);
  st.Int(2, value);
  return st.Step() == SQLITE_ROW ? st.ColInt(0) + 1 : 0;
}

std::optional<ServicesStore::Row> ServicesStore::PlayerRow(const std::string& board, const std::string& player) {
  Stmt st(db_, "SELECT value FROM scores WHERE board = ?1 AND player = ?2");
  st.Text(1, board);
  st.Text(2, player);
  if (st.Step() != SQLITE_ROW) return std::nullopt;
  const std::optional<int64_t> value = st.ColNumber(0);
  if (!value) {
    WarnBadScores(board);
    return std::nullopt;
  }
  Row row{player, *value, 0};
  row.rank = RankOf(board, row.value);
  return row;
}

std::optional<ServicesStore::Page> ServicesStore::TopPage(const std::string& board, int64_t offset, int count,
                                                          const std::string& player) {
  if (!db_) return std::nullopt;
  WarnBadScores(board);
  Page page;
  page.offset = std::max<int64_t>(0, offset);
  {
    Stmt st(db_, "SELECT rows FROM boards WHERE board = ?1");
    st.Text(1, board);
    const int rc = st.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
    page.totalRows = rc == SQLITE_ROW ? st.ColNumber(0).value_or(0) : 0;
  }
  Stmt st(db_, "SELECT " BOUNDED_ID ", value FROM scores WHERE board = ?1 AND value < ''"
               " ORDER BY value DESC, player LIMIT ?2 OFFSET ?3");
  st.Text(1, board);
  st.Int(2, std::max(0, count));
  st.Int(3, page.offset);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
    Row row{st.ColText(0), st.ColInt(1), 0};
    // Equal scores share the rank of the first of them; the next rank
    // counts every row above it.
    if (page.rows.empty()) row.rank = RankOf(board, row.value);
    else if (row.value == page.rows.back().value) row.rank = page.rows.back().rank;
    else row.rank = page.offset + static_cast<int64_t>(page.rows.size()) + 1;
    page.rows.push_back(std::move(row));
  }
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
  if (!mine || count <= 0) return TopPage(board, 0, count, player);
  WarnBadScores(board);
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
  read("SELECT " BOUNDED_ID ", value FROM scores WHERE board = ?1 AND value < ''"
       " AND (value > ?2 OR (value = ?2 AND player < ?3)) ORDER BY value ASC, player DESC LIMIT ?4",
       above, &before);
  read("SELECT " BOUNDED_ID ", value FROM scores WHERE board = ?1 AND value < ''"
       " AND (value < ?2 OR (value = ?2 AND player >= ?3)) ORDER BY value DESC, player LIMIT ?4",
       count - static_cast<int>(before.size()), &from);
  Page page;
  {
    Stmt st(db_, "SELECT rows FROM boards WHERE board = ?1");
    st.Text(1, board);
    if (st.Step() == SQLITE_ROW) page.totalRows = st.ColNumber(0).value_or(0);
  }
  // The player's position: the players above, and those of the same score before them.
  Stmt same(db_, "SELECT count(*) FROM scores WHERE board = ?1 AND value = ?2 AND player < ?3");
  same.Text(1, board);
  same.Int(2, mine->value);
  same.Text(3, player);
  if (same.Step() != SQLITE_ROW) return std::nullopt;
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
  if (st.Step() != SQLITE_ROW) return Achievement{};
  const std::optional<int64_t> steps = st.ColNumber(0), unlocked = st.ColNumber(1);
  if (!steps || !unlocked)
    engine::Debug::LogWarning("Services store " + path_ + ": achievement " + id + " of player " + player + " holds " +
                              engine::StoredTypeName(st.ColType(steps ? 1 : 0)) +
                              " where a number belongs; read as not begun, the next report mends it");
  return Achievement{static_cast<int>(std::clamp<int64_t>(steps.value_or(0), 0, INT32_MAX)),
                     unlocked.value_or(0) != 0};
}

// A stored count that is no number (a damaged store) counts as none.
#define STORED_STEPS "(CASE WHEN steps < '' THEN steps ELSE 0 END)"

bool ServicesStore::SetAchievementSteps(const std::string& player, const std::string& id, int steps, int total) {
  const int64_t capped = std::clamp(steps, 0, std::max(1, total));
  return Write({"INSERT INTO achievements(player, id, steps, unlocked) VALUES(?1, ?2, ?3, ?3 >= ?4)"
                " ON CONFLICT(player, id) DO UPDATE SET steps = max(" STORED_STEPS ", excluded.steps),"
                " unlocked = (unlocked IS 1) OR excluded.unlocked",
                {player, id}, {capped, std::max(1, total)}, "achievement\n" + player + "\n" + id, Fold::Max});
}

bool ServicesStore::AddAchievementSteps(const std::string& player, const std::string& id, int steps, int total) {
  if (steps <= 0) return false;
  return Write({"INSERT INTO achievements(player, id, steps, unlocked) VALUES(?1, ?2, min(?3, ?4), ?3 >= ?4)"
                " ON CONFLICT(player, id) DO UPDATE SET steps = min(" STORED_STEPS " + ?3, ?4),"
                " unlocked = (unlocked IS 1) OR " STORED_STEPS " + ?3 >= ?4",
                {player, id}, {steps, std::max(1, total)}, "achievement+\n" + player + "\n" + id, Fold::Sum});
}

bool ServicesStore::IncrementEvent(const std::string& player, const std::string& id, int steps) {
  return Write({"INSERT INTO events(player, id, count) VALUES(?1, ?2, ?3)"
                " ON CONFLICT(player, id) DO UPDATE SET count = (CASE WHEN count < '' THEN count ELSE 0 END) + ?3",
                {player, id}, {steps}, "event\n" + player + "\n" + id, Fold::Sum});
}

int64_t ServicesStore::EventCount(const std::string& player, const std::string& id) {
  if (!db_) return 0;
  Stmt st(db_, "SELECT count FROM events WHERE player = ?1 AND id = ?2");
  st.Text(1, player);
  st.Text(2, id);
  if (st.Step() != SQLITE_ROW) return 0;
  const std::optional<int64_t> count = st.ColNumber(0);
  if (!count)
    engine::Debug::LogWarning("Services store " + path_ + ": event " + id + " of player " + player + " holds " +
                              engine::StoredTypeName(st.ColType(0)) + " where a number belongs; read as 0");
  return count.value_or(0);
}
