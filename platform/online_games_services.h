// The games services of a server the players share (docs/server-api.md),
// chosen with `--services http://HOST:PORT`.
//
// This machine registers itself as a player on its first sign-in and keeps
// the token it is given in the profile folder (services_account.json, for
// its user alone: mode 0600, written whole). The token is never logged.
//
// Every change the game makes (a score, achievement steps, an event, a
// saved-game commit) is first written to the profile's offline cache
// (OnlineCache) with an idempotency key of its own, and applied to the
// cache at once so the game's screens show it; the outbox then sends the
// changes one after another, in order, and a change leaves it only when the
// server accepted it or refused it for good (a 4xx other than 401, 408 and
// 429, logged). An unreachable server, a 5xx or a 429 keeps it and tries
// again later (Retry-After, else a backoff), in this run or the next.
//
// Queries (pages of a board, profiles, achievements, saved games) go to the
// server; while it cannot be reached a board's page is the last one it gave
// for that board, marked offline.
//
// Requests are moved on in BetweenFrames, at most a few at a time; no call
// waits on the network, and replies come a frame later or more.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_games_services.h"
#include "platform/games_services.h"
#include "platform/online_cache.h"
#include "platform/online_transport.h"

struct OnlineServicesOptions {
  std::string url;         // http:// or https://
  std::string profileDir;  // the token file and the offline cache
  std::string playerName;  // the name to register with; empty: the system user's
  ServicesCatalogue catalogue;
  // Tests give their own; empty: libcurl's.
  std::shared_ptr<HttpTransport> transport;
  // Milliseconds of a steady clock (tests move it by hand); empty: the real one.
  std::function<int64_t()> nowMs;
  size_t maxInFlight = 4;
  // Milliseconds a frame may wait for the replies of the requests in flight
  // (0: never). Headless runs wait, so a script sees the server's answers at
  // the same frame however busy the machine is; a player's game never does.
  int waitForRepliesMs = 0;
};

class OnlineGamesServices : public GamesServices {
 public:
  explicit OnlineGamesServices(OnlineServicesOptions options);
  ~OnlineGamesServices() override;

  static constexpr const char* kAccountFile = "services_account.json";
  static constexpr const char* kCacheFile = "services_cache.db";

  // Whether an address names a server (http:// or https:// with a host).
  static bool IsServerAddress(const std::string& text);

  void Activate() override {}
  void BetweenFrames() override;
  bool IsSignedIn() const override { return signedIn_; }
  void SignIn(Done done) override;
  std::string LocalPlayerId() const override { return signedIn_ ? playerId_ : ""; }
  std::string LocalPlayerName() const override { return signedIn_ ? playerName_ : ""; }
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
  void IncrementEvent(const std::string& id, int steps) override;
  std::vector<BoardInfo> Boards() const override;
  void OpenSavedGame(const std::string& name, SavedGameDone done) override;
  void ReadSavedGame(const SavedGameMeta& game, ReadDone done) override;
  void CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs,
                       const std::string& description, SavedGameDone done) override;
  void DeleteSavedGame(const SavedGameMeta& game) override;
  void LoadSavedGames(SavedGamesDone done) override;
  void ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                      SavedGameDone done) override;
  bool HasLinkCodes() const override { return true; }
  void MakeLinkCode(LinkCodeDone done) override;
  void RedeemLinkCode(const std::string& code, Done done) override;

  // Changes waiting in the outbox (tests, the state dump).
  size_t queuedChanges() { return cache_.Count(); }
  size_t requestsInFlight() const { return transport_->inFlight() + waiting_.size(); }
  // Whether the last request reached the server.
  bool reachable() const { return reachable_; }
  OnlineCache& cache() { return cache_; }

 private:
  struct Account {
    std::string playerId, name, token;
  };
  // The account a reply or the account file holds, when it holds a whole one.
  static std::optional<Account> AccountIn(const nlohmann::json& j);
  using Reply = std::function<void(const HttpReply&)>;

  int64_t Now() const;
  void LoadAccount();
  bool StoreAccount(const Account& account);
  void Register(Done done);
  void SendSignIn(Done done);
  // A request of the signed-in player (or of one being registered), sent when
  // a slot is free.
  void Request(HttpRequest request, Reply reply, bool withToken = true);
  void Pump();
  // Whether a commit of the saved game `name` still waits in the outbox.
  bool CommitWaiting(const std::string& name);
  void PumpOutbox();
  void OnOutboxReply(const OnlineCache::Change& change, const HttpReply& reply);
  bool QueueChange(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& what);
  ScorePage PageFromJson(const std::string& boardId, const std::string& json, bool offline);
  void Remember(const HttpReply& reply);

  OnlineServicesOptions options_;
  std::shared_ptr<HttpTransport> transport_;
  OnlineCache cache_;
  std::optional<Account> account_;
  std::string playerId_, playerName_;
  bool signedIn_ = false;
  bool registering_ = false;
  int64_t nextRegisterMs_ = -1;  // below 0: no registration to retry
  int64_t registerBackoffMs_ = 0;
  std::optional<int> daysSinceLastPlayed_;
  bool reachable_ = true;
  struct Waiting {
    HttpRequest request;
    Reply reply;
    bool withToken;
  };
  // A query made while this machine registers waits for its token; when the
  // registering fails, it fails too.
  void FailHeld();
  std::deque<Waiting> waiting_;
  bool outboxBusy_ = false;
  int64_t outboxNextMs_ = 0;
  int64_t outboxBackoffMs_ = 0;
  std::map<std::string, std::string> tokenBoards_;  // a page token's board
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
