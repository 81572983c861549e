// A second keeper of the cloud saved game with its own open, read, reset and
// save-and-quit steps, each reported to the player by a toast. It keeps the
// record it writes in `data`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/mono_singleton.h"
#include "base/player_data.h"
#include "platform/games_services.h"

class MySavedGame : public MonoSingleton<MySavedGame> {
 public:
  static MySavedGame& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  PlayerData data;
  float beginTime = 0;  // seconds since the app started when this was made
  inline static bool showReviewPop = false;
  inline static int64_t stageMoney = 0;
  inline static int64_t winningTip = 0;

  void InitFirst();
  // False (logged, `data` a new first record) when the bytes are not a record.
  bool InitWithSavedGame(const std::vector<uint8_t>& bytes);
  const PlayerData& GetLoadData() const { return data; }
  void ShowSelectSavedGame();

  void OpenForLoad(const std::string& name);
  void OpenForSave(const std::string& name);
  void OpenForDelete(const std::string& name);
  void OpenForSaveAndQuit(const std::string& name);
  void SaveGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs);
  void SaveGameForQuit(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs);
  void DeleteSavedGame(const SavedGameMeta& game, const std::vector<uint8_t>& bytes, int64_t playTimeMs);
  // Seconds.
  int64_t GetTotalPlayTime() const { return 100; }

 protected:
  void OnSingletonAwake() override;

 private:
  // The play time a save of `data` carries: the minutes played, when the
  // game counts them, else GetTotalPlayTime().
  int64_t PlayTimeMs() const;
};
