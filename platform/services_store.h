// The desktop games services' own server: one SQLite file that every profile
// using the same services folder shares (players, each player's best score per
// board, achievement progress, event counts). Several processes may use it at
// once: every change is one transaction, and a score only ever rises (the
// best is kept in the statement, so two writers never lose one). A change
// that finds the store busy (another program holds its lock) never waits: it
// is queued, folded with later changes of the same thing, and retried between
// frames (RetryWaiting), so the game never stops for another program.
//
// The file must be a regular file in its folder (a link is refused). A
// damaged file is moved aside (logged) and a new one made; a store that
// cannot be written (a read-only folder) is read only: queries answer,
// changes fail with a log line. What is read is bounded as what is written:
// names one line of at most kMaxNameBytes, ids at most 64 bytes, and a score
// that is no number (a damaged store) is left out of its board, with a
// warning naming the store.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

  // A display name: one line, at most this many bytes, cut between characters.
  static constexpr size_t kMaxNameBytes = 32;
  static std::string CleanName(std::string_view name);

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
  // Adds steps (up to `total`) in the store itself, so a queued increment
  // never works from a stale count.
  bool AddAchievementSteps(const std::string& player, const std::string& id, int steps, int total);
  bool IncrementEvent(const std::string& player, const std::string& id, int steps);
  int64_t EventCount(const std::string& player, const std::string& id);

  // Writes the changes a busy store refused, in order, without waiting (or
  // waiting up to `waitMs` each); those still refused keep waiting.
  void RetryWaiting(int waitMs = 0);
  size_t waitingChanges() const { return waiting_.size(); }

 private:
  // How a queued change takes in a later one with the same key.
  enum class Fold { Replace, Max, Sum };  // Max and Sum: of the first number
  struct Change {
    const char* sql;
    std::vector<std::string> texts;  // bound first, as ?1, ?2, ...
    std::vector<int64_t> ints;       // then these
    std::string key;
    Fold fold;
  };
  enum class Outcome { Done, Busy, Failed };
  Outcome Apply(const Change& change, int waitMs);
  // True when written or queued; false when it cannot be (logged).
  bool Write(Change change);
  void WarnBadScores(const std::string& board);
  std::optional<Row> PlayerRow(const std::string& board, const std::string& player);
  int64_t RankOf(const std::string& board, int64_t value);

  sqlite3* db_ = nullptr;
  bool writable_ = false;
  std::string path_;
  std::vector<Change> waiting_;
  bool busySaid_ = false;
  std::set<std::string> warnedBoards_;  // boards whose damaged scores were named
};
