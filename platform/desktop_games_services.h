// The games services of a desktop: this machine plays the service's server.
// Its store is one SQLite file in a services folder that every profile using
// it shares (ServicesStore), so several players on one machine meet on the
// same leaderboards; its saved games are files in a folder of the player
// inside it, or in a folder the player chose (a synced one).
//
// The player of a profile has a stable id, made once and kept in the profile
// folder ("player.txt", beside the preferences), and a display name: the one
// given (--player), else the one kept, else the system user's.
//
// The screens the service would draw (all boards, one board, achievements,
// the saved-game picker) are the game's own (GamesServices::SetScreens).
// Replies come a frame later or more, like any client's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/games_services.h"
#include "platform/saved_games_folder.h"
#include "platform/services_store.h"

struct ServicesCatalogue {
  struct Board {
    std::string id;
    std::string title;
  };
  struct Achievement {
    std::string id;
    std::string name;
    std::string description;
    int totalSteps = 1;
  };
  std::vector<Board> boards;
  std::vector<Achievement> achievements;
  // nullptr for an id that is not the game's.
  const Board* FindBoard(const std::string& id) const;
  const Achievement* FindAchievement(const std::string& id) const;
  std::vector<BoardInfo> BoardInfos() const;
};

// The name of the system user running the game ("Player" without one): a
// player's name when none was given.
std::string SystemUserName();

struct DesktopServicesOptions {
  std::string servicesDir;  // the store and, by default, the saved games
  std::string cloudDir;     // saved games here instead (empty: <services>/saves/<player id>)
  std::string profileDir;   // where the player's id and name are kept
  std::string playerName;   // empty: the kept one, else the system user's
  ServicesCatalogue catalogue;
};

class DesktopGamesServices : public GamesServices {
 public:
  explicit DesktopGamesServices(DesktopServicesOptions options);

  // The user data folder's services folder (SDL's, "ReefPop/Services").
  static std::string DefaultServicesDir();

  const std::string& savedGamesDir() const { return folder_.dir(); }
  ServicesStore& store() { return store_; }
  // Renames the local player (kept in the profile and the store).
  void SetPlayerName(const std::string& name);
  // Every saved game of the folder.
  std::vector<SavedGameFile> ListSavedGames() const { return folder_.List(); }
  std::vector<BoardInfo> Boards() const override;
  void LoadSavedGames(SavedGamesDone done) override;

  void Activate() override;
  // Changes a busy store refused are tried again, without waiting.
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
  void OpenSavedGame(const std::string& name, SavedGameDone done) override;
  void ReadSavedGame(const SavedGameMeta& game, ReadDone done) override;
  void CommitSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs,
                       const std::string& description, SavedGameDone done) override;
  void DeleteSavedGame(const SavedGameMeta& game) override;
  void ShowSavedGames(const std::string& title, int maxShown, bool allowCreate, bool allowDelete,
                      SavedGameDone done) override;

 private:
  void LoadPlayer();
  ScorePage MakePage(const std::string& boardId, const std::optional<ServicesStore::Page>& page, int rowCount);

  DesktopServicesOptions options_;
  ServicesStore store_;
  bool storeOpen_ = false;
  SavedGamesFolder folder_{""};
  std::string playerId_;
  std::string playerName_;
  bool signedIn_ = false;
  std::optional<int> daysSinceLastPlayed_;
  // Per saved game, the versions its last open, read or commit here gave: what the next commit replaces.
  std::map<std::string, std::vector<std::string>> basedOn_;
};
