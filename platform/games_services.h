// The games-services client as the game sees it: sign-in, leaderboards,
// achievements, events, player data and saved games.
//
// Threading: every completion runs on the main thread, one frame after the
// call or later, never inside the call. A client puts its replies on its
// reply queue (Post); the queue is emptied once a frame by DeliverDue(),
// which runs what was posted in an earlier frame. A completion must capture
// nothing that may be gone when it runs (look objects up again, or hold a
// weak reference). Work that may take long (reading files) comes as a job of
// steps (PostJob): DeliverDue gives the jobs a bounded number of bytes a
// frame, and a job's reply keeps its place in the queue until it is done, so
// no frame waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client_slot.h"

// The request status of a reply.
enum class RequestStatus : int {
  Success = 1,
  Timeout = -1,
  InternalError = -2,
  AuthenticationError = -3,
  BadInput = -4,
};
const char* ToString(RequestStatus status);

// A player as the service knows them. `picture` names a sprite (empty: none).
struct PlayerProfile {
  std::string id;
  std::string name;
  std::string picture;
  bool operator==(const PlayerProfile&) const = default;
};

// One row of a leaderboard.
struct LeaderboardScore {
  std::string playerId;
  int64_t value = 0;
  int64_t rank = 0;        // 1 for the best; equal values share a rank
  std::string formatted;   // the value as the service shows it
  bool operator==(const LeaderboardScore&) const = default;
};

enum class ScoreStart { Top, PlayerCentered };

// A page of a leaderboard. Not valid: nothing else is filled.
struct ScorePage {
  RequestStatus status = RequestStatus::InternalError;
  std::string boardId{};
  std::string title{};
  std::vector<LeaderboardScore> scores{};
  std::optional<LeaderboardScore> playerScore{};  // the local player's row, when they have one
  std::string nextPageToken{};                  // empty: no further page
  int64_t totalRows = 0;
  bool offline = false;  // the server could not be reached: the last page it gave, from the cache
  bool Valid() const { return status == RequestStatus::Success; }
};

// The player's statistics. `code` follows the service's common status codes:
// 0 or below is a success (0 fresh, -1 from the cache), above 0 a failure.
struct PlayerStats {
  int code = 0;
  std::optional<int> daysSinceLastPlayed{};
};

// One achievement and the local player's progress on it.
struct AchievementState {
  std::string id;
  std::string name;
  std::string description;
  int currentSteps = 0;
  int totalSteps = 1;  // 1: not incremental
  bool unlocked = false;
};

// The description of a saved game. `lastModifiedMs` counts from the Unix epoch.
struct SavedGameMeta {
  std::string name{};
  std::string description{};
  int64_t totalTimePlayedMs = 0;
  int64_t lastModifiedMs = 0;
  bool isOpen = false;
};

// A leaderboard of the game: its id and the service's title for it.
struct BoardInfo {
  std::string id;
  std::string title;
};

struct ServicesScreens;

class GamesServices : public ClientSlot<GamesServices, "GamesServices"> {
 public:
  using Done = std::function<void(bool success)>;
  using ScoresDone = std::function<void(const ScorePage&)>;
  using ProfilesDone = std::function<void(const std::vector<PlayerProfile>&)>;
  using FriendsDone = std::function<void(bool ok, const std::vector<PlayerProfile>&)>;
  using StatsDone = std::function<void(const PlayerStats&)>;
  using SavedGameDone = std::function<void(RequestStatus, const SavedGameMeta&)>;
  using ReadDone = std::function<void(RequestStatus, const std::vector<uint8_t>&)>;

  virtual ~GamesServices() = default;

  // Whether this platform has a games-services client at all.
  virtual bool Available() const { return true; }

  // ---- the player -----------------------------------------------------------
  virtual void Activate() = 0;
  virtual bool IsSignedIn() const = 0;
  // Starts a sign-in of the local player; `done` (may be empty) hears the result.
  virtual void SignIn(Done done) = 0;
  virtual std::string LocalPlayerId() const = 0;
  virtual std::string LocalPlayerName() const = 0;
  virtual std::string LocalPlayerPicture() const = 0;
  virtual void LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) = 0;
  virtual void LoadFriends(FriendsDone done) = 0;
  virtual void LoadPlayerStats(StatsDone done) = 0;

  // ---- leaderboards, achievements, events -------------------------------------
  // Reports a score; the service keeps each player's best.
  virtual void SubmitScore(const std::string& boardId, int64_t score, Done done) = 0;
  virtual void ShowLeaderboards() = 0;
  virtual void ShowLeaderboard(const std::string& boardId) = 0;
  virtual void ShowAchievements() = 0;
  // Progress in percent (100: unlocked).
  virtual void ReportAchievementProgress(const std::string& id, double progress, Done done) = 0;
  virtual void IncrementAchievement(const std::string& id, int steps, Done done) = 0;
  virtual void LoadAchievements(std::function<void(bool ok, const std::vector<AchievementState>&)> done) = 0;
  // A page of public all-time scores.
  virtual void LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) = 0;
  virtual void LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) = 0;
  virtual void IncrementEvent(const std::string& id, int steps) = 0;
  // The game's leaderboards, in the order the service lists them.
  virtual std::vector<BoardInfo> Boards() const { return {}; }

  // ---- saved games --------------------------------------------------------------
  // Opens (or creates) the saved game `name`, from the cache or the network; of
  // two conflicting versions the one with the longest play time wins.
  virtual void OpenSavedGame(const std::string& name, SavedGameDone done) = 0;
  virtual void ReadSavedGame(const SavedGameMeta& game, ReadDone done) = 0;
  // Writes new bytes with a new play time and description.
  virtual void CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs,
                               const std::string& description, SavedGameDone done) = 0;
  virtual void DeleteSavedGame(const SavedGameMeta& game) = 0;
  // Every saved game of the player, the latest first (for a picker).
  using SavedGamesDone = std::function<void(RequestStatus, const std::vector<SavedGameMeta>&)>;
  virtual void LoadSavedGames(SavedGamesDone done);
  // The picker of saved games; the choice (or a cancel, with a status other
  // than success) goes to `done`.
  virtual void ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                              SavedGameDone done) = 0;

  // ---- linking a second machine to the player ----------------------------------
  // A one-time code (empty with a failure) that another machine redeems to
  // play as this player; only a client with a server has them.
  using LinkCodeDone = std::function<void(RequestStatus, const std::string& code, int expiresInS)>;
  virtual bool HasLinkCodes() const { return false; }
  virtual void MakeLinkCode(LinkCodeDone done);
  // Makes this machine play as the player whose code it is.
  virtual void RedeemLinkCode(const std::string& code, Done done);

  // ---- replies --------------------------------------------------------------------
  // Runs the replies posted in an earlier frame, in the order posted. A reply
  // may post new ones; those wait for a later frame.
  void DeliverDue();
  // Runs every reply posted so far, whatever its frame (tests: "a frame later"),
  // its jobs finished at once.
  void DeliverAll();
  // The bytes the jobs may read in one frame, together.
  static constexpr uint64_t kJobBytesPerFrame = 1u << 20;
  size_t pendingReplies() const { return pending_.size(); }
  // Work a client does once a frame, before the replies (retrying what could
  // not be done at once). Never blocks.
  virtual void BetweenFrames() {}

  // The client in use (Current, Installed, SetCurrent) is the ClientSlot's:
  // installed once at start-up, the desktop client or the absent one by the
  // app, a fake by tests.
  // The game's screens, installed once at start-up, for every client.
  static void SetScreens(ServicesScreens screens);
  static const ServicesScreens& Screens();

 protected:
  // The game's own screens (Screens()), for a client that draws none; a
  // screen the run has not is a log line. The picker answers a player who
  // is not signed in, or a run without it, a frame later with a failure.
  static void ShowOwnLeaderboards();
  static void ShowOwnLeaderboard(const std::string& boardId);
  static void ShowOwnAchievements();
  void ShowOwnPicker(bool signedIn, const std::string& title, int maxShown, bool allowDelete, SavedGameDone done);

  void Post(std::function<void()> reply);
  // A job: each call reads on, taking what it read from the budget, and
  // returns the reply once done (empty before). It must touch nothing of this
  // object; its first step comes with the frame a posted reply would run in.
  using Job = std::function<std::function<void()>(uint64_t& budget)>;
  void PostJob(Job job);

 private:
  struct Pending {
    long frame;
    std::function<void()> reply;
    Job job;  // set: the reply is still to come from it
  };
  std::vector<Pending> pending_;
};

// What the game draws for a client that has no screens of its own (every one
// here): all boards, one board, the achievements and the saved-game picker.
// Each may be empty (then nothing is shown and a line is logged).
// `savedGames` hears the player's choice through `done`.
struct ServicesScreens {
  std::function<void()> leaderboards;
  std::function<void(const std::string& boardId)> leaderboard;
  std::function<void()> achievements;
  std::function<void(const std::string& title, int maxShown, bool allowDelete, GamesServices::SavedGameDone done)>
      savedGames;
};

// A platform without a games-services client (a headless run without
// --services): the player is never signed in, every request fails with a log
// line and nothing is shown.
class NoGamesServices : public GamesServices {
 public:
  bool Available() const override { return false; }
  void Activate() override {}
  bool IsSignedIn() const override { return false; }
  void SignIn(Done done) override;
  std::string LocalPlayerId() const override { return ""; }
  std::string LocalPlayerName() const override { return ""; }
  std::string LocalPlayerPicture() const override { return ""; }
  void LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) override;
  void LoadFriends(FriendsDone done) override;
  void LoadPlayerStats(StatsDone done) override;
  void SubmitScore(const std::string& boardId, int64_t score, Done done) override;
  void ShowLeaderboards() override;
  void ShowLeaderboard(const std::string& boardId) override;
  void ShowAchievements() override;
  void ReportAchievementProgress(const std::string& id, double progress, Done done) override;
  void IncrementAchievement(const std::string& id, int steps, Done done) override;
  void LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) override;
  void LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) override;
  void LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) override;
  void IncrementEvent(const std::string&, int) override {}
  void OpenSavedGame(const std::string& name, SavedGameDone done) override;
  void ReadSavedGame(const SavedGameMeta& game, ReadDone done) override;
  void CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs,
                       const std::string& description, SavedGameDone done) override;
  void DeleteSavedGame(const SavedGameMeta&) override {}
  void ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                      SavedGameDone done) override;
};

// Scripted by tests: every outcome is a member to set before the call, and
// every request is recorded. Replies wait for DeliverReplies() (or the frame
// after the call, like any client).
class FakeGamesServices : public GamesServices {
 public:
  struct Submission {
    std::string leaderboardId;
    int64_t score;
    bool operator==(const Submission&) const = default;
  };
  struct Commit {
    std::string name;
    std::vector<uint8_t> bytes;
    int64_t playTimeMs;
    std::string description;
  };
  struct Picker {
    std::string title;
    int maxShown;
    bool allowCreate, allowDelete;
  };

  // ---- the script ----
  bool signedIn = false;
  bool signInSucceeds = true;
  bool submitSucceeds = true;
  bool achievementSucceeds = true;
  std::string playerId = "p-local";
  std::string playerName = "Local Player";
  // What a score query returns: the status, and the page (its status is set
  // from scoresStatus). A player-centred query gets playerScore as well.
  RequestStatus scoresStatus = RequestStatus::Success;
  ScorePage page;
  // Profiles the service knows; a query for another id leaves it out.
  std::vector<PlayerProfile> profiles;
  bool friendsOk = true;
  std::vector<PlayerProfile> friends;
  PlayerStats stats;
  RequestStatus openStatus = RequestStatus::Success;
  SavedGameMeta openedGame;  // what a successful open returns (its name set from the call)
  RequestStatus readStatus = RequestStatus::Success;
  std::vector<uint8_t> readBytes;
  RequestStatus commitStatus = RequestStatus::Success;

  // ---- what the game asked for ----
  std::vector<Submission> submissions;  // every report, accepted or not
  int signInRequests = 0;
  int activations = 0;
  int leaderboardShows = 0;                // all boards
  std::vector<std::string> boardShows;     // one board
  int achievementShows = 0;
  std::vector<std::pair<std::string, double>> achievementReports;
  std::vector<std::pair<std::string, int>> achievementIncrements;
  std::vector<std::pair<std::string, int>> events;
  std::vector<std::pair<std::string, int>> scoreQueries;  // board (or page token), rows
  std::vector<ScoreStart> scoreStarts;
  std::vector<std::vector<std::string>> profileQueries;
  std::vector<std::string> opens;
  int reads = 0;
  std::vector<Commit> commits;
  std::vector<std::string> deletes;
  std::vector<Picker> pickers;

  void Activate() override { ++activations; }
  bool IsSignedIn() const override { return signedIn; }
  void SignIn(Done done) override;
  std::string LocalPlayerId() const override { return signedIn ? playerId : ""; }
  std::string LocalPlayerName() const override { return signedIn ? playerName : ""; }
  std::string LocalPlayerPicture() const override { return ""; }
  void LoadProfiles(const std::vector<std::string>& ids, ProfilesDone done) override;
  void LoadFriends(FriendsDone done) override;
  void LoadPlayerStats(StatsDone done) override;
  void SubmitScore(const std::string& boardId, int64_t score, Done done) override;
  void ShowLeaderboards() override { ++leaderboardShows; }
  void ShowLeaderboard(const std::string& boardId) override { boardShows.push_back(boardId); }
  void ShowAchievements() override { ++achievementShows; }
  void ReportAchievementProgress(const std::string& id, double progress, Done done) override;
  void IncrementAchievement(const std::string& id, int steps, Done done) override;
  void LoadAchievements(std::function<void(bool, const std::vector<AchievementState>&)> done) override;
  void LoadScores(const std::string& boardId, ScoreStart start, int rowCount, ScoresDone done) override;
  void LoadMoreScores(const std::string& pageToken, int rowCount, ScoresDone done) override;
  void IncrementEvent(const std::string& id, int steps) override { events.emplace_back(id, steps); }
  void OpenSavedGame(const std::string& name, SavedGameDone done) override;
  void ReadSavedGame(const SavedGameMeta& game, ReadDone done) override;
  void CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs,
                       const std::string& description, SavedGameDone done) override;
  void DeleteSavedGame(const SavedGameMeta& game) override { deletes.push_back(game.name); }
  void ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                      SavedGameDone done) override;

  // Runs the replies held so far, in request order; replies they start wait
  // for the next call.
  void DeliverReplies() { DeliverAll(); }
};
