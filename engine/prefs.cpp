#include "engine/prefs.h"

#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "engine/log.h"
#include "engine/store_file.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct PrefsState {
  sqlite3* db = nullptr;
  sqlite3_stmt* lookup = nullptr;  // SELECT value FROM prefs WHERE key = ?1
  std::string dir;
  std::string path;
  // The keys asked for or set so far (nullopt: absent). A store is read key by
  // key, as asked: keys nobody asks for are never loaded, however many there are.
  std::map<std::string, std::optional<int>> known;
  std::set<std::string> changed;  // keys set or deleted since the last Save
  bool clearAll = false;          // DeleteAll since the last Save
  bool savingOff = false;         // the store could not be written: read-only or in memory, retried at Save
};

PrefsState& State() {
  static PrefsState state;
  return state;
}

// The profile's own store, for the keys that belong to the player whatever
// store the rest lives in (ShareKeys); closed when there are none.
PrefsState& Shared() {
  static PrefsState state;
  return state;
}
std::set<std::string>& SharedKeys() {
  static std::set<std::string> keys;
  return keys;
}

// The store that holds `key`.
PrefsState& Route(const std::string& key) {
  return Shared().lookup && SharedKeys().count(key) ? Shared() : State();
}

// Statements are always prepared with bound parameters.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

bool Exec(sqlite3* db, const char* sql, std::string* error) {
  Statement st(db, sql);
  if (!st.ok()) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) {
    *error = sqlite3_errmsg(db);
    return false;
  }
  return true;
}

bool IsDamage(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Why an opened store cannot be used; empty when it can. `damaged` tells a
// broken file (to move aside) from a store that is only unavailable now.
std::string Check(sqlite3* db, bool* damaged) {
  *damaged = false;
  std::string error;
  auto fail = [&](int rc, const std::string& what) {
    *damaged = IsDamage(rc);
    return what;
  };
  sqlite3_busy_timeout(db, 2000);
  // Checked before anything writes (the WAL switch rewrites the header), so
  // a damaged file is moved aside exactly as it was found.
  {
    // The quick check reads every page once and keeps nothing: a damaged page
    // shows, and a store of millions of keys opens in a fraction of a second.
    Statement st(db, "PRAGMA quick_check");
    int rc = st.ok() ? st.Step() : sqlite3_errcode(db);
    if (rc != SQLITE_ROW) return fail(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
    const unsigned char* text = sqlite3_column_text(st.get(), 0);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    if (result != "ok") {
      *damaged = true;
      return "integrity check failed: " + result;
    }
  }
  // The table: created when missing, refused when it has another shape.
  bool missing = false;
  {
    Statement st(db, "SELECT name, type, pk FROM pragma_table_info('prefs')");
    if (!st.ok()) return fail(sqlite3_extended_errcode(db), st.error());
    std::map<std::string, std::pair<std::string, int>> columns;
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      auto col = [&](int i) {
        const unsigned char* t = sqlite3_column_text(st.get(), i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
      };
      columns[col(0)] = {col(1), sqlite3_column_int(st.get(), 2)};
    }
    if (rc != SQLITE_DONE) return fail(sqlite3_extended_errcode(db), st.error());
    if (columns.empty()) {
      missing = true;
    } else if (columns.size() != 2 || !columns.count("key") || !columns.count("value") ||
               columns["key"].second != 1) {
      *damaged = true;
      return "unexpected table layout";
    }
  }
  {
    Statement st(db, "PRAGMA journal_mode=WAL");
    int rc = st.ok() ? st.Step() : sqlite3_errcode(db);
    if (rc != SQLITE_ROW) return fail(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
  }
  if (!Exec(db, "PRAGMA synchronous=FULL", &error)) return fail(sqlite3_extended_errcode(db), error);
  if (missing && !Exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value INTEGER)", &error))
    return fail(sqlite3_extended_errcode(db), error);
  return {};
}

sqlite3* OpenDb(const std::string& path, std::string* error, int* rc) {
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (*rc != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(*rc);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// SQLite takes an empty file for an empty database, but the store is never
// empty once made (its first step writes the header), so an empty file is a
// store that lost its contents. With a journal that still holds pages it is
// left to SQLite.
bool LostItsContents(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != 0 || ec) return false;
  std::error_code walError;
  auto wal = fs::file_size(path + "-wal", walError);
  return walError || wal == 0;
}

// A new store is made beside its place and moved in once it holds its table,
// so the store is never an empty file because the game was stopped while
// making it. Whatever fails here shows again when the store itself is opened.
void MakeStoreIfMissing(const std::string& path) {
  std::error_code ec;
  // A missing file reads as not_found with ENOENT in `ec`; any other failure
  // to look is left to the open that follows.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status) || status.type() != fs::file_type::not_found) return;
  const std::string fresh = path + ".new";
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fresh + suffix, ec);
  std::string error;
  int rc = SQLITE_OK;
  sqlite3* db = OpenDb(fresh, &error, &rc);
  if (!db) return;
  bool damaged = false;
  const bool made = Check(db, &damaged).empty();
  sqlite3_close(db);  // a clean close folds the journal into the file
  if (made) fs::rename(fresh, path, ec);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fresh + suffix, ec);
}

// Opens a usable store at path for reading and writing, moving a damaged one
// aside first (logged). When the store cannot be written now (a read-only
// folder, a full disk) it returns nullptr with the reason in `unavailable`,
// unlogged: the caller falls back to reading.
sqlite3* OpenStore(const std::string& path, std::string* unavailable) {
  if (auto why = NotARegularStore(path)) {
    *unavailable = *why + ", not a regular file";
    return nullptr;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    MakeStoreIfMissing(path);
    std::string error;
    int rc = SQLITE_OK;
    bool damaged = false;
    sqlite3* db = nullptr;
    if (attempt == 0 && LostItsContents(path)) {
      damaged = true;
      error = "the file is empty";
    } else {
      db = OpenDb(path, &error, &rc);
    }
    if (damaged) {
      // moved aside below
    } else if (db) {
      error = Check(db, &damaged);
      if (error.empty()) return db;
      sqlite3_close(db);
    } else {
      damaged = IsDamage(rc);
    }
    if (!damaged) {
      *unavailable = error.empty() ? std::string("unknown error") : error;
      return nullptr;
    }
    if (attempt > 0) {
      Debug::LogError("Preferences store " + path + " cannot be opened: " + error + "; settings stay in memory");
      return nullptr;
    }
    std::string moved;
    if (!MoveStoreAside(path, &moved)) {
      Debug::LogError("Preferences store " + path + " is damaged (" + error +
                      ") and cannot be moved aside; settings stay in memory");
      return nullptr;
    }
    Debug::LogError("Preferences store " + path + " is damaged (" + error + "); moved to " + moved +
                    ", using defaults");
  }
  return nullptr;
}

bool PrepareLookup(PrefsState& s) {
  return sqlite3_prepare_v2(s.db, "SELECT value FROM prefs WHERE key = ?1", -1, &s.lookup, nullptr) == SQLITE_OK;
}

void CloseDb(PrefsState& s) {
  sqlite3_finalize(s.lookup);
  s.lookup = nullptr;
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
}

}  // namespace

namespace {

void CloseState(PrefsState& s) {
  CloseDb(s);
  s.savingOff = false;
  s.known.clear();
  s.changed.clear();
  s.clearAll = false;
}

bool OpenState(PrefsState& s, const std::string& dir) {
  CloseState(s);
  s.dir = dir;
  s.path = (fs::path(dir) / "prefs.db").string();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    Debug::LogError("Preferences folder " + dir + " cannot be used: " +
                    (ec ? ec.message() : std::string("not a folder")) + "; settings stay in memory");
    return false;
  }
  std::string unavailable;
  s.db = OpenStore(s.path, &unavailable);
  if (!s.db && !unavailable.empty()) {
    // Progress that can be read is kept; saving waits until the store can be
    // written again (Save tries each time).
    s.savingOff = true;
    s.db = OpenStoreReadOnly(s.path, "SELECT value FROM prefs LIMIT 1");
    if (s.db) {
      Debug::LogError("Preferences store " + s.path + " cannot be written (" + unavailable +
                      "); progress is read from it, but saving is off until it can be written");
    } else {
      Debug::LogError("Preferences store " + s.path + " cannot be opened: " + unavailable +
                      "; settings stay in memory");
    }
  }
  if (s.db && !PrepareLookup(s)) {
    Debug::LogError("Preferences store " + s.path + " cannot be read: " + sqlite3_errmsg(s.db) +
                    "; settings stay in memory");
    CloseDb(s);
  }
  return s.db != nullptr && !s.savingOff;
}

}  // namespace

bool PlayerPrefs::Open(const std::string& dir) {
  Close();
  return OpenState(State(), dir);
}

bool PlayerPrefs::ShareKeys(const std::string& dir, const std::vector<std::string>& keys) {
  SharedKeys() = {keys.begin(), keys.end()};
  return OpenState(Shared(), dir);
}

void PlayerPrefs::Close() {
  CloseState(State());
  CloseState(Shared());
  SharedKeys().clear();
}

std::string PlayerPrefs::path() { return State().path; }

namespace {

// The stored value of `key`, read from the store on first asking.
std::optional<int> Lookup(const std::string& key) {
  PrefsState& s = Route(key);
  if (auto it = s.known.find(key); it != s.known.end()) return it->second;
  std::optional<int> value;
  if (s.lookup && !s.clearAll) {
    sqlite3_bind_text(s.lookup, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(s.lookup);
    if (rc == SQLITE_ROW && sqlite3_column_type(s.lookup, 0) == SQLITE_INTEGER) {
      value = static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_column_int64(s.lookup, 0), INT_MIN, INT_MAX));
    } else if (rc == SQLITE_ROW) {
      // Only another program writes anything but integers here.
      Debug::LogWarning("Preferences store " + s.path + ": " + key + " holds " +
                        StoredTypeName(sqlite3_column_type(s.lookup, 0)) + ", not a whole number; using its default");
    } else if (rc != SQLITE_DONE) {
      Debug::LogError("Preferences store " + s.path + ": cannot read " + key + " (" + sqlite3_errmsg(s.db) +
                      "); using its default");
    }
    sqlite3_reset(s.lookup);
    sqlite3_clear_bindings(s.lookup);
  }
  s.known.emplace(key, value);
  return value;
}

}  // namespace

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) { return Lookup(key).value_or(defaultValue); }

void PlayerPrefs::SetInt(const std::string& key, int value) {
  PrefsState& s = Route(key);
  s.known[key] = value;
  s.changed.insert(key);
}

bool PlayerPrefs::HasKey(const std::string& key) { return Lookup(key).has_value(); }

void PlayerPrefs::DeleteKey(const std::string& key) {
  PrefsState& s = Route(key);
  if (!Lookup(key)) return;
  s.known[key] = std::nullopt;
  s.changed.insert(key);
}

void PlayerPrefs::DeleteAll() {
  PrefsState& own = State();
  own.known.clear();
  own.changed.clear();
  own.clearAll = true;
  // The profile's store under a pack holds the game's own progress too: only
  // the keys it shares with the pack go.
  PrefsState& shared = Shared();
  for (const std::string& key : SharedKeys()) {
    shared.known[key] = std::nullopt;
    shared.changed.insert(key);
  }
}

namespace {

bool SaveState(PrefsState& s) {
  if (s.savingOff) {
    std::string unavailable;
    sqlite3* writable = OpenStore(s.path, &unavailable);
    if (!writable) return false;  // said when saving went off
    CloseDb(s);
    s.db = writable;
    s.savingOff = false;
    if (!PrepareLookup(s)) {
      Debug::LogError("Preferences store " + s.path + " cannot be read: " + sqlite3_errmsg(s.db));
      CloseDb(s);
      return false;
    }
    Debug::Log("Preferences store " + s.path + " can be written again; saving is back on");
  }
  if (!s.db) {
    Debug::LogError("Preferences not saved: no store (" + (s.path.empty() ? std::string("not opened") : s.path) + ")");
    return false;
  }
  if (s.changed.empty() && !s.clearAll) return true;
  std::string error;
  auto failed = [&](const std::string& what) {
    std::string ignored;
    Exec(s.db, "ROLLBACK", &ignored);
    Debug::LogError("Preferences not saved to " + s.path + ": " + what);
    return false;
  };
  if (!Exec(s.db, "BEGIN IMMEDIATE", &error)) {
    Debug::LogError("Preferences not saved to " + s.path + ": " + error);
    return false;
  }
  if (s.clearAll && !Exec(s.db, "DELETE FROM prefs", &error)) return failed(error);
  Statement upsert(s.db, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
  Statement remove(s.db, "DELETE FROM prefs WHERE key = ?1");
  if (!upsert.ok() || !remove.ok()) return failed(sqlite3_errmsg(s.db));
  for (const std::string& key : s.changed) {
    const std::optional<int>& value = s.known[key];
    Statement& st = value ? upsert : remove;
    sqlite3_bind_text(st.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) sqlite3_bind_int(st.get(), 2, *value);
    int rc = st.Step();
    std::string stepError = rc == SQLITE_DONE ? std::string() : st.error();
    st.Reset();
    if (rc != SQLITE_DONE) return failed(stepError);
  }
  if (!Exec(s.db, "COMMIT", &error)) return failed(error);
  s.changed.clear();
  s.clearAll = false;
  return true;
}

}  // namespace

bool PlayerPrefs::Save() {
  // The player's own keys first: a failed pack store still keeps them.
  const bool shared = !Shared().lookup || SaveState(Shared());
  return SaveState(State()) && shared;
}

}  // namespace engine
