#include "game/progress/data_manager.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include "base/gpgs_ids.h"
#include "base/my_google.h"
#include "base/nrbf.h"
#include "base/utools.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/time.h"
#include "game/define/define.h"

namespace {

using engine::PlayerPrefs;

// A stored boolean is true only when it is exactly 1.
bool GetBool(const char* key, int defaultValue) { return PlayerPrefs::GetInt(key, defaultValue) == 1; }
void SetBool(const char* key, bool value) { PlayerPrefs::SetInt(key, value ? 1 : 0); }

std::string PairText(const std::pair<int, int>& p) {
  return "[" + std::to_string(p.first) + ", " + std::to_string(p.second) + "]";
}

bool ValidMap(int index) { return index >= 0 && index < G::MAP_COUNT; }
bool InRotation(int index) { return index >= 0 && index < std::min(DataManager::miMapCount, G::MAP_COUNT); }

// The level flow keeps counters within their caps; a value outside them comes
// from a damaged store and would overflow the next step. Clamped, with one
// warning naming the key.
int GetCounter(const char* key, int most) {
  const int stored = PlayerPrefs::GetInt(key, 0);
  const int value = std::clamp(stored, 0, most);
  if (value != stored)
    engine::Debug::LogWarning("DataManager : stored " + std::string(key) + " " + std::to_string(stored) +
                              " is outside 0.." + std::to_string(most) + ", using " + std::to_string(value));
  return value;
}

}  // namespace

DataManager& DataManager::Instance() {
  static DataManager* instance = [] {
    auto* made = new DataManager();
    CloudDataHost::SetCurrent(made);
    return made;
  }();
  return *instance;
}

void DataManager::ResetToStart() {
  classState = ClassState{};
  Instance() = DataManager();
}

// ---- preferences and progress ---------------------------------------------------

void DataManager::LoadPref() {
  mbCreate = GetBool("mbCreate", 0);
  mbEffect = GetBool("mbEffect", 1);
  mbMusic = GetBool("mbMusic", 1);
  mbAiming = GetBool("mbAiming", 0);
  // The shot's own path is the better guide: on for a new player; a player
  // from before it came keeps the straight line they had.
  mbAimHelp = GetBool("mbAimHelp", mbCreate ? 0 : 1);
  mbHighContrast = GetBool("mbHighContrast", 0);
  mbReviewed = GetBool("mbReviewed", 0);
  mbTutorial = GetBool("mbTutorial", 0);
  mbLogined = GetBool("mbLogined", 0);
  isEnglish = GetBool("isEnglish", 0);
  miBest = PlayerPrefs::GetInt("miBest", 0);
  miUserLevel = GetCounter("miUserLevel", G::MAX_LEVEL);
  miFish = GetCounter("miFish", G::MAX_FISH);
  miCurrentMap = PlayerPrefs::GetInt("miCurrentMap", 0);
  mbExistSavedScene = GetBool("mbExistSavedScene", 0);
  totalPlayTimeMinutes = GetCounter("totalPlayTimeMinutes", std::numeric_limits<int>::max());

  // The aiming line comes back on with every visit of the title screen.
  mbAiming = true;
  SetLanguage();

  if (mbCreate) {
    LoadUsedList();
  } else {
    // A fresh installation: the flag and the list reach the store with the next SavePref.
    mbCreate = true;
    InitUsedList();
  }

  // The level flow never stores such a value; only a damaged store does. Pick
  // the map the rotation would choose rather than read past the pattern list.
  if (!ValidMap(miCurrentMap)) {
    int stored = miCurrentMap;
    MakeNewMapIndex();
    engine::Debug::LogWarning("DataManager : stored miCurrentMap " + std::to_string(stored) +
                              " is outside 0..99, using map " + std::to_string(miCurrentMap));
  } else if (!InRotation(miCurrentMap)) {
    // A map pack that has lost maps since.
    int stored = miCurrentMap;
    MakeNewMapIndex();
    engine::Debug::LogWarning("DataManager : stored miCurrentMap " + std::to_string(stored) + " is past the " +
                              std::to_string(miMapCount) + " maps of the pack, using map " +
                              std::to_string(miCurrentMap));
  }
  mbLoaded = true;
}

void DataManager::SavePref() {
  SetBool("mbCreate", mbCreate);
  SetBool("mbEffect", mbEffect);
  SetBool("mbMusic", mbMusic);
  SetBool("mbAiming", mbAiming);
  SetBool("mbAimHelp", mbAimHelp);
  SetBool("mbHighContrast", mbHighContrast);
  SetBool("mbReviewed", mbReviewed);
  SetBool("mbTutorial", mbTutorial);
  SetBool("mbLogined", mbLogined);
  SetBool("isEnglish", isEnglish);
  PlayerPrefs::SetInt("miBest", miBest);
  PlayerPrefs::SetInt("miUserLevel", miUserLevel);
  PlayerPrefs::SetInt("miFish", miFish);
  PlayerPrefs::SetInt("miCurrentMap", miCurrentMap);
  SetBool("mbExistSavedScene", mbExistSavedScene);
  PlayerPrefs::SetInt("totalPlayTimeMinutes", totalPlayTimeMinutes);
  SaveUsedList();
  // One transaction: a crash leaves the previous set or this one, never a mix.
  PlayerPrefs::Save();
}

const std::vector<std::string>& DataManager::PlayerSettingKeys() {
  static const std::vector<std::string> keys = {"mbEffect", "mbMusic", "mbAiming", "mbAimHelp", "mbHighContrast"};
  return keys;
}

void DataManager::SetLanguage() {
  std::string name = engine::ToString(engine::Application::systemLanguage());
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  isEnglish = name != "korean";
}

void DataManager::ToggleMusic() {
  mbMusic = !mbMusic;
  SavePref();
}

void DataManager::ToggleEffect() {
  mbEffect = !mbEffect;
  SavePref();
}

void DataManager::ToggleAiming() {
  mbAiming = !mbAiming;
  SavePref();
}

void DataManager::ToggleAimHelp() {
  mbAimHelp = !mbAimHelp;
  SavePref();
}

void DataManager::ToggleHighContrast() {
  mbHighContrast = !mbHighContrast;
  SavePref();
}

bool DataManager::SetBestScore(int score) {
  mbBreakRecord = score > miBest;
  if (mbBreakRecord) miBest = score;
  SavePref();
  return mbBreakRecord;
}

// The achievements follow the totals: a report carries the progress as a
// share of the goal, and the service keeps the highest one. A total that had
// already reached the goal before this step reports nothing more.
namespace {
void ReportShare(std::string_view id, int before, int have, int goal) {
  if (have <= 0 || before >= goal) return;
  MyGoogle::Instance().AchievementReportProgress(std::string(id), 100.0 * std::min(have, goal) / goal);
}
}  // namespace

void DataManager::LevelUp() {
  if (IsPractice()) return;
  const int before = miUserLevel;
  miUserLevel = std::min(miUserLevel + 1, G::MAX_LEVEL);
  if (MyGoogle::Instance().CompleteAuth()) {
    MyGoogle::Instance().SetLeaderboard(std::string(GPGSIds::leaderboard_level), miUserLevel);
    ReportShare(GPGSIds::achievement_2, before, miUserLevel, 10);
    // Level 100 is the one played after 99 cleared ones.
    ReportShare(GPGSIds::achievement_5, before >= 99 ? 1 : 0, miUserLevel >= 99 ? 1 : 0, 1);
  }
}

void DataManager::ClearedWithoutDescent() {
  if (IsPractice()) return;
  if (MyGoogle::Instance().CompleteAuth()) ReportShare(GPGSIds::achievement_4, 0, 1, 1);
}

void DataManager::AddFishCount(int count) {
  if (IsPractice()) return;
  const int before = miFish;
  // Widened so a huge count cannot wrap past the cap.
  miFish = static_cast<int>(std::min<int64_t>(int64_t{miFish} + count, G::MAX_FISH));
  if (MyGoogle::Instance().CompleteAuth()) {
    MyGoogle::Instance().SetLeaderboard(std::string(GPGSIds::leaderboard_rescue), miFish);
    ReportShare(GPGSIds::achievement_1, before, miFish, 1);
    ReportShare(GPGSIds::achievement_3, before, miFish, 100);
  }
}

// ---- map rotation -----------------------------------------------------------------

void DataManager::InitUsedList() {
  listUsed.clear();
  for (int i = 0; i < G::MAP_COUNT; ++i) listUsed.emplace_back(i, 0);
}

void DataManager::LoadUsedList() {
  listUsed.clear();
  for (int i = 0; i < G::MAP_COUNT; ++i) {
    const std::string key = "used" + std::to_string(i);
    const int value = PlayerPrefs::GetInt(key, 0);
    // Any value but 0 counts as cleared; only a damaged store holds others.
    if (value != 0 && value != 1)
      engine::Debug::LogWarning("DataManager : stored " + key + " " + std::to_string(value) +
                                " is not 0 or 1; the map counts as cleared");
    listUsed.emplace_back(i, value);
  }
}

void DataManager::SaveUsedList() {
  for (const auto& [key, value] : listUsed) PlayerPrefs::SetInt("used" + std::to_string(key), value);
}

void DataManager::UpdateUsed() {
  if (IsPractice()) return;
  if (!ValidMap(miCurrentMap) || static_cast<size_t>(miCurrentMap) >= listUsed.size()) {
    engine::Debug::LogError("UpdateUsed : map " + std::to_string(miCurrentMap) + " is not in the used-map list (" +
                            std::to_string(listUsed.size()) + " entries)");
    return;
  }
  auto& entry = listUsed[static_cast<size_t>(miCurrentMap)];
  engine::Debug::Log("UpdateUsed Before : " + PairText(entry));
  entry = {miCurrentMap, 1};
  engine::Debug::Log("UpdateUsed After : " + PairText(entry));
}

void DataManager::MakeNewMapIndex() {
  if (IsPractice()) return;
  if (listUsed.size() != static_cast<size_t>(G::MAP_COUNT)) {
    engine::Debug::LogError("MakeNewMapIndex : the used-map list has " + std::to_string(listUsed.size()) +
                            " entries, not " + std::to_string(G::MAP_COUNT) + "; keeping map " +
                            std::to_string(miCurrentMap));
    return;
  }
  const int count = std::clamp(miMapCount, 1, G::MAP_COUNT);
  int lowest = -1;
  for (const auto& [key, value] : listUsed)
    if (value == 0 && InRotation(key) && (lowest < 0 || key < lowest)) lowest = key;
  if (lowest >= 0) {
    miCurrentMap = lowest;
    return;
  }
  if (count == G::MAP_COUNT) {
    int r = engine::Random::Range(0, G::MAP_COUNT);
    miCurrentMap = listUsed[static_cast<size_t>(r)].first;
    return;
  }
  miCurrentMap = engine::Random::Range(0, count);
}

void DataManager::SortUsedList(bool ascending) {
  std::stable_sort(listUsed.begin(), listUsed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? a.second < b.second : a.second > b.second;
  });
}

std::string DataManager::GetUnUsedList() const {
  std::string out = "Unused Key List : \n";
  for (const auto& [key, value] : listUsed)
    if (value == 0) out += std::to_string(key) + ", ";
  return out;
}

std::string DataManager::GetMapList() const {
  std::string out;
  int n = 0;
  for (const auto& [key, value] : listUsed) {
    out += std::to_string(value) + " | ";
    if (++n % 10 == 0) out += "\n";
  }
  return out;
}

void DataManager::PrintMapList() const {
  const std::string stars(81, '*');
  engine::Debug::Log(stars);
  for (const auto& [key, value] : listUsed)
    engine::Debug::Log("Key : Value = " + std::to_string(key) + " : " + std::to_string(value));
  engine::Debug::Log(stars);
}

// ---- the list-based rotation --------------------------------------------------------

void DataManager::CreateMapList() {
  listMap.emplace();
  for (int i = 0; i < G::MAP_COUNT; ++i) listMap->push_back(i);
}

void DataManager::LoadMapList() {
  listMap.emplace();
  for (int i = 0; i < G::MAP_COUNT; ++i) listMap->push_back(PlayerPrefs::GetInt("listMap" + std::to_string(i), 0));
}

void DataManager::SaveMapList() {
  if (!listMap) {
    engine::Debug::LogError("SaveMapList : there is no map list to save");
    return;
  }
  for (size_t i = 0; i < listMap->size(); ++i) PlayerPrefs::SetInt("listMap" + std::to_string(i), (*listMap)[i]);
}

void DataManager::ShuffleMap() {
  if (!listMap) {
    engine::Debug::LogError("ShuffleMap : there is no map list to shuffle");
    return;
  }
  listMap = ShuffleArrayList(*listMap);
}

std::vector<int> DataManager::ShuffleArrayList(std::vector<int>& source) {
  // A generator of its own: this shuffle is not part of the seeded game randomness.
  return UTools::ShuffleArrayList(source);
}

int DataManager::GetMapIndexByLevel(int level) const {
  int position = level % G::MAP_COUNT;
  if (!listMap || position < 0 || static_cast<size_t>(position) >= listMap->size()) {
    engine::Debug::LogError("GetMapIndexByLevel : no map list entry for level " + std::to_string(level));
    return 0;
  }
  return (*listMap)[static_cast<size_t>(position)];
}

void DataManager::PrintList() const {
  if (!listMap) return;
  for (int entry : *listMap) engine::Debug::Log("listMap " + std::to_string(entry));
}

// ---- the cloud half -------------------------------------------------------------------
//
// Where the progress rides in the record (the byte form has no members of its
// own for it): version 1 marks a record that carries it; userLevel the
// cleared levels, userWealth the rescued crabs, userBestScore the best score,
// aiLevel the current map, playCount the minutes played, startDate when it
// was written ("yyyy-MM-dd HH:mm:ss", local time); the cleared-map flags are
// bits, maps 0 to 49 in godoriCount and 50 to 99 in hongdanCount (bit i of
// each is its map 50 * word + i).

namespace {
constexpr int kMapsPerWord = 50;
}

void DataManager::InitPlayerData() {
  if (!pData) pData = std::make_shared<PlayerData>();
}

std::optional<PlayerData> DataManager::ByteArrayToClass(const std::vector<uint8_t>& bytes) {
  return ::ByteArrayToClass(bytes);
}

bool DataManager::SetDataFromSavedGames(const std::vector<uint8_t>& bytes) {
  InitPlayerData();
  std::optional<PlayerData> read = ByteArrayToClass(bytes);
  if (!read) return false;
  *pData = *read;
  return true;
}

bool DataManager::ReplaceDataBySavedGames() {
  if (pData) {
    if (auto progress = ProgressOf(*pData)) {
      miUserLevel = progress->level;
      miFish = progress->fish;
      miBest = progress->best;
      miCurrentMap = progress->currentMap;
      totalPlayTimeMinutes = std::max(totalPlayTimeMinutes, progress->playMinutes);
      InitUsedList();
      for (int i = 0; i < G::MAP_COUNT; ++i) listUsed[static_cast<size_t>(i)].second = progress->cleared[static_cast<size_t>(i)];
    } else {
      // Nothing of it can be applied: the player hears that it failed.
      engine::Debug::LogWarning("DataManager : the saved game carries no progress (record version " +
                                std::to_string(pData->version()) + "); the progress is kept");
      ShowToast("저장된 데이터를 불러오지 못했습니다.");
      return false;
    }
  }
  SavePref();
  ShowToast("저장된 게임을 성공적으로 로드하였습니다.");
  return true;
}

void DataManager::AddPlayMinute() {
  if (totalPlayTimeMinutes < std::numeric_limits<int>::max()) ++totalPlayTimeMinutes;
  PlayerPrefs::SetInt("totalPlayTimeMinutes", totalPlayTimeMinutes);
  PlayerPrefs::Save();
}

PlayerData DataManager::ProgressRecord() const {
  PlayerData record;
  record.version(kProgressRecordVersion);
  record.userLevel(miUserLevel);
  record.userWealth(miFish);
  record.userBestScore(miBest);
  record.aiLevel(miCurrentMap);
  record.playCount(totalPlayTimeMinutes);
  int64_t words[2] = {0, 0};
  for (const auto& [map, used] : listUsed)
    if (used != 0 && ValidMap(map)) words[map / kMapsPerWord] |= int64_t{1} << (map % kMapsPerWord);
  record.godoriCount(words[0]);
  record.hongdanCount(words[1]);
  record.startDate(engine::LocalTimeText(std::time(nullptr), "%Y-%m-%d %H:%M:%S"));
  record.weekMoney(std::make_shared<StringList>());
  return record;
}

std::optional<DataManager::Progress> DataManager::ProgressOf(const PlayerData& record) {
  if (record.version() != kProgressRecordVersion) return std::nullopt;
  Progress p;
  // A record from elsewhere is held to the same caps as the store.
  p.level = static_cast<int>(std::clamp<int64_t>(record.userLevel(), 0, G::MAX_LEVEL));
  p.fish = static_cast<int>(std::clamp<int64_t>(record.userWealth(), 0, G::MAX_FISH));
  p.best = static_cast<int>(std::clamp<int64_t>(record.userBestScore(), 0, std::numeric_limits<int>::max()));
  p.currentMap = ValidMap(record.aiLevel()) ? record.aiLevel() : 0;
  p.playMinutes = static_cast<int>(std::clamp<int64_t>(record.playCount(), 0, std::numeric_limits<int>::max()));
  const int64_t words[2] = {record.godoriCount(), record.hongdanCount()};
  for (int i = 0; i < G::MAP_COUNT; ++i)
    p.cleared.push_back(static_cast<int>((words[i / kMapsPerWord] >> (i % kMapsPerWord)) & 1));
  p.savedAt = record.startDate().value_or("");
  return p;
}
