// The level importer: which levels of the fixture are read and which are
// refused (by number, with the reason), the colour table, and where the
// crabs go.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "fuzz/level_import_checks.h"
#include "game/data/map_rules.h"
#include "tools/mapimport/import_rules.h"
#include "tests/support/fuzz_corpus.h"

namespace {

std::vector<mapimport::Level> Fixture() {
  std::ifstream in(REEFPOP_LEVELS, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return mapimport::ReadLevels(buf.str());
}

TEST(MapImportTest, GoodLevelsAreReadAndEachBadOneIsNamedWithItsReason) {
  const auto levels = Fixture();
  ASSERT_EQ(levels.size(), 8u);
  const std::pair<int, const char*> refused[] = {
      {3, "12 rows, but only 11 lie above our loss line"},
      {4, "row 1 cell 4 is \"x\", not a digit 0 to 7 or -"},
      {5, "row 1 has 7 cells, not 8"},
      {6, "a bubble at row 3 cell 6 is not held up by the top row"},
      {7, "no bubble"},
  };
  for (const auto& [number, why] : refused) {
    SCOPED_TRACE(number);
    EXPECT_EQ(levels[static_cast<size_t>(number - 1)].number, number);
    EXPECT_TRUE(levels[static_cast<size_t>(number - 1)].codes.empty());
    EXPECT_EQ(levels[static_cast<size_t>(number - 1)].error, why);
  }
  for (int number : {1, 2, 8}) {
    const auto& level = levels[static_cast<size_t>(number - 1)];
    SCOPED_TRACE(number);
    EXPECT_TRUE(level.error.empty()) << level.error;
    EXPECT_EQ(level.codes.size() % 8, 0u);
  }
  // The first level as our codes: their digits through the one table, an
  // odd row's eighth cell empty.
  EXPECT_EQ(levels[0].codes, (std::vector<int>{12, 12, 14, 14, 15, 15, 10, 10,  //
                                               12, 14, 14, 15, 15, 10, 10, 0,   //
                                               0, 0, 16, 16, 11, 11, 0, 0}));
}

// Every row above our loss line may be used: a level of exactly that many
// rows is read whole, one more row is refused.
TEST(MapImportTest, ALevelUsingEveryRowAboveTheLossLineIsRead) {
  auto levelOf = [](int rows) {
    std::string text;
    for (int r = 0; r < rows; ++r) text += r % 2 ? " 1 1 1 1 1 1 1\n" : "0 0 0 0 0 0 0 0\n";
    return mapimport::ReadLevels(text);
  };
  const auto full = levelOf(mapcheck::kPlayableRows);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0].error, "");
  EXPECT_EQ(full[0].codes.size(), static_cast<size_t>(8 * mapcheck::kPlayableRows));
  const auto over = levelOf(mapcheck::kPlayableRows + 1);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_NE(over[0].error, "");
}

TEST(MapImportTest, CrabsGoWhereTheyHoldTheMostUpAndTheLevelPassesOurRules) {
  auto levels = Fixture();
  for (int number : {1, 2, 8}) {
    auto codes = levels[static_cast<size_t>(number - 1)].codes;
    mapimport::PlaceCrabs(codes);
    SCOPED_TRACE(number);
    EXPECT_EQ(mapcheck::CheckCodes(codes, -1, mapcheck::Rules::Shipped), std::vector<std::string>{});
  }
  // Level 2: the bubble under the top row at column 4 holds three up.
  auto two = levels[1].codes;
  mapimport::PlaceCrabs(two);
  std::vector<int> fish;
  for (size_t i = 0; i < two.size(); ++i)
    if (mapcheck::IsFish(two[i])) fish.push_back(static_cast<int>(i));
  EXPECT_EQ(fish, std::vector<int>{1 * 8 + 3});
  EXPECT_EQ(two[1 * 8 + 3], 22) << "a crab of the bubble's own colour";
  // Level 8, one row holding nothing up: the leftmost of the reachable.
  auto eight = levels[7].codes;
  mapimport::PlaceCrabs(eight);
  EXPECT_EQ(eight, (std::vector<int>{24, 14, 14, 14, 14, 14, 14, 14}));
  // Bigger levels get more crabs, never more than four.
  EXPECT_EQ(mapimport::CrabCount(8), 1);
  EXPECT_EQ(mapimport::CrabCount(24), 2);
  EXPECT_EQ(mapimport::CrabCount(88), 4);
}

TEST(MapImportTest, TheTopOfAHangingColumnHoldsTheMost) {
  // A column hanging from (0,0): removing the top holds up the most.
  std::vector<int> codes = {10, 0, 0, 0, 0, 0, 0, 0,  //
                            11, 0, 0, 0, 0, 0, 0, 0,  //
                            12, 0, 0, 0, 0, 0, 0, 0};
  mapimport::PlaceCrabs(codes);
  EXPECT_EQ(codes[0], 20);
  EXPECT_EQ(codes[8], 11);
  EXPECT_EQ(codes[16], 12);
}

// The fuzz target's corpus (and whatever it found) through its checks, in every test run.
TEST(MapImportFuzzCorpus, EveryLevelIsRefusedWithAReasonOrReadAsABoardTheGamePlays) {
  const auto files = test_support::ReadCorpus(std::filesystem::path(REEFPOP_FUZZ_CORPUS) / "level_import");
  ASSERT_GE(files.size(), 5u);
  for (const auto& [path, text] : files) EXPECT_EQ(import_checks::CheckImport(text), "") << path.filename();
}

// The checks see a level that breaks a promise, or they prove nothing.
TEST(MapImportFuzzCorpus, TheChecksCatchALevelThatBreaksAPromise) {
  const std::vector<int> held = {12, 12, 14, 0, 0, 0, 0, 0};
  const std::pair<mapimport::Level, const char*> broken[] = {
      {{1, {}, ""}, "refused without a reason"},
      {{1, held, "why"}, "read, yet with an error: why"},
      {{1, {12, 12, 14}, ""}, "a row that is not eight codes"},
      {{1, std::vector<int>(96, 12), ""}, "rows below the loss line"},
      {{1, {12, 22, 0, 0, 0, 0, 0, 0}, ""}, "a code that is no colour: 22"},
      {{1, std::vector<int>(8, 0), ""}, "a level without a bubble"},
      {{1, {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 0, 0, 0, 0}, ""},
       "1 bubble is not held up by row 0 (first at row 2 col 0)"},
  };
  for (const auto& [level, why] : broken) EXPECT_EQ(import_checks::CheckLevel(level), why);
  EXPECT_EQ(import_checks::CheckLevel({1, held, ""}), "");
}

}  // namespace
