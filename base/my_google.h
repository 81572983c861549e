// The games-services wrapper: who is signed in, score reports, the leaderboard
// and achievement screens, the queries behind the ranking screen, and the
// cloud saved game. Sign-in state lives in the platform client; this object
// keeps no copy of it. It also runs the client's replies once a frame and
// counts the minutes played.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/cloud_data.h"
#include "base/mono_singleton.h"
#include "platform/games_services.h"

// One ranking row.
struct S_Rank {
  std::string image;  // the player's picture (a sprite name); empty: none
  int rank = 0;       // 1 for the best
  std::string name;
  std::string score;  // as the service formats it
  S_Rank() = default;
  S_Rank(std::string image, int rank, std::string name, std::string score)
      : image(std::move(image)), rank(rank), name(std::move(name)), score(std::move(score)) {}
  bool operator==(const S_Rank&) const = default;
};

class MyGoogle : public MonoSingleton<MyGoogle> {
 public:
  static MyGoogle& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  static constexpr const char* SAVE_FILE_NAME = "SAVED_GAMES";

  std::vector<S_Rank> rankTop;
  S_Rank rankUser;
  // The last top-scores query was answered from the offline cache (the
  // server could not be reached).
  bool rankOffline = false;
  std::optional<SavedGameMeta> gameMeta;
  std::string strPlayTime;
  // What the latest OpenSavedGame came to: a load applies a record only when
  // that open read one.
  enum class Read { None, Pending, Record, Empty, Failed };
  Read lastRead = Read::None;
  bool SavedGamesInitialized = false;
  bool IsGpgsInitialized = false;
  int totalPlayTimeMinutes = 0;
  engine::Ref<engine::Behaviour> callbackTarget;
  std::string callbackMethod;
  engine::Ref<engine::Behaviour> callbackTargetSave;
  std::string callbackMethodSave;

  std::string PlayerID() const;
  std::string PlayerDisplayName() const;
  bool SavedGameEnabled() const { return true; }

  // ---- sign-in ------------------------------------------------------------------
  void Init();
  void StartLogin(std::function<void(bool)> done);
  void LogOut() {}
  bool CompleteAuth() const;
  std::string GetUserID() const;
  void LoadUsers(const std::vector<std::string>& ids, GamesServices::ProfilesDone done);
  void CheckLastPlayed();
  void GetPlayerStats();

  // ---- achievements and events ----------------------------------------------------
  void ShowAchievements();
  void AchievementReportProgress(const std::string& id, double progress);
  void AchievementIncrement(const std::string& id, int steps);
  void EventIncrement(const std::string& id);

  // ---- leaderboards -----------------------------------------------------------------
  void OpenLeaderBoard();
  void OpenLeaderBoard(const std::string& board);
  // Reports `score` to `board` when this platform has a games-services
  // client; signs in first when needed.
  void SetLeaderboard(const std::string& board, int64_t score);
  void SetLeaderboardWeek(int64_t score);
  void GetUserScore();
  void LoadUsersAndDisplay(const ScorePage& page);
  void LoadUserScore(engine::Behaviour* target, const std::string& method, const std::string& board);
  void LoadMoreScores(const std::string& pageToken);
  void GetRankTop(const std::string& board, int count, engine::Behaviour* target, const std::string& method);
  void GetUserRank(const std::string& board, engine::Behaviour* target, const std::string& method);
  void GetUserScoreTest(const std::string& board);
  static const PlayerProfile* FindUser(const std::vector<PlayerProfile>& profiles, const std::string& id);
  void LoadFriends();
  std::string GetEmail() const { return ""; }
  void GetEmailByAsync() {}
  void PostMyRecord() {}
  void LoadingProcess() {}
  static std::vector<uint8_t> ConvertStringToByteArray(const std::string& text);
  static std::vector<uint8_t> ConvertIntToByteArray(int32_t value);

  // ---- saved game ---------------------------------------------------------------------
  void OpenSavedGame(engine::Behaviour* target, const std::string& method);
  void OnSavedGameOpened(RequestStatus status, const SavedGameMeta& game);
  void LoadGameData(const SavedGameMeta& game);
  void OnSavedGameDataRead(RequestStatus status, const std::vector<uint8_t>& bytes);
  void ConfirmSave();
  void SaveGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs);
  void OnSavedGameWritten(RequestStatus status, const SavedGameMeta& game);
  // Seconds since the epoch of the last opened game's change, or now.
  std::time_t GetLastSavedDateTime() const;
  std::string GetLastSavedDateTimeString() const;
  void ShowSelectUI();
  void DeleteGameData(const std::string& name);

  // "{0}시간 {1}분" of a number of minutes.
  static std::string PlayTimeText(int64_t minutes);
  // "Saved game at " + the local date and time.
  static std::string SavedGameDescription();

  // Runs the client's replies that are due and counts the minutes played.
  void Update() override;

 protected:
  void Start() override { Init(); }

 private:
  double playSeconds_ = 0;
};

// The toast every flow shows through the device.
void ShowToast(const std::string& text);

// How the game words and places these toasts: in its language, and at the top
// of the screen while a screen with buttons at the bottom is open. Unset: the
// text as given, at the bottom.
struct ToastLook {
  std::string text;
  bool onTop = false;
};
void SetToastLook(std::function<ToastLook(const std::string& text)> look);
