// Preferences, progress counters and the map rotation, against a real
// preference store in a temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "base/gpgs_ids.h"
#include "engine/random.h"
#include "game/define/define.h"
#include "support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::PlayerPrefs;
using test_support::GameDataTest;
using test_support::ResetDataManager;
using test_support::Texts;

const std::string kLevelBoard(GPGSIds::leaderboard_level);
const std::string kRescueBoard(GPGSIds::leaderboard_rescue);

// The fixture for the tests below. They share one DataManager instance whose progress counters are
// static, so state carries over inside a test, and a table of cases has to reset it between rows.
// The usual path is to put values in PlayerPrefs, call LoadPref, run the step under test, then
// SavePref and reopen the store to see what was really written.
class DataManagerTest : public GameDataTest {
 protected:
  DataManager& dm = DataManager::Instance();

  // A store as an earlier session left it: the installation exists and the
  // given maps have the given used values (1: cleared).
  void StoreUsedMaps(const std::map<int, int>& used, int currentMap) {
    // This key marks an installation that already exists. The aiming help test shows that its
    // absence makes LoadPref treat the player as new.
    PlayerPrefs::SetInt("mbCreate", 1);
    for (auto [i, value] : used) PlayerPrefs::SetInt("used" + std::to_string(i), value);
    PlayerPrefs::SetInt("miCurrentMap", currentMap);
    // A fatal assertion leaves only this helper, not the test that called it, and it compiles here
    // because the helper returns void.
    ASSERT_TRUE(PlayerPrefs::Save());
  }
  // Sets both the sign-in state and the platform, so that counter changes show up in
  // games->submissions. A test that expects no report then proves something other than a
  // signed-out player.
  void SignedInOnAndroid() {
    games->signedIn = true;
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
  }
};

TEST_F(DataManagerTest, AFreshInstallationStartsWithTheDefaultsAndStoresThemAtTheFirstSave) {
  dm.LoadPref();
  EXPECT_TRUE(DataManager::mbEffect);
  EXPECT_TRUE(DataManager::mbMusic);
  EXPECT_TRUE(DataManager::mbAiming);
  // The stored level counts from 0, so 0 is the level the player sees as 1.
  EXPECT_EQ(DataManager::miUserLevel + 1, 1) << "the player sees level 1";
  EXPECT_EQ(DataManager::miFish, 0);
  EXPECT_EQ(DataManager::miCurrentMap, 0);
  EXPECT_TRUE(DataManager::mbCreate);
  EXPECT_TRUE(DataManager::mbLoaded);
  EXPECT_FALSE(dm.GetIsEnglish()) << "the test system speaks Korean";
  // Each entry pairs a map index with its used value, and in a fresh list the position equals the
  // index.
  ASSERT_EQ(dm.listUsed.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(dm.listUsed[static_cast<size_t>(i)], std::make_pair(i, 0));
  EXPECT_FALSE(PlayerPrefs::HasKey("mbCreate")) << "LoadPref writes nothing";

  // Changed between the load and the save, so the 1 expected in the store below can only come from
  // the member as it stood when SavePref ran.
  DataManager::mbTutorial = true;  // the tutorial popup was shown
  dm.SavePref();
  ReopenPrefs();
  const std::pair<const char*, int> stored[] = {
      {"mbCreate", 1}, {"mbEffect", 1},    {"mbMusic", 1},     {"mbAiming", 1},       {"mbReviewed", 0},
      {"mbTutorial", 1}, {"mbLogined", 0}, {"isEnglish", 0},   {"miBest", 0},         {"miUserLevel", 0},
      {"miFish", 0},   {"miCurrentMap", 0}, {"mbExistSavedScene", 0}};
  for (const auto& [key, value] : stored) {
    EXPECT_TRUE(PlayerPrefs::HasKey(key)) << key;
    // The fallback of -1 is not among the expected values, so a missing key cannot pass for a
    // stored 0.
    EXPECT_EQ(PlayerPrefs::GetInt(key, -1), value) << key;
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(PlayerPrefs::GetInt("used" + std::to_string(i), -1), 0) << i;
}

// Flags are true only when the stored number is exactly 1: the 2 under mbEffect and the -1 under
// mbTutorial both load as false. Two values do not follow the store at all: mbAiming is stored as
// 0 yet loads true, and isEnglish is stored as 1 yet loads false on a Korean system.
TEST_F(DataManagerTest, StoredValuesComeBackAndOnlyOneMeansTrue) {
  const std::pair<const char*, int> stored[] = {
      {"mbCreate", 1}, {"mbEffect", 2}, {"mbMusic", 0}, {"mbAiming", 0}, {"mbReviewed", 1},
      {"mbTutorial", -1}, {"mbLogined", 1}, {"isEnglish", 1}, {"miBest", 77}, {"miUserLevel", 41},
      {"miFish", 1234}, {"miCurrentMap", 41}, {"mbExistSavedScene", 1}};
  for (const auto& [key, value] : stored) PlayerPrefs::SetInt(key, value);
  ASSERT_TRUE(PlayerPrefs::Save());
  ReopenPrefs();
  dm.LoadPref();
  EXPECT_TRUE(DataManager::mbCreate);
  EXPECT_FALSE(DataManager::mbEffect) << "2 is not 1";
  EXPECT_FALSE(DataManager::mbMusic);
  EXPECT_TRUE(DataManager::mbAiming) << "forced on at every LoadPref";
  EXPECT_TRUE(DataManager::mbReviewed);
  EXPECT_FALSE(DataManager::mbTutorial);
  EXPECT_TRUE(DataManager::mbLogined);
  EXPECT_FALSE(dm.GetIsEnglish()) << "the system language wins over the stored flag";
  EXPECT_EQ(DataManager::miBest, 77);
  EXPECT_EQ(DataManager::miUserLevel, 41);
  EXPECT_EQ(DataManager::miFish, 1234);
  EXPECT_EQ(DataManager::miCurrentMap, 41);
  EXPECT_TRUE(DataManager::mbExistSavedScene);
}

// The aiming help (the shot's path off the walls) is on for a new player;
// a store that has a choice keeps it, and an installation from before the
// switch existed keeps the straight guide it had.
TEST_F(DataManagerTest, TheAimingHelpIsOnForANewPlayerOnlyAndAStoredChoiceStays) {
  struct Case {
    const char* name;
    int created;  // "mbCreate" stored; -1 none
    int stored;   // "mbAimHelp" stored; -1 none
    bool on;
  };
  const Case cases[] = {{"new player", -1, -1, true},
                        {"earlier player, no choice yet", 1, -1, false},
                        {"chose off", 1, 0, false},
                        {"chose on", 1, 1, true},
                        {"damaged value", 1, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs an empty store, because a -1 in the table means the key is left out, and a
    // key from the row before would turn that into a stored choice.
    PlayerPrefs::DeleteAll();
    if (c.created >= 0) PlayerPrefs::SetInt("mbCreate", c.created);
    if (c.stored >= 0) PlayerPrefs::SetInt("mbAimHelp", c.stored);
    ASSERT_TRUE(PlayerPrefs::Save());
    ReopenPrefs();
    dm.LoadPref();
    EXPECT_EQ(DataManager::mbAimHelp, c.on);
    // The second round matters most for the new player. The first save writes mbCreate as 1, so if
    // mbAimHelp were not written along with it, the next load would see an earlier player without
    // a choice and switch the help off.
    dm.SavePref();
    ReopenPrefs();
    dm.LoadPref();
    EXPECT_EQ(DataManager::mbAimHelp, c.on) << "the same after the first save";
    // The save also normalises the value: the damaged 7 loads as off and is written back as 0.
    EXPECT_EQ(PlayerPrefs::GetInt("mbAimHelp", -1), c.on ? 1 : 0);
  }
}

TEST_F(DataManagerTest, EveryLoadPrefTurnsTheAimingLineOnAndRereadsTheLanguage) {
  dm.LoadPref();
  dm.ToggleAiming();
  EXPECT_FALSE(DataManager::mbAiming);
  engine::Application::OverrideLanguage(engine::SystemLanguage::English);
  dm.LoadPref();
  EXPECT_TRUE(DataManager::mbAiming);
  EXPECT_TRUE(dm.GetIsEnglish());
  engine::Application::OverrideLanguage(engine::SystemLanguage::Unknown);
  // SetLanguage rereads the system language by itself, so a language change can be picked up
  // without loading the preferences again.
  dm.SetLanguage();
  EXPECT_TRUE(dm.GetIsEnglish()) << "an undetermined language reads English";
  engine::Application::OverrideLanguage(engine::SystemLanguage::Korean);
  dm.SetLanguage();
  EXPECT_FALSE(dm.GetIsEnglish());
}

TEST_F(DataManagerTest, TogglesAndBestScoreAreStoredAtOnce) {
  dm.LoadPref();
  dm.ToggleMusic();
  dm.ToggleEffect();
  // No SavePref comes before this reopen, so the two zeros below show that the toggles saved their
  // own change. Both flags start on, and one toggle makes them 0.
  ReopenPrefs();
  EXPECT_EQ(PlayerPrefs::GetInt("mbMusic", -1), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("mbEffect", -1), 0);

  // The best score starts at 0, so 10 is a record. The second 10 is not greater than the first and
  // returns false, which also clears mbBreakRecord again.
  EXPECT_TRUE(dm.SetBestScore(10));
  EXPECT_TRUE(DataManager::mbBreakRecord);
  PlayerPrefs::SetInt("miBest", -1);  // an unsaved change the next SetBestScore must overwrite
  EXPECT_FALSE(dm.SetBestScore(10)) << "an equal score is no record";
  EXPECT_FALSE(DataManager::mbBreakRecord);
  EXPECT_FALSE(dm.SetBestScore(3));
  EXPECT_EQ(DataManager::miBest, 10);
  ReopenPrefs();
  EXPECT_EQ(PlayerPrefs::GetInt("miBest", -1), 10) << "stored even without a record";
}

TEST_F(DataManagerTest, CountersAreCappedAndReportedOnlyWhenSignedIn) {
  // Start values and expected results for one LevelUp followed by one AddFishCount. In the huge
  // count row, 9999990 plus 2147483647 does not fit an int, so the cap of 9999999 has to be
  // applied without first forming that sum in an int.
  struct Case {
    const char* name;
    bool signedIn;
    int level, fish, addFish;
    int levelAfter, fishAfter;
  } cases[] = {
      {"ordinary", true, 4, 10, 1, 5, 11},
      {"level cap reached", true, 9998, 0, 1, 9999, 1},
      {"level cap kept", true, 9999, 0, 1, 9999, 1},
      {"crab cap kept", true, 0, 9999999, 1, 1, 9999999},
      {"a huge count does not wrap", true, 0, 9999990, 2147483647, 1, 9999999},
      {"signed out: local counters only", false, 9998, 9999998, 5, 9999, 9999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    games->signedIn = c.signedIn;
    // The fake service keeps what it was sent, so the submissions of the row before must go before
    // this row is compared.
    games->submissions.clear();
    games->signInRequests = 0;
    DataManager::miUserLevel = c.level;
    DataManager::miFish = c.fish;
    dm.LevelUp();
    dm.AddFishCount(c.addFish);
    EXPECT_EQ(DataManager::miUserLevel, c.levelAfter);
    EXPECT_EQ(DataManager::miFish, c.fishAfter);
    using S = FakeGamesServices::Submission;
    // Signed in, each of the two calls sends one report with the new total, not the amount added.
    // A counter already at its cap is reported again with the same value, as 9999 in the third
    // row. Signed out, the counters still move but nothing is sent.
    auto expected = c.signedIn ? std::vector<S>{{kLevelBoard, c.levelAfter}, {kRescueBoard, c.fishAfter}} : std::vector<S>{};
    EXPECT_EQ(games->submissions, expected);
    EXPECT_EQ(games->signInRequests, 0) << "progress never starts a sign-in";
  }
  EXPECT_FALSE(PlayerPrefs::HasKey("miUserLevel")) << "LevelUp and AddFishCount store nothing";
}

TEST_F(DataManagerTest, EveryFreedCrabIsOneReportOfTheTotal) {
  SignedInOnAndroid();
  DataManager::miFish = 40;
  LogCapture log;
  for (int i = 0; i < 3; ++i) dm.AddFishCount(1);
  // The replies are handed over before the log is read, since a success line is expected for each
  // of the three reports.
  games->DeliverReplies();
  using S = FakeGamesServices::Submission;
  EXPECT_EQ(games->submissions, (std::vector<S>{{kRescueBoard, 41}, {kRescueBoard, 42}, {kRescueBoard, 43}}));
  EXPECT_EQ(log.Count("MyGoogle : SetLeaderboard Success !! (" + kRescueBoard + ")"), 3);
}

// The order of a cleared level: UpdateUsed marks the current map, then MakeNewMapIndex looks for
// the lowest unmarked one, then SavePref stores both. Map 0 is marked here, so map 1 follows.
// Choosing before marking would find map 0 again.
TEST_F(DataManagerTest, ClearingALevelMarksItsMapAndChoosesTheLowestUnclearedOne) {
  dm.LoadPref();
  LogCapture log;
  dm.LevelUp();
  dm.UpdateUsed();
  dm.MakeNewMapIndex();
  dm.SavePref();
  // The whole log is compared, so this also requires that LevelUp, MakeNewMapIndex and SavePref
  // log nothing on the ordinary path.
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"UpdateUsed Before : [0, 0]", "UpdateUsed After : [0, 1]"}));
  ReopenPrefs();
  EXPECT_EQ(PlayerPrefs::GetInt("used0", -1), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("miCurrentMap", -1), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("miUserLevel", -1), 1);
}

// From a stored rotation to the next map: the stored map is played (or one
// the rotation picks when it is out of range), a clear marks it, and the
// next map is the lowest one whose used value is 0. The choice is stored and
// comes back, so a lost level offers the same map again.
TEST_F(DataManagerTest, AStoredRotationChoosesTheNextMap) {
  struct Case {
    const char* name;
    std::map<int, int> used;
    int storedMap;
    int played;     // after LoadPref
    bool cleared;   // UpdateUsed before the choice
    int chosen;
    std::vector<std::string> warnings;  // of LoadPref
  };
  // The replacement is 2 because these rows have maps 0 and 1 cleared, which makes 2 the lowest
  // uncleared map. A row with other cleared maps would need another number in this text.
  const auto outside = [](const char* stored) {
    return std::vector<std::string>{std::string("DataManager : stored miCurrentMap ") + stored +
                                    " is outside 0..99, using map 2"};
  };
  // In the second row maps 0 to 5 all hold something other than 0 and map 7 is stored but not
  // cleared. The choice is therefore 6, the lowest map with a 0, even though the current map 7 is
  // still open. In the rows with a bad stored map, 2 is played and marked, which leads to 3.
  const Case cases[] = {
      {"five cleared, the sixth cleared now", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 5, 5, true, 6, {}},
      // Any stored value but 0 counts as cleared, and gaps fill first.
      {"other values count as cleared",
       {{0, 1}, {1, 1}, {2, 1}, {5, 1}, {3, 2}, {4, -1}},
       7,
       7,
       false,
       6,
       {"DataManager : stored used3 2 is not 0 or 1; the map counts as cleared",
        "DataManager : stored used4 -1 is not 0 or 1; the map counts as cleared"}},
      {"a stored map past the last", {{0, 1}, {1, 1}}, 100, 2, true, 3, outside("100")},
      {"a negative stored map", {{0, 1}, {1, 1}}, -1, 2, true, 3, outside("-1")},
      {"the largest stored map", {{0, 1}, {1, 1}}, 2147483647, 2, true, 3, outside("2147483647")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset clears the manager's memory but not the store, so the preferences are deleted
    // separately.
    ResetDataManager();
    PlayerPrefs::DeleteAll();
    StoreUsedMaps(c.used, c.storedMap);
    LogCapture log;
    dm.LoadPref();
    EXPECT_EQ(DataManager::miCurrentMap, c.played);
    for (auto [i, value] : c.used) EXPECT_EQ(dm.listUsed[static_cast<size_t>(i)], std::make_pair(i, value));
    EXPECT_EQ(Texts(log, LogLevel::Warning), c.warnings);
    if (c.cleared) {
      dm.UpdateUsed();  // safe even for a bad stored map: it marks the map that was chosen
      EXPECT_EQ(dm.listUsed[static_cast<size_t>(c.played)].second, 1);
    }
    dm.MakeNewMapIndex();
    EXPECT_EQ(DataManager::miCurrentMap, c.chosen);
    dm.SavePref();
    // With the members reset, the map checked below can only have come from the store.
    ResetDataManager();
    dm.LoadPref();
    EXPECT_EQ(DataManager::miCurrentMap, c.chosen) << "stored for the next run";
  }
}

TEST_F(DataManagerTest, OnceEveryMapIsClearedTheNextOneIsDrawnFromTheSharedGenerator) {
  // The positions 0 to 99, used here as the map numbers to mark as cleared.
  std::vector<int> all(100);
  std::iota(all.begin(), all.end(), 0);
  PlayerPrefs::SetInt("mbCreate", 1);
  for (int i : all) PlayerPrefs::SetInt("used" + std::to_string(i), 1);
  dm.LoadPref();

  // Seeded after LoadPref, so that nothing the load might draw can shift the sequence.
  engine::Random::InitState(20240601);
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) expected.push_back(engine::Random::Range(0, 100));
  // The same seed again, so the two lists agree only if each MakeNewMapIndex takes exactly one
  // Range(0, 100) from the shared generator. An additional draw would put all later maps out of
  // step.
  engine::Random::InitState(20240601);
  std::vector<int> drawn;
  for (int i = 0; i < 300; ++i) {
    dm.MakeNewMapIndex();
    drawn.push_back(DataManager::miCurrentMap);
  }
  EXPECT_EQ(drawn, expected);
  // With 300 even draws from 100 maps, about 95 different ones are expected, since 100 * (1 -
  // 0.99^300) is about 95. The seed is fixed, so the count does not vary between runs.
  EXPECT_GT(std::set<int>(drawn.begin(), drawn.end()).size(), 90u);
  EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](int m) { return m >= 0 && m < 100; }));
}

// A map pack of three maps: its maps in order, then drawn among its three
// only; a stored map past the pack (one that has lost maps) is replaced.
TEST_F(DataManagerTest, APackRotatesOverItsOwnMapsOnly) {
  // Set before LoadPref, which checks the stored map against this count.
  DataManager::miMapCount = 3;
  PlayerPrefs::SetInt("mbCreate", 1);
  PlayerPrefs::SetInt("miCurrentMap", 7);
  // An uncleared map beyond the pack. A search over the full list of 100 would find such maps once
  // 0 to 2 are cleared, instead of starting to draw.
  PlayerPrefs::SetInt("used5", 0);
  LogCapture log;
  dm.LoadPref();
  EXPECT_EQ(DataManager::miCurrentMap, 0);
  EXPECT_EQ(Texts(log, LogLevel::Warning),
            std::vector<std::string>{"DataManager : stored miCurrentMap 7 is past the 3 maps of the pack, using map 0"});
  // Map 0 is marked and 1 follows, then 1 is marked and 2 follows. Marking 2 after the loop clears
  // the pack, and from there on the maps are drawn.
  for (int expected : {1, 2}) {
    dm.UpdateUsed();
    dm.MakeNewMapIndex();
    EXPECT_EQ(DataManager::miCurrentMap, expected);
  }
  dm.UpdateUsed();
  std::set<int> drawn;
  // Enough draws that missing one of three maps by chance is practically impossible, so the exact
  // set can be compared without a fixed seed.
  for (int i = 0; i < 200; ++i) {
    dm.MakeNewMapIndex();
    drawn.insert(DataManager::miCurrentMap);
  }
  EXPECT_EQ(drawn, (std::set<int>{0, 1, 2})) << "map 3 and on are never cleared, yet never played";
}

// A practice run (--map) counts nothing of a clear: not the level, the crabs
// (nor their report), the cleared map or the next map, even one that would be
// drawn at random once every map is cleared.
TEST_F(DataManagerTest, APracticeRunCountsNothingOfAClear) {
  SignedInOnAndroid();
  PlayerPrefs::SetInt("mbCreate", 1);
  for (int i = 0; i < 100; ++i) PlayerPrefs::SetInt("used" + std::to_string(i), 1);
  // Must come after the loop, because it overwrites two of the ones with 0. A MakeNewMapIndex that
  // did its normal work would move from 7 to the lower open map 3, so the 7 expected below shows
  // that it did nothing.
  StoreUsedMaps({{3, 0}, {7, 0}}, 7);  // two maps left, the next one is 7
  dm.LoadPref();
  DataManager::miUserLevel = 12;
  DataManager::miFish = 40;
  // Any practice map set here takes the place of the current map in PlayedMap, while miCurrentMap
  // keeps its value. Map 0 is a valid choice, which is why -1 stands for no practice run.
  DataManager::miPracticeMap = 0;
  ASSERT_EQ(DataManager::PlayedMap(), 0);
  const auto used = dm.listUsed;
  dm.LevelUp();
  dm.AddFishCount(3);
  dm.UpdateUsed();
  dm.MakeNewMapIndex();
  EXPECT_EQ(DataManager::miUserLevel, 12);
  EXPECT_EQ(DataManager::miFish, 40);
  EXPECT_EQ(dm.listUsed, used);
  EXPECT_EQ(DataManager::miCurrentMap, 7);
  EXPECT_TRUE(games->submissions.empty());
  DataManager::miPracticeMap = -1;
  EXPECT_EQ(DataManager::PlayedMap(), 7);
}

// Only a damaged store holds such values; used as they are, the next LevelUp
// overflows and the wrapped value is saved back.
TEST_F(DataManagerTest, OutOfRangeProgressIsClampedOnLoadWithOneWarningNamingTheKey) {
  // One damaged value per row, with a pointer to the static member it loads into. The limits are
  // inclusive: a value above the range becomes the upper limit and a negative one becomes 0.
  struct Case {
    const char* key;
    int stored;
    int* member;
    int loaded;
  } cases[] = {
      {"miUserLevel", 2147483647, &DataManager::miUserLevel, 9999},
      {"miUserLevel", 10000, &DataManager::miUserLevel, 9999},
      {"miUserLevel", -1, &DataManager::miUserLevel, 0},
      {"miUserLevel", -2147483647 - 1, &DataManager::miUserLevel, 0},
      {"miFish", 2147483647, &DataManager::miFish, 9999999},
      {"miFish", -5, &DataManager::miFish, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    // The store keeps what the row before saved. Those values are within range by then, so the one
    // key written next is the only cause of a warning, and the list compared below has exactly one
    // entry.
    ResetDataManager();
    PlayerPrefs::SetInt(c.key, c.stored);
    LogCapture log;
    dm.LoadPref();
    EXPECT_EQ(*c.member, c.loaded);
    EXPECT_EQ(Texts(log, LogLevel::Warning),
              std::vector<std::string>{"DataManager : stored " + std::string(c.key) + " " + std::to_string(c.stored) +
                                       " is outside " + (c.member == &DataManager::miFish ? "0..9999999" : "0..9999") +
                                       ", using " + std::to_string(c.loaded)});
    // Continues from the clamped values: level 9999 stays at 9999 and level 0 becomes 1, which is
    // why the lower bounds below are 1 and not 0.
    dm.LevelUp();
    dm.AddFishCount(1);
    dm.SavePref();
    EXPECT_GE(PlayerPrefs::GetInt("miUserLevel"), 1);
    EXPECT_LE(PlayerPrefs::GetInt("miUserLevel"), 9999);
    EXPECT_GE(PlayerPrefs::GetInt("miFish"), 1);
    EXPECT_LE(PlayerPrefs::GetInt("miFish"), 9999999);
  }
  // The edges themselves are fine.
  ResetDataManager();
  PlayerPrefs::SetInt("miUserLevel", 9999);
  PlayerPrefs::SetInt("miFish", 0);
  LogCapture log;
  dm.LoadPref();
  EXPECT_EQ(DataManager::miUserLevel, 9999);
  EXPECT_EQ(log.CountLevel(LogLevel::Warning), 0);
}

// LoadPref leaves map 1 as the current map although its flag counts as cleared, and only reports
// the flag. The next choice then skips 0 and 1 and gives 2.
TEST_F(DataManagerTest, AMapFlagOtherThanZeroOrOneIsNamedAndStillCountsAsCleared) {
  StoreUsedMaps({{0, 1}}, 1);
  PlayerPrefs::SetInt("used1", -7);
  LogCapture log;
  dm.LoadPref();
  EXPECT_EQ(Texts(log, LogLevel::Warning),
            std::vector<std::string>{"DataManager : stored used1 -7 is not 0 or 1; the map counts as cleared"});
  dm.MakeNewMapIndex();
  EXPECT_EQ(DataManager::miCurrentMap, 2);
}

// Neither LoadPref nor InitUsedList has run, so the list is empty while the current map is 4. Both
// steps have to check the size before they index the list, and they leave the current map as it
// was.
TEST_F(DataManagerTest, RotationStepsWithoutAListLogInsteadOfReadingPastIt) {
  LogCapture log;
  DataManager::miCurrentMap = 4;
  dm.UpdateUsed();
  dm.MakeNewMapIndex();
  EXPECT_EQ(DataManager::miCurrentMap, 4);
  EXPECT_EQ(Texts(log, LogLevel::Error),
            (std::vector<std::string>{"UpdateUsed : map 4 is not in the used-map list (0 entries)",
                                      "MakeNewMapIndex : the used-map list has 0 entries, not 100; keeping map 4"}));
}

TEST_F(DataManagerTest, DiagnosticsOfTheUsedList) {
  dm.InitUsedList();
  std::string line;
  // Ten rows of ten values, each row closed by a newline, with the separator also after the last
  // value of a row.
  for (int i = 0; i < 10; ++i) line += "0 | ";
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += line + "\n";
  EXPECT_EQ(dm.GetMapList(), ten);

  dm.listUsed[1].second = 1;
  dm.listUsed[3].second = 1;
  // Maps 1 and 3 were just marked, so they are missing here. The comma and space follow the last
  // number too.
  std::string unused = "Unused Key List : \n0, 2, ";
  for (int i = 4; i < 100; ++i) unused += std::to_string(i) + ", ";
  EXPECT_EQ(dm.GetUnUsedList(), unused);

  LogCapture log;
  dm.PrintMapList();
  auto lines = Texts(log);
  // One line for each of the 100 maps, plus a row of 81 stars before and after them.
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines.front(), std::string(81, '*'));
  EXPECT_EQ(lines[1], "Key : Value = 0 : 0");
  EXPECT_EQ(lines[2], "Key : Value = 1 : 1");
  EXPECT_EQ(lines.back(), std::string(81, '*'));

  // False puts the larger used values first, true the smaller ones. The sort is stable, so the 98
  // zeros fill positions 0 to 97 in the ascending order and map 1 comes at 98. After a sort by
  // value, a position is no longer a map number, which the tests above rely on when they index
  // listUsed by map.
  dm.SortUsedList(false);
  EXPECT_EQ(dm.listUsed[0], std::make_pair(1, 1));
  EXPECT_EQ(dm.listUsed[1], std::make_pair(3, 1));
  EXPECT_EQ(dm.listUsed[2], std::make_pair(0, 0)) << "equal values keep their order";
  dm.SortUsedList(true);
  EXPECT_EQ(dm.listUsed[0], std::make_pair(0, 0));
  EXPECT_EQ(dm.listUsed[97], std::make_pair(99, 0));
  EXPECT_EQ(dm.listUsed[98], std::make_pair(1, 1));
}

TEST_F(DataManagerTest, TheListRotationShufflesStoresAndLooksUpByLevel) {
  std::vector<int> source(100);
  std::iota(source.begin(), source.end(), 0);
  // The shuffle takes the elements out of the list it is given, so a caller that still needs the
  // source has to keep a copy.
  std::vector<int> shuffled = DataManager::ShuffleArrayList(source);
  EXPECT_TRUE(source.empty());
  std::vector<int> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(100);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity) << "a permutation";

  LogCapture log;
  // Without a list the lookup logs one error and falls back to map 0.
  EXPECT_EQ(dm.GetMapIndexByLevel(5), 0);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 1) << "no list yet";

  dm.CreateMapList();
  EXPECT_EQ(*dm.listMap, identity);
  dm.ShuffleMap();
  // Copied before the list is dropped below, so the reloaded one has something to be compared
  // with.
  const std::vector<int> order = *dm.listMap;
  dm.SaveMapList();
  // The save is made explicitly here, before the list is dropped and the store reopened, so
  // LoadMapList has to rebuild the order from the stored values.
  ASSERT_TRUE(PlayerPrefs::Save());
  dm.listMap.reset();
  ReopenPrefs();
  dm.LoadMapList();
  EXPECT_EQ(*dm.listMap, order);
  EXPECT_EQ(dm.GetMapIndexByLevel(7), order[7]);
  // Levels wrap around the 100 entries: 9907 leaves 7 after division by 100, so it gets the same
  // map as level 7.
  EXPECT_EQ(dm.GetMapIndexByLevel(9907), order[7]);

  log.Clear();
  dm.PrintList();
  auto lines = Texts(log);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines[0], "listMap " + std::to_string(order[0]));
}

}  // namespace
