// The desktop games services' own server: one SQLite file that every profile
// using the same services folder shares (players, each player's best score per
// board, achievement progress, event counts). Several processes may use it at
// once: every change is one transaction, a busy store is waited for (busy
// timeout) and retried, and a score only ever rises (the best is kept in the
// statement, so two writers never lose one).
//
// A damaged file is moved aside (logged) and a new one made; a store that
// cannot be written (a read-only folder) is read only: queries answer, changes
// fail with a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

class ServicesStore {
 public:
  struct Row {
    std::string playerId;
    int64_t value = 0;
    int64_t rank = 0;
  };
  struct Page {
    std::vector<Row> rows;
    int64_t offset = 0;      // position of the first row (0: the top)
    int64_t totalRows = 0;
    std::optional<Row> player;  // the asking player's row
  };
  struct Achievement {
    int steps = 0;
    bool unlocked = false;
  };

  // Opens (or makes) DIR/services.db. False when there is no store at all.
  bool Open(const std::string& dir);
  void Close();
  ~ServicesStore() { Close(); }
  bool writable() const { return writable_; }
  const std::string& path() const { return path_; }

  // The player's row: name and when they last played (milliseconds since
  // the epoch). Returns the previous last-played time (nullopt: new player).
  bool TouchPlayer(const std::string& id, const std::string& name, int64_t nowMs,
                   std::optional<int64_t>* previousMs = nullptr);
  // Names of the given players that the store knows, in the order asked.
  std::vector<std::pair<std::string, std::string>> PlayerNames(const std::vector<std::string>& ids);
  std::vector<std::pair<std::string, std::string>> AllPlayers();

  // Keeps max(old, score) as the player's best on the board.
  bool SubmitScore(const std::string& board, const std::string& player, int64_t score);
  // Rows by best score (ties share the rank of the first of them: 1, 2, 2, 4),
  // `count` rows from `offset`, with the asking player's own row.
  std::optional<Page> TopPage(const std::string& board, int64_t offset, int count, const std::string& player);
  // The page that holds the player's row in its middle (the top page when
  // they have no score).
  std::optional<Page> PlayerPage(const std::string& board, int count, const std::string& player);

  std::optional<Achievement> GetAchievement(const std::string& player, const std::string& id);
  // Steps only rise; unlocked once they reach `total`.
  bool SetAchievementSteps(const std::string& player, const std::string& id, int steps, int total);
  bool IncrementEvent(const std::string& player, const std::string& id, int steps);
  int64_t EventCount(const std::string& player, const std::string& id);

 private:
  // Runs `sql` (bound by `bind`) until it is not busy, at most a few times.
  template <class Bind>
  bool Write(const char* sql, Bind bind);
  std::optional<Row> PlayerRow(const std::string& board, const std::string& player);
  int64_t RankOf(const std::string& board, int64_t value);

  sqlite3* db_ = nullptr;
  bool writable_ = false;
  std::string path_;
};
