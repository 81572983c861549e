// What the games-services server keeps, in PostgreSQL: players and their
// installations, boards, achievements, events, saved games, the remote
// configuration and the replies kept for idempotency keys.
//
// Every statement is prepared once per connection (no SQL is ever built from
// input). Every call takes a connection from the pool for its own time and
// gives it back; a change is one transaction. When the database cannot be
// reached (down, restarting, the pool empty past its wait), a call throws
// DbUnavailable and the pool makes new connections once it answers again.
//
// Idempotency: the calls that change a player's data take `key` (the
// request's Idempotency-Key; empty: none). The first call with a key applies
// the change and keeps its result under (player, key) in the same
// transaction; a repeat applies nothing and returns the kept result, so the
// HTTP side answers it with the same body.
//
// The HTTP side (server/http/) checks the shape of every request
// before it calls here; this side checks what only the data can tell (a
// code that expired, a version that is not a head) and the game's rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;

namespace server {

// The database cannot be reached now; the request gets 503 with Retry-After.
class DbUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fixed number of connections to one database. Acquire waits at most
// `wait` for a free one; a broken connection is dropped and made anew on the
// next Acquire (so the pool heals after a restart of the database).
class Pool {
 public:
  Pool(std::string url, int size);
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  class Lease {
   public:
    Lease(Lease&&) noexcept;
    ~Lease();  // gives the connection back (dropped if it broke)
    PGconn* conn() const { return conn_; }
    // Call when the connection failed under you: it is closed, not reused.
    void MarkBroken() { broken_ = true; }

   private:
    friend class Pool;
    Lease(Pool* pool, PGconn* conn) : pool_(pool), conn_(conn) {}
    Pool* pool_;
    PGconn* conn_;
    bool broken_ = false;
  };
  Lease Acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));

  struct Use {
    int size = 0;
    int busy = 0;
    int idle = 0;
  };
  Use use() const;
  // Closes every idle connection and refuses new leases (the end of a graceful stop).
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The schema's versions, applied in order by `reefpop-server migrate`.
// The server refuses to start on a schema older or newer than its own.
int SchemaVersionWanted();
int SchemaVersionOf(Pool& pool);          // 0: no schema yet
int Migrate(Pool& pool);                  // applies what is missing; returns the version reached

class Store {
 public:
  explicit Store(Pool& pool);

  // ---- players -----------------------------------------------------------
  struct Installation {
    std::string playerId;
    std::string installationId;
    std::string token;  // rp1.<installation id>.<secret>; the store keeps only the secret's hash
    std::string name;
  };
  Installation Register(const std::string& name);
  // The player of a token, or nullopt (unknown, malformed, wrong secret).
  // Constant-time comparison; known installations are cached in memory.
  std::optional<std::string> Authenticate(const std::string& token);
  bool Rename(const std::string& playerId, const std::string& name);
  struct LinkCode {
    std::string code;  // "ABCD-EFGH"
    int expiresInS = 600;
  };
  LinkCode MakeLinkCode(const std::string& playerId);
  // A new installation of the code's player; nullopt: unknown, used or expired.
  std::optional<Installation> RedeemLinkCode(const std::string& code);
  struct SignIn {
    std::string playerId;
    std::string name;
    std::optional<int> daysSinceLastPlayed;
  };
  SignIn SignInNow(const std::string& playerId);
  std::optional<int> DaysSinceLastPlayed(const std::string& playerId);
  struct Profile {
    std::string playerId;
    std::string name;
  };
  std::vector<Profile> Profiles(const std::vector<std::string>& ids);

  // ---- boards --------------------------------------------------------------
  enum class Span { All, Week };
  struct Best {
    int64_t best = 0;
    int64_t weekBest = 0;
  };
  // Keeps max(old, score) all-time and for the server's current week.
  Best SubmitScore(const std::string& board, const std::string& playerId, int64_t score, const std::string& key);
  struct Row {
    std::string playerId;
    std::string name;
    int64_t score = 0;
    int64_t rank = 0;
  };
  struct Page {
    std::vector<Row> rows;
    std::optional<Row> player;
    int64_t total = 0;
    int64_t nextOffset = -1;  // -1: the last page
  };
  Page TopPage(const std::string& board, Span span, int64_t offset, int count, const std::string& asking);
  Page PlayerPage(const std::string& board, Span span, int count, const std::string& asking);
  static int CurrentWeek();  // the game's week rule on the server's clock, from 0

  // ---- achievements and events ------------------------------------------------
  struct Achievement {
    std::string id;
    std::string name;
    std::string description;
    int totalSteps = 1;
    int currentSteps = 0;
    bool unlocked = false;
  };
  std::vector<Achievement> Achievements(const std::string& playerId);
  std::optional<Achievement> ReportProgress(const std::string& playerId, const std::string& id, double percent,
                                            const std::string& key);
  std::optional<Achievement> Increment(const std::string& playerId, const std::string& id, int steps,
                                       const std::string& key);
  int64_t IncrementEvent(const std::string& playerId, const std::string& id, int steps, const std::string& key);

  // ---- saved games ---------------------------------------------------------------
  // The most bytes one saved game holds (a server may be set to take fewer).
  static constexpr size_t kMaxSaveBytes = size_t{1} << 20;
  struct SaveMeta {
    std::string name;
    int64_t version = 0;
    int64_t playTimeMs = 0;
    std::string description;
    int64_t modifiedMs = 0;  // the server's clock
    int64_t size = 0;
    std::string sha256;  // hex
    bool conflict = false;
  };
  std::vector<SaveMeta> ListSaves(const std::string& playerId);
  std::vector<SaveMeta> Heads(const std::string& playerId, const std::string& name);  // empty: none
  enum class ReadResult { Ok, NotFound, Corrupt };
  ReadResult ReadVersion(const std::string& playerId, const std::string& name, int64_t version,
                         std::vector<uint8_t>& bytes, std::string& sha256);
  struct Commit {
    int64_t version = 0;
    bool conflict = false;
    std::vector<SaveMeta> heads;
  };
  Commit CommitSave(const std::string& playerId, const std::string& name, int64_t basedOn, int64_t playTimeMs,
                    const std::string& description, const std::vector<uint8_t>& bytes, const std::string& key);
  // False: `keep` is not a head.
  bool Resolve(const std::string& playerId, const std::string& name, int64_t keep, const std::string& key);
  void DeleteSave(const std::string& playerId, const std::string& name, const std::string& key);

  // ---- remote configuration ------------------------------------------------------
  struct Config {
    std::string body;  // "{}" before one is set
    std::string etag;  // sha256 hex of the body
  };
  Config RemoteConfig();
  void SetRemoteConfig(const std::string& body);

 private:
  Pool& pool_;
  struct Cache;
  std::shared_ptr<Cache> cache_;
};

}  // namespace server
