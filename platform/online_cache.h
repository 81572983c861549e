// The online games services' store on this machine, one SQLite file in the
// profile folder: the outbox of changes not yet accepted by the server, in
// the order made, each with the idempotency key it was given when queued;
// and the cache the game reads while the server cannot be reached (the
// player's bests and achievement steps, the last page of each board, the
// names seen on them, the saved games' versions and bytes).
//
// A change is in the file when Queue returns (its transaction is
// committed), so a game that quits or crashes before sending it sends it at
// its next start. One game uses a profile at a time, so the file has one
// writer. Its log is folded back into the file on a thread of its own
// (a checkpoint flushes to disk, which can take longer than a frame).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

class OnlineCache {
 public:
  struct Change {
    int64_t seq = 0;
    std::string method;
    std::string path;  // may name "{player}", filled when sent
    std::string body;
    std::string key;   // Idempotency-Key
    std::string what;  // for the log: "score", "achievement", "event", "saved game"
    int attempts = 0;
  };
  struct SavedGame {
    std::string name{};
    int64_t version = 0;  // the version opened or committed last (0: none)
    int64_t playTimeMs = 0;
    int64_t modifiedMs = 0;
    std::string description{};
    std::string bytes{};
    bool hasBytes = false;
  };

  // Opens (or makes) the file. False, logged, when it cannot be used.
  bool Open(const std::string& path);
  void Close();
  ~OnlineCache() { Close(); }
  bool open() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // ---- the outbox ----
  // Writes the change whole with a new key; false (logged) when it cannot be kept.
  bool Queue(Change change);
  std::optional<Change> Front();
  // Kept in memory (the file has one writer), so asking costs no query.
  size_t Count() const { return count_; }
  void Remove(int64_t seq);
  void CountAttempt(int64_t seq);
  std::vector<Change> All();

  // ---- the cache ----
  void SetValue(const std::string& key, const std::string& value);
  std::optional<std::string> Value(const std::string& key);
  // Keeps the higher of the kept best and `value`; returns the best.
  int64_t RaiseBest(const std::string& board, int64_t value);
  std::optional<int64_t> Best(const std::string& board);
  // Steps only rise.
  void RaiseSteps(const std::string& id, int steps, bool unlocked);
  std::optional<std::pair<int, bool>> Steps(const std::string& id);
  void SetPage(const std::string& board, const std::string& start, const std::string& json);
  std::optional<std::string> Page(const std::string& board, const std::string& start);
  void SetName(const std::string& playerId, const std::string& name);
  std::optional<std::string> Name(const std::string& playerId);
  void SetSavedGame(const SavedGame& game);
  std::optional<SavedGame> GetSavedGame(const std::string& name);
  void ForgetSavedGame(const std::string& name);
  // Everything cached of the player (not the outbox): another player plays here now.
  void ForgetPlayer();

  // A new idempotency key: 32 random letters and digits.
  static std::string NewKey();

 private:
  bool Exec(const char* sql);
  // Counts a write; every so many, the checkpointer folds the log in.
  void Wrote();
  void StopCheckpointer();
  sqlite3* db_ = nullptr;
  std::string path_;
  size_t count_ = 0;
  int writes_ = 0;
  std::thread checkpointer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false, stop_ = false;
};
