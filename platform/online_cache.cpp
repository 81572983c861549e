/*
 * Keeps one SQLite file with an outbox of changes to send and tables the game can read back later.
 * Open must succeed before anything is kept; a sender then takes Front, tries it, and calls Remove
 * or CountAttempt with its seq. The single-statement methods prepare a short-lived Query, bind its
 * values in order and step it. Wrote counts changes and wakes a second thread, with a connection
 * of its own, that checkpoints the log; due_ and stop_ are passed to it under mutex_. Close ends
 * that thread before it closes the main connection.
 */
#include "platform/online_cache.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>

#include "engine/log.h"
#include "engine/store_file.h"

namespace {

// Automatic checkpoints are off (wal_autocheckpoint=0), so a commit does not pay for one; Wrote
// asks the checkpointer instead. IF NOT EXISTS lets the same text run on a new file and on an
// existing one. AUTOINCREMENT keeps a removed seq from being used again, so a late Remove cannot
// hit another change.
const char* const kSchema =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;"
    "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT NOT NULL,"
    " path TEXT NOT NULL, body TEXT NOT NULL, key TEXT NOT NULL, what TEXT NOT NULL, attempts INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS bests(board TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS steps(id TEXT PRIMARY KEY, steps INTEGER NOT NULL, unlocked INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS pages(board TEXT NOT NULL, start TEXT NOT NULL, json TEXT NOT NULL,"
    " PRIMARY KEY(board, start));"
    "CREATE TABLE IF NOT EXISTS names(player TEXT PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS saves(name TEXT PRIMARY KEY, version INTEGER NOT NULL, play_ms INTEGER NOT NULL,"
    " modified_ms INTEGER NOT NULL, description TEXT NOT NULL, bytes BLOB);";

// One prepared statement, its values bound in order.
class Query {
 public:
  Query(sqlite3* db, const char* sql) : db_(db) {
    // A statement that cannot be prepared leaves st_ null; Row and Run then answer false, so
    // callers need no check of their own.
    if (db && sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  ~Query() { sqlite3_finalize(st_); }
  Query& operator<<(const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be bound. Parameters count
    // from 1, hence the increment first.
    sqlite3_bind_text(st_, ++bound_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& operator<<(int64_t v) {
    sqlite3_bind_int64(st_, ++bound_, v);
    return *this;
  }
  Query& NullValue() {
    sqlite3_bind_null(st_, ++bound_);
    return *this;
  }
  bool Row() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
  // Runs a change; false (logged) when the store refused it.
  bool Run() {
    if (st_ && sqlite3_step(st_) == SQLITE_DONE) return true;
    engine::Debug::LogWarning(std::string("GamesServices : the offline cache refused a change: ") +
                              (db_ ? sqlite3_errmsg(db_) : "not open"));
    return false;
  }
  std::string Text(int i) const {
    // Read as a blob with its byte count, so zero bytes inside a saved game survive. A NULL and an
    // empty column both give an empty string; Null tells them apart.
    const auto* t = static_cast<const char*>(sqlite3_column_blob(st_, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st_, i))) : std::string();
  }
  int64_t Int(int i) const { return sqlite3_column_int64(st_, i); }
  bool Null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int bound_ = 0;
};

}  // namespace

bool OnlineCache::Open(const std::string& path) {
  Close();
  path_ = path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (auto why = engine::NotARegularStore(path)) {
    engine::Debug::LogError("GamesServices : the offline cache " + path + " cannot be opened: " + *why);
    return false;
  }
  // The second pass is for the new file made after a damaged one was moved aside; a failure there
  // is final.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    char* err = nullptr;
    if (rc == SQLITE_OK) {
      // The checkpointer's connection can hold a lock for a moment; wait up to 100 ms rather than
      // fail at once.
      sqlite3_busy_timeout(db, 100);
      rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &err);
    }
    if (rc == SQLITE_OK) {
      db_ = db;
      Query q(db_, "SELECT count(*) FROM outbox");
      count_ = q.Row() ? static_cast<size_t>(q.Int(0)) : 0;
      return true;
    }
    // Copied before sqlite3_free and sqlite3_close, which end the life of these messages.
    const std::string why = err ? err : (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_free(err);
    // The low byte is the primary code: the extended SQLITE_CORRUPT_INDEX, 779, gives 779 & 255 =
    // 11, which is SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    sqlite3_close(db);
    std::string moved;
    const bool damaged = primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
    if (!damaged || attempt > 0 || !engine::MoveStoreAside(path, &moved)) {
      engine::Debug::LogError("GamesServices : the offline cache " + path + " cannot be used: " + why);
      return false;
    }
    engine::Debug::LogError("GamesServices : the offline cache " + path + " is damaged (" + why + "); moved to " +
                            moved + ", starting a new one");
  }
  return false;
}

// Writes between two checkpoints: a log of a few hundred small pages.
constexpr int kWritesPerCheckpoint = 200;

void OnlineCache::Wrote() {
  if (++writes_ < kWritesPerCheckpoint) return;
  writes_ = 0;
  // Started when the first checkpoint is due, so a session with few writes never starts it. If its
  // own open fails the thread ends but stays joinable, so it is not started again before Close,
  // and StopCheckpointer still joins it.
  if (!checkpointer_.joinable()) {
    checkpointer_ = std::thread([this, path = path_] {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return;  // the main connection's close folds the log in then
      }
      sqlite3_busy_timeout(db, 100);
      std::unique_lock lock(mutex_);
      for (;;) {
        // The predicate is tested before sleeping, so a request made before the thread got here is
        // not lost. Several requests during one checkpoint merge into one.
        wake_.wait(lock, [this] { return due_ || stop_; });
        if (stop_) break;
        due_ = false;
        // Released during the checkpoint, so that Wrote does not wait for the disk.
        lock.unlock();
        // PASSIVE copies what it can without waiting for readers or the writer; what is left goes
        // with a later checkpoint.
        sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
      }
      sqlite3_close(db);
    });
  }
  {
    std::lock_guard lock(mutex_);
    due_ = true;
  }
  wake_.notify_one();
}

void OnlineCache::StopCheckpointer() {
  if (!checkpointer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  checkpointer_.join();
  // Reset for a later Open, whose new thread would otherwise stop at once.
  stop_ = due_ = false;
}

void OnlineCache::Close() {
  // The thread's connection must be gone first: SQLite folds the log into the file when the last
  // connection closes.
  StopCheckpointer();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  count_ = 0;
}

bool OnlineCache::Exec(const char* sql) { return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::string OnlineCache::NewKey() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device rd;
  // 0 to 61 covers the 62 characters and leaves out the array's closing zero.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string key;
  for (int i = 0; i < 32; ++i) key += kAlphabet[pick(rd)];
  return key;
}

bool OnlineCache::Queue(Change change) {
  // A key already given is kept. It is stored with the change, so a retry sends the same one, even
  // after a restart.
  if (change.key.empty()) change.key = NewKey();
  Query q(db_, "INSERT INTO outbox(method, path, body, key, what, attempts) VALUES(?, ?, ?, ?, ?, 0)");
  q << change.method << change.path << change.body << change.key << change.what;
  if (!q.Run()) return false;
  ++count_;
  Wrote();
  return true;
}

// Reads the change with the lowest seq and leaves it in place, so it is offered again until
// Remove.
std::optional<OnlineCache::Change> OnlineCache::Front() {
  Query q(db_, "SELECT seq, method, path, body, key, what, attempts FROM outbox ORDER BY seq LIMIT 1");
  if (!q.Row()) return std::nullopt;
  return Change{q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), static_cast<int>(q.Int(6))};
}

std::vector<OnlineCache::Change> OnlineCache::All() {
  std::vector<Change> out;
  Query q(db_, "SELECT seq, method, path, body, key, what, attempts FROM outbox ORDER BY seq");
  while (q.Row())
    out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), q.Text(5), static_cast<int>(q.Int(6))});
  return out;
}

void OnlineCache::Remove(int64_t seq) {
  Query q(db_, "DELETE FROM outbox WHERE seq = ?");
  // The count drops only when a row really went, so removing a seq twice counts once; the last
  // test keeps the unsigned count from wrapping below zero.
  if ((q << seq).Run() && sqlite3_changes(db_) > 0 && count_ > 0) --count_;
  Wrote();
}

void OnlineCache::CountAttempt(int64_t seq) {
  Wrote();
  Query q(db_, "UPDATE outbox SET attempts = attempts + 1 WHERE seq = ?");
  (q << seq).Run();
}

void OnlineCache::SetValue(const std::string& key, const std::string& value) {
  Wrote();
  Query q(db_, "INSERT INTO kv VALUES(?, ?) ON CONFLICT DO UPDATE SET value = excluded.value");
  (q << key << value).Run();
}

std::optional<std::string> OnlineCache::Value(const std::string& key) {
  Query q(db_, "SELECT value FROM kv WHERE key = ?");
  q << key;
  if (!q.Row()) return std::nullopt;
  return q.Text(0);
}

int64_t OnlineCache::RaiseBest(const std::string& board, int64_t value) {
  Wrote();
  // With 500 kept, 300 leaves 500 and 700 makes it 700.
  Query q(db_, "INSERT INTO bests VALUES(?, ?) ON CONFLICT DO UPDATE SET value = max(value, excluded.value)");
  (q << board << value).Run();
  // Read back, as the kept best may be higher than value; value itself is the answer when the read
  // finds nothing.
  return Best(board).value_or(value);
}

std::optional<int64_t> OnlineCache::Best(const std::string& board) {
  Query q(db_, "SELECT value FROM bests WHERE board = ?");
  q << board;
  if (!q.Row()) return std::nullopt;
  return q.Int(0);
}

// The maximum works for unlocked as well: it is stored as 0 or 1, so a later false cannot lock an
// achievement again.
void OnlineCache::RaiseSteps(const std::string& id, int steps, bool unlocked) {
  Wrote();
  Query q(db_,
          "INSERT INTO steps VALUES(?, ?, ?) ON CONFLICT DO UPDATE SET steps = max(steps, excluded.steps),"
          " unlocked = max(unlocked, excluded.unlocked)");
  (q << id << int64_t{steps} << int64_t{unlocked}).Run();
}

std::optional<std::pair<int, bool>> OnlineCache::Steps(const std::string& id) {
  Query q(db_, "SELECT steps, unlocked FROM steps WHERE id = ?");
  q << id;
  if (!q.Row()) return std::nullopt;
  return std::pair{static_cast<int>(q.Int(0)), q.Int(1) != 0};
}

void OnlineCache::SetPage(const std::string& board, const std::string& start, const std::string& json) {
  Wrote();
  Query q(db_, "INSERT INTO pages VALUES(?, ?, ?) ON CONFLICT DO UPDATE SET json = excluded.json");
  (q << board << start << json).Run();
}

std::optional<std::string> OnlineCache::Page(const std::string& board, const std::string& start) {
  Query q(db_, "SELECT json FROM pages WHERE board = ? AND start = ?");
  q << board << start;
  if (!q.Row()) return std::nullopt;
  return q.Text(0);
}

void OnlineCache::SetName(const std::string& playerId, const std::string& name) {
  Wrote();
  Query q(db_, "INSERT INTO names VALUES(?, ?) ON CONFLICT DO UPDATE SET name = excluded.name");
  (q << playerId << name).Run();
}

std::optional<std::string> OnlineCache::Name(const std::string& playerId) {
  Query q(db_, "SELECT name FROM names WHERE player = ?");
  q << playerId;
  if (!q.Row()) return std::nullopt;
  return q.Text(0);
}

void OnlineCache::SetSavedGame(const SavedGame& game) {
  Wrote();
  Query q(db_,
          "INSERT INTO saves VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT DO UPDATE SET version = excluded.version,"
          " play_ms = excluded.play_ms, modified_ms = excluded.modified_ms, description = excluded.description,"
          " bytes = excluded.bytes");
  q << game.name << game.version << game.playTimeMs << game.modifiedMs << game.description;
  // NULL means the bytes are not held here; a saved game of zero bytes is stored as an empty
  // value, and hasBytes in GetSavedGame keeps the difference.
  if (game.hasBytes) q << game.bytes;
  else q.NullValue();
  q.Run();
}

std::optional<OnlineCache::SavedGame> OnlineCache::GetSavedGame(const std::string& name) {
  Query q(db_, "SELECT version, play_ms, modified_ms, description, bytes FROM saves WHERE name = ?");
  q << name;
  if (!q.Row()) return std::nullopt;
  return SavedGame{name, q.Int(0), q.Int(1), q.Int(2), q.Text(3), q.Text(4), !q.Null(4)};
}

void OnlineCache::ForgetSavedGame(const std::string& name) {
  Query q(db_, "DELETE FROM saves WHERE name = ?");
  (q << name).Run();
}

void OnlineCache::ForgetPlayer() {
  // One transaction, so a crash midway leaves the cache as it was instead of half emptied.
  Exec("BEGIN; DELETE FROM bests; DELETE FROM steps; DELETE FROM pages; DELETE FROM names; DELETE FROM saves;"
       " DELETE FROM kv; COMMIT;");
}
