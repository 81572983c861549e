// The player's preferences and progress, and the rotation of maps over
// levels. One instance per process, never freed; almost all of the state is
// class-wide. Everything is stored as integers in PlayerPrefs and written
// together by SavePref().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cloud_data.h"
#include "base/player_data.h"
#include "engine/process_state.h"

// The class-wide members of DataManager with the values a fresh process has.
struct DataManagerClassState {
  bool mbCreate = false;        // the stored settings of this installation exist
  bool mbEffect = true;         // sound effects on
  bool mbMusic = true;          // music on
  bool mbAiming = false;        // aiming line shown; LoadPref forces it on
  bool mbAimHelp = false;       // the guide draws the shot's own path, through a wall bounce
  bool mbHighContrast = false;  // bubbles with strong rims and large marks, stronger board hints
  bool mbReviewed = false;      // the store page was opened from the review question
  bool mbLogined = false;
  int miBest = 0;
  int miUserLevel = 0;          // cleared levels; the player sees miUserLevel + 1
  int64_t mlUserScore = 0;
  int miFish = 0;               // rescued crabs over all levels
  bool mbExistSavedScene = false;
  bool mbTutorial = false;      // the tutorial popup has been shown
  int miCurrentMap = 0;         // map 0..99 of the next level run
  int miPlayCount = 0;          // level runs since the process began (not stored)
  bool mbBreakRecord = false;   // result of the last SetBestScore (not stored)
  int miScore = 0;
  bool mbLoaded = false;        // a LoadPref has run (not stored)
  bool mbIntroShow = false;     // the title intro has played in this process
  bool mbViewPromotion = false;
  int miPracticeMap = -1;       // a practice run of this map (--map), -1 for none (not stored)
  int miMapCount = 100;         // maps in rotation: a map pack's count (--maps), else all 100 (not stored)
};

class DataManager : public CloudDataHost {
 public:
  static DataManager& Instance();

  // Puts the class-wide members and the instance back to the values a fresh
  // process starts with. Tests call it between cases; the game never does.
  static void ResetToStart();

  // ---- class-wide state (initial values before any LoadPref) ----------------
  // Kept in one record so ResetToStart() puts all of it back; each member is
  // reached under its own name below (DataManager::mbEffect).
  using ClassState = DataManagerClassState;
  inline static ClassState classState;
  inline static bool& mbCreate = classState.mbCreate;
  inline static bool& mbEffect = classState.mbEffect;
  inline static bool& mbMusic = classState.mbMusic;
  inline static bool& mbAiming = classState.mbAiming;
  inline static bool& mbAimHelp = classState.mbAimHelp;
  inline static bool& mbHighContrast = classState.mbHighContrast;
  inline static bool& mbReviewed = classState.mbReviewed;
  inline static bool& mbLogined = classState.mbLogined;
  inline static int& miBest = classState.miBest;
  inline static int& miUserLevel = classState.miUserLevel;
  inline static int64_t& mlUserScore = classState.mlUserScore;
  inline static int& miFish = classState.miFish;
  inline static bool& mbExistSavedScene = classState.mbExistSavedScene;
  inline static bool& mbTutorial = classState.mbTutorial;
  inline static int& miCurrentMap = classState.miCurrentMap;
  inline static int& miPlayCount = classState.miPlayCount;
  inline static bool& mbBreakRecord = classState.mbBreakRecord;
  inline static int& miScore = classState.miScore;
  inline static bool& mbLoaded = classState.mbLoaded;
  inline static bool& mbIntroShow = classState.mbIntroShow;
  inline static bool& mbViewPromotion = classState.mbViewPromotion;
  inline static int& miPracticeMap = classState.miPracticeMap;
  inline static int& miMapCount = classState.miMapCount;

  // A practice run plays miPracticeMap and keeps the progress as it is: no
  // level, crab, cleared map or next map is counted, so nothing of it is
  // stored. The level run plays PlayedMap().
  static bool IsPractice() { return miPracticeMap >= 0; }
  static int PlayedMap() { return IsPractice() ? miPracticeMap : miCurrentMap; }

  // ---- instance state ---------------------------------------------------------
  std::shared_ptr<PlayerData> pData;          // the cloud-save record; absent until a cloud load
  int totalPlayTimeMinutes = 0;
  std::optional<std::vector<int>> listMap;    // the list-based rotation; absent until made or loaded
  std::vector<std::pair<int, int>> listUsed;  // (map, 1 once cleared), position = map

  // ---- preferences and progress -------------------------------------------------
  // Reads every stored setting; forces the aiming line on, takes the language
  // from the system and builds the used-map list (fresh on a new installation).
  void LoadPref();
  // Writes the sixteen settings (the play minutes included) and the used-map
  // list, then flushes once.
  void SavePref();
  // The stored keys of the player's own settings (sound, music, the aiming
  // switches, high contrast): a map pack keeps its progress apart, never these.
  static const std::vector<std::string>& PlayerSettingKeys();
  void SetLanguage();
  bool GetIsEnglish() const { return isEnglish; }
  void ToggleMusic();
  void ToggleEffect();
  void ToggleAiming();
  void ToggleAimHelp();
  void ToggleHighContrast();
  bool SetBestScore(int score);
  // One more cleared level (capped at G::MAX_LEVEL), reported when signed in.
  // Nothing in a practice run, as for the three below.
  void LevelUp();
  // More rescued crabs (total capped at G::MAX_FISH), reported when signed in.
  void AddFishCount(int count);
  // The level just cleared needed no roof descent (an achievement).
  void ClearedWithoutDescent();
  void GiveReward() {}
  void FailReward() {}
  int GetTotalPlayMinutes() const { return totalPlayTimeMinutes; }

  // ---- the cloud half --------------------------------------------------------------
  // The record a saved game carries: the progress above in members of
  // PlayerData (see ProgressRecord), so a peer that reads the record reads it.
  static constexpr int kProgressRecordVersion = 1;
  void InitPlayerData() override;
  bool SetDataFromSavedGames(const std::vector<uint8_t>& bytes) override;
  // The player chose the record read from the cloud: its progress replaces
  // this device's (a record without progress changes nothing), then stored.
  // False (with its toast) when the record carries no progress to apply.
  bool ReplaceDataBySavedGames();
  PlayerData GetDataForSave() override { return ProgressRecord(); }
  static std::optional<PlayerData> ByteArrayToClass(const std::vector<uint8_t>& bytes);
  int TotalPlayTimeMinutes() const override { return totalPlayTimeMinutes; }
  // One more minute played, stored at once.
  void AddPlayMinute() override;
  void SetLogined(bool logined) override { mbLogined = logined; }
  // This device's progress as a record, and a record's progress read back
  // (nullopt when the record carries none).
  PlayerData ProgressRecord() const;
  struct Progress {
    int level = 0, fish = 0, best = 0, currentMap = 0, playMinutes = 0;
    std::vector<int> cleared;  // 0/1 per map
    std::string savedAt;
  };
  static std::optional<Progress> ProgressOf(const PlayerData& record);

  // ---- map rotation -------------------------------------------------------------
  void InitUsedList();
  void LoadUsedList();
  void SaveUsedList();
  // Marks miCurrentMap as cleared.
  void UpdateUsed();
  // The lowest uncleared map, or a random one once all are cleared, of the
  // first miMapCount maps (a pack of fewer maps keeps the 100 flags, the
  // others never cleared and never played).
  void MakeNewMapIndex();
  // Orders listUsed by value (stable). Positions no longer equal keys after it.
  void SortUsedList(bool ascending);
  std::string GetUnUsedList() const;
  std::string GetMapList() const;
  void PrintMapList() const;

  // ---- the list-based rotation (no level flow uses it) ------------------------------
  void CreateMapList();
  void LoadMapList();
  void SaveMapList();
  void ShuffleMap();
  static std::vector<int> ShuffleArrayList(std::vector<int>& source);
  int GetMapIndexByLevel(int level) const;
  void PrintList() const;

 private:
  DataManager() = default;
  bool isEnglish = false;  // stored, but every LoadPref takes it from the system again
};
REEFPOP_PROCESS_STATE(DataManager, Store, &DataManager::ResetToStart);
