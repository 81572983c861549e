// The patterns and texts that ship with the game read cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "game/base/d.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/data/verify_data.h"
#include "support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using test_support::GameDataTest;
using test_support::Texts;

// Runs the game's own loaders over the resources it ships instead of files written by a test.
// Every case starts from the base fixture's clean process state with the resource root moved to
// the shipped folder, loads through VerifyData, PatternLoader or TransLoader, and checks the
// content that came out. Where a LogCapture is used it is opened before the load, so that a
// complaint logged while reading fails the case too.
class ShippedContentTest : public GameDataTest {
 protected:
  // The base saves the old roots and installs its temporary folder, so the shipped one must be set
  // after it or it would be overwritten. The base TearDown restores the saved roots.
  void SetUp() override {
    GameDataTest::SetUp();
    engine::Resources::SetRoots({REEFPOP_RESOURCES_DIR});
  }
};

TEST_F(ShippedContentTest, AllHundredPatternsVerifyAndEachHoldsACrab) {
  LogCapture log;
  auto& verify = engine::Runtime::Get().activeScene().CreateObject("Verify").AddComponent<VerifyData>();
  EXPECT_EQ(verify.Verify(), 0);
  EXPECT_EQ(log.Count("MapData Error"), 0);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0) << ::testing::PrintToString(Texts(log, LogLevel::Error));
  // Indices start at 0, so the shared loader ending on map_99 shows that Verify got as far as the
  // hundredth map.
  EXPECT_EQ(PatternLoader::Instance().fileName, "map_99");
  PatternLoader loader;
  for (int i = 0; i < G::MAP_COUNT; ++i) {
    ASSERT_TRUE(loader.Load(i)) << i;
    EXPECT_GE(loader.GetFishCount(), 1) << "map " << i;
    EXPECT_TRUE(loader.LoadPlayable(i)) << "a level can play map " << i;
  }
}

TEST_F(ShippedContentTest, TheTranslationTablesHaveAnEntryForEveryText) {
  TransLoader loader;
  LogCapture log;
  ASSERT_TRUE(loader.Load());
  ASSERT_TRUE(loader.strKor && loader.strEng);
  EXPECT_EQ(loader.strKor->size(), 18u);
  EXPECT_EQ(loader.strEng->size(), 18u);
  for (const auto* table : {&*loader.strKor, &*loader.strEng}) {
    std::string count = TransLoader::Format((*table)[2], 37);
    // Entry 2 must carry the placeholder: 37 appears only if Format filled it, and a brace left
    // over would be one it did not fill.
    EXPECT_NE(count.find("37"), std::string::npos) << (*table)[2];
    EXPECT_EQ(count.find('{'), std::string::npos) << (*table)[2];
    EXPECT_NE((*table)[10].find(".NEWLINE."), std::string::npos);
  }
  EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(Texts(log));
}

// One English format serves every count, so no word that agrees with the
// number may follow it ("1 crabs"): the noun comes first, as a tally.
TEST_F(ShippedContentTest, TheEnglishCrabCountReadsWellForEveryCount) {
  TransLoader loader;
  ASSERT_TRUE(loader.Load());
  ASSERT_TRUE(loader.strEng);
  const std::string& entry = (*loader.strEng)[D::TXT_RESCUE_COUNT];
  for (int n : {0, 1, 2, 12, 100}) {
    SCOPED_TRACE(n);
    const std::string text = TransLoader::Format(entry, n);
    const std::string number = std::to_string(n);
    // Everything after the last occurrence of the number is examined: "12 crabs" leaves " crabs"
    // and fails, "Crabs: 12" leaves nothing and passes.
    const size_t at = text.rfind(number);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string after = text.substr(at + number.size());
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](unsigned char c) { return std::isalpha(c); }))
        << "\"" << text << "\" puts a word after the number";
    EXPECT_NE(text.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos)
        << "\"" << text << "\" says what is counted";
  }
}

TEST_F(ShippedContentTest, EveryLabelOfTheScreensIsInBothLanguages) {
  TransLoader loader;
  LogCapture log;
  ASSERT_TRUE(loader.Load());
  ASSERT_TRUE(loader.labels);
  // This has to stop the test on a mismatch, because the loop indexes the vector by every id.
  ASSERT_EQ(loader.labels->size(), static_cast<size_t>(D::Label::COUNT));
  for (int id = 0; id < D::Label::COUNT; ++id) {
    SCOPED_TRACE(D::Label::NameOf(id));
    const auto& label = (*loader.labels)[static_cast<size_t>(id)];
    ASSERT_TRUE(label.kor && label.eng);
    EXPECT_FALSE(label.kor->empty());
    EXPECT_FALSE(label.eng->empty());
  }
  EXPECT_EQ(Texts(log), std::vector<std::string>{}) << "every label is there, by its name, and no other";
}

}  // namespace
