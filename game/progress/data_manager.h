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

#include "base/player_data.h"

class DataManager {
 public:
  static DataManager& Instance();

  // ---- class-wide state (initial values before any LoadPref) ----------------
  inline static bool mbCreate = false;        // the stored settings of this installation exist
  inline static bool mbEffect = true;         // sound effects on
  inline static bool mbMusic = true;          // music on
  inline static bool mbAiming = false;        // aiming line shown; LoadPref forces it on
  inline static bool mbReviewed = false;      // the store page was opened from the review question
  inline static bool mbLogined = false;
  inline static int miBest = 0;
  inline static int miUserLevel = 0;          // cleared levels; the player sees miUserLevel + 1
  inline static int64_t mlUserScore = 0;
  inline static int miFish = 0;               // rescued crabs over all levels
  inline static bool mbExistSavedScene = false;
  inline static bool mbTutorial = false;      // the tutorial popup has been shown
  inline static int miCurrentMap = 0;         // map 0..99 of the next level run
  inline static int miPlayCount = 0;          // level runs since the process began (not stored)
  inline static bool mbBreakRecord = false;   // result of the last SetBestScore (not stored)
  inline static int miScore = 0;
  inline static bool mbLoaded = false;        // a LoadPref has run (not stored)
  inline static bool mbIntroShow = false;     // the title intro has played in this process
  inline static bool mbViewPromotion = false;

  // ---- instance state ---------------------------------------------------------
  std::shared_ptr<PlayerData> pData;          // the cloud-save record; absent until a cloud load
  int totalPlayTimeMinutes = 0;
  std::optional<std::vector<int>> listMap;    // the list-based rotation; absent until made or loaded
  std::vector<std::pair<int, int>> listUsed;  // (map, 1 once cleared), position = map

  // ---- preferences and progress -------------------------------------------------
  // Reads every stored setting; forces the aiming line on, takes the language
  // from the system and builds the used-map list (fresh on a new installation).
  void LoadPref();
  // Writes the thirteen settings and the used-map list, then flushes once.
  void SavePref();
  void SetLanguage();
  bool GetIsEnglish() const { return isEnglish; }
  void ToggleMusic();
  void ToggleEffect();
  void ToggleAiming();
  bool SetBestScore(int score);
  // One more cleared level (capped at G::MAX_LEVEL), reported when signed in.
  void LevelUp();
  // More rescued crabs (total capped at G::MAX_FISH), reported when signed in.
  void AddFishCount(int count);
  void GiveReward() {}
  void FailReward() {}
  int GetTotalPlayMinutes() const { return totalPlayTimeMinutes; }

  // ---- map rotation -------------------------------------------------------------
  void InitUsedList();
  void LoadUsedList();
  void SaveUsedList();
  // Marks miCurrentMap as cleared.
  void UpdateUsed();
  // The lowest uncleared map, or a random one once all are cleared.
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
