// Reading level patterns: the accepted forms, every way a read fails, the
// range check and the counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/file_in.h"
#include "game/data/pattern_loader.h"
#include "game/data/verify_data.h"
#include "support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using test_support::GameDataTest;
using test_support::Texts;

// Writes map XML under the fixture's resources, reads it back through PatternLoader and compares
// codes, pieces, counts and exact log text. Load and VerifyMapData take any 32-bit codes, while
// LoadPlayable also refuses boards a level could not play. A failed read must leave the earlier
// pattern whole, so the failure tests first load map 3 and then try a bad map 7. Most tests use
// the fixture's own loader; the VerifyData test works on the shared PatternLoader::Instance()
// instead.
class PatternLoaderTest : public GameDataTest {
 protected:
  // Tests rewrite the same index many times and expect the next read to see the new text, so a
  // loader that kept maps by index would fail them.
  void WriteMap(int index, const std::string& xml) { resources.Write("Data/Map/map_" + std::to_string(index) + ".xml", xml); }
  PatternLoader loader;
};

// The fish field counts codes of 20 and up, with no upper limit: 2147483647 counts as one, 19 does
// not.
struct GoodCase {
  const char* name;
  const char* xml;
  std::vector<int> codes;
  int fish;
};

TEST_F(PatternLoaderTest, ReadsCodesFromEveryAcceptedForm) {
  // Text is joined in document order before it is split at commas. In the nested row, "2" and "1"
  // on either side of the empty element become 21; in the entity row, "10,2" followed by the
  // character 5 gives 10 and 25.
  const GoodCase cases[] = {
      {"sixteen codes, two fish", "<map>10,11,12,13,14,15,16,17,23,0,0,0,0,0,20,0</map>",
       {10, 11, 12, 13, 14, 15, 16, 17, 23, 0, 0, 0, 0, 0, 20, 0}, 2},
      {"comma alone", "<m>10,11,12</m>", {10, 11, 12}, 0},
      {"comma and blank", "<m>10, 11, 12</m>", {10, 11, 12}, 0},
      {"comma and line break", "<m>\n  10,\n  11,\r\n  12\n</m>", {10, 11, 12}, 0},
      {"signs and tabs", "<m>\t+21 ,-3,\t-0</m>", {21, -3, 0}, 1},
      {"32-bit limits", "<m>-2147483648,2147483647</m>", {-2147483648, 2147483647}, 1},
      {"nested elements joined", "<m>10,<row>2<b/>1</row>,12</m>", {10, 21, 12}, 1},
      {"character data and entities", "<m><![CDATA[10,2]]>&#x35;,11</m>", {10, 25, 11}, 1},
      {"a code of 28 counts as a fish", "<m>28,0</m>", {28, 0}, 1},
      {"comment after the root", "<m>0</m><!-- made by hand -->", {0}, 0},
      {"byte order mark", "\xEF\xBB\xBF<m>20</m>", {20}, 1},
  };
  // One loader serves all the rows, so each read must replace the codes, pieces and counts of the
  // row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMap(7, c.xml);
    LogCapture log;
    ASSERT_TRUE(loader.Load(7));
    EXPECT_EQ(loader.GetMapData(), c.codes);
    EXPECT_EQ(loader.GetCount(), static_cast<int>(c.codes.size()));
    EXPECT_EQ(loader.GetFishCount(), c.fish);
    EXPECT_EQ(loader.strMap.size(), c.codes.size());
    EXPECT_EQ(loader.fileName, "map_7");
    EXPECT_EQ(Texts(log), std::vector<std::string>{"Fish Count : " + std::to_string(c.fish)});
  }
}

// Nested text counts, however deep the nesting: the walk that gathers it must
// not use the stack per level.
TEST_F(PatternLoaderTest, DeeplyNestedTextIsGatheredWithoutExhaustingTheStack) {
  constexpr int kDepth = 300000;
  std::string xml = "<m>";
  for (int i = 0; i < kDepth; ++i) xml += "<r>";
  // The innermost element ends in the middle of a number. The "0,0" added after the last closing
  // tag completes it, so the joined text is "10,20,0": three codes, one fish. Text gathered out of
  // order would give other codes.
  xml += "10,2";
  for (int i = 0; i < kDepth; ++i) xml += "</r>";
  xml += "0,0</m>";
  WriteMap(4, xml);
  // Pointers to members run the same checks through both reads.
  for (auto read : {&PatternLoader::Load, &PatternLoader::VerifyMapData}) {
    ASSERT_TRUE((loader.*read)(4));
    EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 20, 0}));
    EXPECT_EQ(loader.GetFishCount(), 1);
  }
}

TEST_F(PatternLoaderTest, PiecesKeepTheirWhiteSpace) {
  WriteMap(3, "<m>10, 11,\n12</m>");
  ASSERT_TRUE(loader.Load(3));
  // Blanks are tolerated when a piece is turned into a number, but strMap holds the pieces exactly
  // as split. Trimming them in place would break this.
  EXPECT_EQ(loader.strMap, (std::vector<std::string>{"10", " 11", "\n12"}));
}

// The error field is only the start of the expected message, so a row can leave out the XML
// parser's own detail that follows.
struct BadCase {
  const char* name;
  const char* xml;  // nullptr: no resource at all
  const char* error;
};

TEST_F(PatternLoaderTest, AFailedReadLogsOneErrorAndKeepsThePreviousPattern) {
  // Pieces are numbered from 0 and empty ones are kept. "10,11,12," splits into four, and the
  // empty piece 3 is the error. An empty element likewise gives one empty piece, so it fails
  // instead of loading as a map with no codes.
  const BadCase cases[] = {
      {"missing resource", nullptr, "Pattern map_7: resource Data/Map/map_7 not found"},
      {"trailing comma", "<m>10,11,12,</m>", "Pattern map_7: piece 3 is not a number: ''"},
      {"doubled comma", "<m>10,,12</m>", "Pattern map_7: piece 1 is not a number: ''"},
      {"empty element", "<m></m>", "Pattern map_7: piece 0 is not a number: ''"},
      {"word", "<m>10,ten</m>", "Pattern map_7: piece 1 is not a number: 'ten'"},
      {"decimal point", "<m>1.5</m>", "Pattern map_7: piece 0 is not a number: '1.5'"},
      {"blank inside", "<m>1 0</m>", "Pattern map_7: piece 0 is not a number: '1 0'"},
      {"sign alone", "<m>-</m>", "Pattern map_7: piece 0 is not a number: '-'"},
      {"too large", "<m>0,2147483648</m>", "Pattern map_7: piece 1 is outside the 32-bit range: '2147483648'"},
      {"too small", "<m>-2147483649</m>", "Pattern map_7: piece 0 is outside the 32-bit range: '-2147483649'"},
      {"far too large", "<m>99999999999999999999999</m>", "Pattern map_7: piece 0 is outside the 32-bit range"},
      {"unclosed element", "<m>10,11", "Pattern map_7: not well-formed XML"},
      {"mismatched tags", "<m><r>10</m></r>", "Pattern map_7: not well-formed XML"},
      {"two roots", "<m>10</m><m>11</m>", "Pattern map_7: not well-formed XML: more than one root element"},
      {"text after the root", "<m>10</m>11", "Pattern map_7: not well-formed XML: text outside the root element"},
      {"empty text", "", "Pattern map_7: no root element"},
      {"declaration first", "<?xml version=\"1.0\"?><m>10</m>", "Pattern map_7: the first node is xml"},
      {"comment first", "<!-- map --><m>10</m>", "Pattern map_7: the first node is #comment"},
  };
  WriteMap(3, "<m>10,20,21</m>");
  ASSERT_TRUE(loader.Load(3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file of the row before has to go, or a row without XML would find it. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(resources.path() / "Data/Map/map_7.xml");
    if (c.xml) WriteMap(7, c.xml);
    // All three reads must refuse malformed maps with the same message; the extra rules of
    // LoadPlayable come on top of this.
    for (auto read : {&PatternLoader::Load, &PatternLoader::LoadPlayable, &PatternLoader::VerifyMapData}) {
      LogCapture log;
      EXPECT_FALSE((loader.*read)(7));
      auto errors = Texts(log, LogLevel::Error);
      ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Texts(log));
      // Searching backwards from position 0 can only match at the very start, so this is a test
      // for a prefix.
      EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
      EXPECT_FALSE(log.Contains("Fish Count"));
      // Name, codes, pieces and both counts must all still be those of map 3. A read therefore has
      // to finish parsing before it stores anything; storing piece by piece would leave a mixture.
      EXPECT_EQ(loader.fileName, "map_3");
      EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 20, 21}));
      EXPECT_EQ(loader.strMap, (std::vector<std::string>{"10", "20", "21"}));
      EXPECT_EQ(loader.GetCount(), 3);
      EXPECT_EQ(loader.GetFishCount(), 2);
    }
  }
}

// One bound on what a map may cost, wherever it comes from (the game's
// resources, a pack): a map over it is refused by its size, before it is
// read, and a FIFO in its place is never opened (it would hold the game).
TEST_F(PatternLoaderTest, AMapOverTheReadCapOrNotAFileIsRefusedWithoutReadingIt) {
  test_support::TempDir pack;
  const struct {
    const char* name;
    bool inPack;
    bool fifo;
    std::string error;
  } cases[] = {
      {"game map over the cap", false, false, "Pattern map_7: resource Data/Map/map_7 cannot be read: "},
      {"pack map over the cap", true, false, "Pattern map_7: pack file " + (pack.path() / "map_7.xml").string() + " cannot be read: larger than 16 MiB"},
      {"pack map that is a FIFO", true, true, "Pattern map_7: pack file " + (pack.path() / "map_7.xml").string() + " cannot be read: not a regular file"},
  };
  WriteMap(3, "<m>10,20,21</m>");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Map 3 is written only to the game's resources, so the pack folder set by the row before must
    // not be in force for this load.
    loader.SetPackFolder("");
    ASSERT_TRUE(loader.Load(3));
    const auto file = (c.inPack ? pack.path() : resources.path() / "Data/Map") / "map_7.xml";
    // The two pack rows share one path, and mkfifo fails if the large file of the earlier row is
    // still there.
    std::filesystem::remove(file);
    if (c.fifo) {
      // Opening a FIFO for reading normally blocks until a writer appears, and this test has none,
      // so a loader that opened it would hang here.
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    } else {
      // The temporary stream closes at the end of this statement, so the text is in the file
      // before it is resized. The file begins with a valid map and is one byte over the cap, which
      // makes its size the only ground for refusal.
      std::ofstream(file, std::ios::binary) << "<m>10</m>";
      std::filesystem::resize_file(file, engine::kMaxReadBytes + 1);
    }
    if (c.inPack) loader.SetPackFolder(pack.str());
    LogCapture log;
    EXPECT_FALSE(loader.LoadPlayable(7));
    auto errors = Texts(log, LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Texts(log));
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    // The expected text of the game map row stops before the reason, so the reason is checked
    // separately here.
    EXPECT_NE(errors[0].find(c.fifo ? "not a regular file" : "larger than 16 MiB"), std::string::npos) << errors[0];
    EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 20, 21})) << "the previous pattern stays";
  }
  loader.SetPackFolder("");
}

std::string Zeros(int count) {
  std::string out;
  // The comma goes before each item but the first, so Zeros(3) is "0,0,0" with no empty piece at
  // the end.
  for (int i = 0; i < count; ++i) out += i ? ",0" : "0";
  return out;
}

// What the level run loads: only boards a level could play. Load and
// VerifyMapData keep reading such patterns (the checks above and below).
TEST_F(PatternLoaderTest, TheLevelRefusesAPatternNoLevelCouldPlayAndNamesTheCell) {
  const std::string noBubble = " is no bubble (0 is empty, 10 to 17 a colour, 20 to 27 a colour holding a crab)";
  // A column of bubbles down from the top row to row `last`, crab at its foot.
  auto column = [](int last) {
    // Eight codes make a row, so index i is row i / 8, column i % 8. column(1) is
    // "10,0,0,0,0,0,0,0,26": a bubble at row 0 and the crab at index 8, which is row 1 column 0.
    std::string out;
    for (int i = 0; i <= last * 8; ++i) out += std::string(i ? "," : "") + (i == last * 8 ? "26" : i % 8 ? "0" : "10");
    return out;
  };
  // Cells are named from 0: in the row with 28, nine zeros come first, so it has index 9, row 1
  // column 1. The crab of column(11) has index 88, the first cell of row 11. In the last row the
  // limit is reported rather than the "x" at the far end, so the count of codes is checked before
  // that piece is parsed.
  const std::pair<std::string, std::string> refused[] = {
      {"<m>10,5,12</m>", "Pattern map_7: row 0 col 1: 5" + noBubble},
      {"<m>10,18</m>", "Pattern map_7: row 0 col 1: 18" + noBubble},
      {"<m>19</m>", "Pattern map_7: row 0 col 0: 19" + noBubble},
      {"<m>0,0,0,0,0,0,0,0,0,28</m>", "Pattern map_7: row 1 col 1: 28" + noBubble},
      {"<m>-3</m>", "Pattern map_7: row 0 col 0: -3" + noBubble},
      {"<m>2147483647</m>", "Pattern map_7: row 0 col 0: 2147483647" + noBubble},
      {"<m>" + column(11) + "</m>",
       "Pattern map_7: row 11 has bubbles, but it starts below the loss line (rows 0 to 10 only)"},
      {"<m>" + Zeros(401) + "</m>", "Pattern map_7: more than 400 codes (piece 400 is one too many)"},
      {"<m>" + Zeros(300000) + ",x</m>", "Pattern map_7: more than 400 codes (piece 400 is one too many)"},
  };
  WriteMap(3, "<m>10,20,21</m>");
  ASSERT_TRUE(loader.Load(3));
  for (const auto& [xml, error] : refused) {
    SCOPED_TRACE(error);
    WriteMap(7, xml);
    LogCapture log;
    EXPECT_FALSE(loader.LoadPlayable(7));
    // The whole log is compared, so a refused map gives one error and no fish count line.
    EXPECT_EQ(Texts(log), std::vector<std::string>{error});
    EXPECT_EQ(loader.fileName, "map_3");
    EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 20, 21}));
    EXPECT_EQ(loader.GetFishCount(), 2);
  }

  // These sit on the limits: codes 10, 17, 20 and 27, signed forms of 0 and 11, and the largest
  // board. column(10) has 81 codes, and 319 zeros bring it to exactly 400.
  const std::pair<std::string, int> accepted[] = {
      {"<m>0,10,17,20,27,-0,+11</m>", 2},
      {"<m>" + column(10) + "," + Zeros(319) + "</m>", 1},  // a bubble in row 10, 400 codes in all
      {"<m>10,11,12,0,0,0,0,0,0,13</m>", 0},                   // no crab: the level clears at the first shot
  };
  for (const auto& [xml, fish] : accepted) {
    WriteMap(7, xml);
    LogCapture log;
    EXPECT_TRUE(loader.LoadPlayable(7)) << ::testing::PrintToString(Texts(log));
    EXPECT_EQ(loader.GetFishCount(), fish);
    EXPECT_EQ(Texts(log), std::vector<std::string>{"Fish Count : " + std::to_string(fish)});
  }
}

// A map a player brings, from the editor's playtest or a pack, is held to
// every refusal of the editor's check; the game's own maps (and test boards
// that hang bubbles on purpose) only to those above.
TEST_F(PatternLoaderTest, APlaytestOrAPackIsRefusedForBubblesInTheWallOrHangingFromNothing) {
  // In the first map the 11 has index 15, row 1 column 7. In the second, the two bubbles have
  // indexes 19 and 20, row 2 columns 3 and 4, and row 1 is empty, so nothing links them to the
  // crab in row 0.
  const std::pair<std::string, std::string> brought[] = {
      {"<m>20,10,10,10,10,10,10,10,0,0,0,0,0,0,0,11</m>",
       "Pattern map_7: row 1 is an odd (shifted) row, so its column 7 must be empty (0), not 11: a bubble there sits "
       "in the wall"},
      {"<m>20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10</m>",
       "Pattern map_7: 2 bubbles are not held up by row 0 (first at row 2 col 3)"},
  };
  const auto pack = std::filesystem::path(resources.path()) / "pack";
  std::filesystem::create_directories(pack);
  for (const auto& [xml, error] : brought) {
    SCOPED_TRACE(xml);
    WriteMap(7, xml);
    EXPECT_TRUE(loader.LoadPlayable(7)) << "the game's own map plays as it is";

    // The game's map has just loaded and replaced the stored pattern, so map 3 is loaded again to
    // have a known one that the refusal must keep.
    WriteMap(3, "<m>10,20,21</m>");
    ASSERT_TRUE(loader.Load(3));
    loader.SetPlaytest(7, xml);
    LogCapture log;
    EXPECT_FALSE(loader.LoadPlayable(7));
    EXPECT_EQ(Texts(log), std::vector<std::string>{error});
    EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 20, 21})) << "the previous pattern is kept";
    // The playtest is dropped before the pack is tried, so that the second refusal is owed to the
    // pack's file.
    loader.ClearPlaytest();

    std::ofstream(pack / "map_7.xml") << xml;
    loader.SetPackFolder(pack.string());
    LogCapture packLog;
    EXPECT_FALSE(loader.LoadPlayable(7));
    EXPECT_EQ(Texts(packLog), std::vector<std::string>{error});
    EXPECT_TRUE(loader.Load(7)) << "only a level run refuses it";
    loader.SetPackFolder("");
  }
}

TEST_F(PatternLoaderTest, VerifyReportsEachOutOfRangeCodeAndLoadsItAnyway) {
  // The check here differs from the one in LoadPlayable: -3 passes, though a level run refuses it.
  // A reported code is still stored and counted, so 20, 27 and 28 make three fish.
  WriteMap(42, "<m>0,5,18,28,-3,9,10,17,19,20,27,1</m>");
  LogCapture log;
  ASSERT_TRUE(loader.VerifyMapData(42));
  const std::string e = "MapData Error : 42";
  EXPECT_EQ(Texts(log), (std::vector<std::string>{e, e, e, e, e, e, "Fish Count : 3"}))
      << "5, 18, 28, 9, 19 and 1 are reported; 0, -3, 10..17 and 20..27 pass";
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 6);
  EXPECT_EQ(loader.GetCount(), 12);
  EXPECT_EQ(loader.GetFishCount(), 3) << "28 counts as a fish here too";
}

TEST_F(PatternLoaderTest, CountsBelongToTheLastLoadAndLoadTestLeavesThem) {
  WriteMap(1, "<pattern>20,21,22,0</pattern>");
  WriteMap(2, "<m>10,11</m>");
  ASSERT_TRUE(loader.Load(1));
  ASSERT_TRUE(loader.Load(2));
  EXPECT_EQ(loader.GetFishCount(), 0) << "the fish count starts afresh with each read";

  // Map 1 sets the counts to 4 codes and 3 fish. LoadTest then replaces the codes and the name
  // with those of map 2 but not the counts, so after it GetCount() is 4 while GetMapData() holds 2
  // codes.
  ASSERT_TRUE(loader.Load(1));
  LogCapture log;
  ASSERT_TRUE(loader.LoadTest(2));
  EXPECT_EQ(Texts(log), std::vector<std::string>{"First Child : m"});
  EXPECT_EQ(loader.GetMapData(), (std::vector<int>{10, 11}));
  EXPECT_EQ(loader.fileName, "map_2");
  EXPECT_EQ(loader.GetCount(), 4);
  EXPECT_EQ(loader.GetFishCount(), 3);

  log.Clear();
  // CheckMember reports 2, the size of the stored codes, not the count of 4 left from map 1.
  loader.CheckMember();
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Map Data element Count = 2", "map element : 10", "map element : 11"}));
}

TEST_F(PatternLoaderTest, LoadTestNamesAFirstNodeThatIsNotTheElement) {
  WriteMap(5, "<!-- x --><m>10</m>");
  LogCapture log;
  EXPECT_FALSE(loader.LoadTest(5));
  // The first node's name is logged before the refusal, so it appears even when the read fails.
  EXPECT_EQ(Texts(log), (std::vector<std::string>{
                            "First Child : #comment",
                            "Pattern map_5: the first node is #comment, not the element with the codes"}));
}

TEST_F(PatternLoaderTest, VerifyDataChecksAllHundredPatternsWhenItStarts) {
  // Every index needs a file, since a missing map would log an error of its own and spoil the
  // exact list below.
  for (int i = 0; i < G::MAP_COUNT; ++i) WriteMap(i, i == 37 ? "<m>10,3,20</m>" : "<m>10,20</m>");
  WriteMap(99, "<m>99,0</m>");
  engine::GameObject& go = engine::Runtime::Get().activeScene().CreateObject("Verify");
  go.AddComponent<VerifyData>();
  // Loaded before the capture starts, so its fish count line is not among the 100 counted below.
  // It also puts the shared loader on a map other than 99.
  PatternLoader::Instance().Load(0);
  LogCapture log;
  // Adding the component has not run the checks yet; this one tick runs them over all the maps.
  engine::Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(Texts(log, LogLevel::Error), (std::vector<std::string>{"MapData Error : 37", "MapData Error : 99"}));
  EXPECT_EQ(log.Count("Fish Count : "), 100);
  // The checks go through the shared loader and leave it on the last map read, with its
  // out-of-range 99 stored as it stands.
  EXPECT_EQ(PatternLoader::Instance().fileName, "map_99");
  EXPECT_EQ(PatternLoader::Instance().GetMapData(), (std::vector<int>{99, 0}));
}

}  // namespace
