// The map editor's document and the player's map pack: the painting rules,
// undo and redo, the live check, the exact text of every shipped map, and
// saving into a pack folder whole.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/data/map_rules.h"
#include "game/editor/map_editor.h"
#include "game/editor/map_pack.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string and no error, so a caller who cares has to
// check for that.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Turns a braced list into a vector inside an EXPECT macro. The call still needs its own
// parentheses there, or the preprocessor splits the list at its commas.
std::vector<int> Row(std::initializer_list<int> codes) { return codes; }

TEST(MapEditorTest, PaintsOnlyCellsARowHoldsWithCodesTheGameKnows) {
  struct Case {
    int row, col, code;
    bool allowed;
  };
  const Case cases[] = {
      {0, 0, 10, true},  {0, 7, 17, true},   {1, 6, 20, true},  {1, 7, 10, false},  // an odd row has seven
      {9, 7, 27, false}, {10, 7, 12, true},  {10, 0, 0, true},  {11, 0, 10, false},  // under the loss line
      {-1, 0, 10, false}, {0, 8, 10, false}, {0, -1, 10, false}, {0, 0, 5, false},
      {0, 0, 18, false}, {0, 0, 19, false},  {0, 0, 28, false}, {0, 0, -3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " code " << c.code);
    EXPECT_EQ(MapEditor::CanPaint(c.row, c.col, c.code), c.allowed);
    MapEditor doc;
    doc.Paint(0, 0, 12);  // so that painting 0 is a change
    const bool differs = doc.At(c.row, c.col) != c.code;  // erasing an empty cell changes nothing
    EXPECT_EQ(doc.Paint(c.row, c.col, c.code), c.allowed && differs);
    if (c.allowed) {
      EXPECT_EQ(doc.At(c.row, c.col), c.code);
    } else {
      EXPECT_EQ(doc.Codes(), (Row({12, 0, 0, 0, 0, 0, 0, 0}))) << "a refused paint changes nothing";
    }
  }
}

TEST(MapEditorTest, PaintingBelowTheLastRowGrowsTheBoardByWholeRows) {
  MapEditor doc;
  EXPECT_EQ(doc.Codes().size(), 8u);
  ASSERT_TRUE(doc.Paint(3, 2, 21));
  ASSERT_EQ(doc.Codes().size(), 32u);
  EXPECT_EQ(doc.At(3, 2), 21);
  // Codes is flat with eight slots to every row, odd rows included, so row 3 col 2 is 3 * 8 + 2 =
  // 26. Painting row 3 of a one-row board adds three rows, 8 to 32 codes.
  EXPECT_EQ(doc.Codes()[3 * 8 + 2], 21);
  EXPECT_FALSE(doc.Paint(3, 2, 21)) << "the same code again is no change";
  // One undo has to take back the code and the rows that the paint added, as both belong to the
  // same step.
  ASSERT_TRUE(doc.Undo());
  EXPECT_FALSE(doc.CanUndo()) << "the repeat made no step";
  EXPECT_EQ(doc.Codes(), std::vector<int>(8, 0));
}

TEST(MapEditorTest, UndoAndRedoWalkManyStepsAndAStrokeIsOne) {
  MapEditor doc;
  for (int c = 0; c < 8; ++c) ASSERT_TRUE(doc.Paint(0, c, 10 + c));  // eight steps
  doc.BeginStroke();
  for (int c = 0; c < 7; ++c) doc.Paint(1, c, 24);  // one drag
  doc.EndStroke();
  const std::vector<int> full = doc.Codes();

  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.Codes().size(), 8u) << "the drag is undone whole, its row with it";
  for (int c = 7; c >= 0; --c) {
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.At(0, c), 0);
    if (c > 0) {
      EXPECT_EQ(doc.At(0, c - 1), 10 + c - 1);
    }
  }
  EXPECT_FALSE(doc.Undo());
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(doc.Redo());
  EXPECT_EQ(doc.Codes(), full);
  EXPECT_FALSE(doc.Redo());

  // A new paint after an undo drops what could have been redone.
  ASSERT_TRUE(doc.Undo());
  ASSERT_TRUE(doc.Paint(5, 0, 13));
  EXPECT_FALSE(doc.CanRedo());

  // Clear is one step that keeps the rows.
  const std::vector<int> before = doc.Codes();
  doc.Clear();
  EXPECT_EQ(doc.Codes(), std::vector<int>(before.size(), 0));
  ASSERT_TRUE(doc.Undo());
  EXPECT_EQ(doc.Codes(), before);
}

TEST(MapEditorTest, TheHistoryKeepsTheLatestStepsUpToItsLimit) {
  MapEditor doc;
  // The codes alternate 11, 10, 11 and so on because repeating a code makes no step. That gives
  // kMaxUndo + 5 real steps, of which the oldest five must fall away.
  for (size_t i = 0; i < MapEditor::kMaxUndo + 5; ++i) doc.Paint(0, 0, i % 2 ? 10 : 11);
  size_t steps = 0;
  while (doc.Undo()) ++steps;
  EXPECT_EQ(steps, MapEditor::kMaxUndo);
}

// The live check finds what the map checker finds with the shipped maps'
// rules, at the cells it concerns; only the game's refusals hold a playtest back.
TEST(MapEditorTest, TheLiveCheckNamesTheCellOfEachProblem) {
  struct Case {
    const char* name;
    const char* text;
    mapcheck::Rule rule;
    std::optional<mapcheck::Cell> cell;
    bool refused;
  };
  const Case cases[] = {
      {"no crab", "<map>10,10,0,0,0,0,0,0</map>", mapcheck::Rule::NoCrab, std::nullopt, false},
      {"a number out of range", "<map>20,5,0,0,0,0,0,0</map>", mapcheck::Rule::NotABubble, mapcheck::Cell{0, 1}, true},
      {"an odd row's eighth cell", "<map>20,10,10,10,10,10,10,10,\n0,0,0,0,0,0,0,11</map>", mapcheck::Rule::InTheWall,
       mapcheck::Cell{1, 7}, true},
      {"a bubble not held up", "<map>20,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,\n0,0,0,10,0,0,0,0</map>", mapcheck::Rule::Loose,
       mapcheck::Cell{2, 3}, true},
      {"below the loss line", nullptr, mapcheck::Rule::BelowLossLine, mapcheck::Cell{11, 5}, true},
  };
  // Twelve rows, a crab on top and one bubble in row 11.
  std::string deep = "<map>20";
  for (int i = 1; i < 96; ++i) deep += i == 11 * 8 + 5 ? ",10" : ",0";
  deep += "</map>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapEditor doc;
    ASSERT_FALSE(doc.Open(c.text ? c.text : deep));
    const auto problems = doc.Problems(-1);
    // Exactly what the checker prints for this board with --shipped.
    std::vector<std::string> messages;
    for (const auto& p : problems) messages.push_back(p.message);
    EXPECT_EQ(messages, mapcheck::CheckCodes(doc.Codes(), -1, mapcheck::Rules::Shipped));
    auto found = std::find_if(problems.begin(), problems.end(), [&](const auto& p) { return p.rule == c.rule; });
    ASSERT_NE(found, problems.end());
    EXPECT_EQ(found->cell, c.cell);
    ASSERT_EQ(doc.Refusal().has_value(), c.refused);
    if (c.refused) {
      EXPECT_EQ(doc.Refusal()->rule, c.rule);
    }
  }
  MapEditor good;
  ASSERT_FALSE(good.Open("<map>10,20,10,0,0,0,0,0</map>"));
  EXPECT_TRUE(good.Problems(-1).empty());
  EXPECT_FALSE(good.Refusal());
  // The gentle-map rule follows the map's number: a buried crab on map 3,
  // which a level still plays.
  ASSERT_FALSE(good.Open("<map>10,10,10,10,10,10,10,10,\n10,10,10,10,10,10,10,0,\n10,10,20,10,10,10,10,10,\n"
                         "10,10,10,10,10,10,10,0,\n10,10,10,10,10,10,10,10</map>"));
  EXPECT_TRUE(good.Problems(-1).empty());
  ASSERT_EQ(good.Problems(3).size(), 1u);
  EXPECT_EQ(good.Problems(3)[0].cell, (mapcheck::Cell{2, 2}));
  EXPECT_FALSE(good.Refusal());
}

TEST(MapEditorTest, EveryShippedMapOpensAndSavesBackByteForByte) {
  const fs::path maps = fs::path(REEFPOP_RESOURCES_DIR) / "Data/Map";
  int count = 0;
  for (int i = 0; i < 100; ++i) {
    const fs::path file = maps / ("map_" + std::to_string(i) + ".xml");
    SCOPED_TRACE(file.string());
    const std::string text = ReadAll(file);
    ASSERT_FALSE(text.empty());
    MapEditor doc;
    ASSERT_FALSE(doc.Open(text));
    EXPECT_EQ(doc.Text(), text);
    // A paint undone leaves it as it was too.
    const int before = doc.At(0, 0);
    // The new code must differ from the present one, or Paint would make no step and the undo
    // would have nothing to take back.
    doc.Paint(0, 0, before == 10 ? 11 : 10);
    doc.Undo();
    EXPECT_EQ(doc.Text(), text);
    ++count;
  }
  EXPECT_EQ(count, 100);
}

TEST(MapEditorTest, AFileTheGameCannotReadChangesNothing) {
  MapEditor doc;
  ASSERT_TRUE(doc.Paint(0, 3, 22));
  const std::vector<int> before = doc.Codes();
  // Open must read the whole text before it touches the document: "<map>10,11,</map>" goes wrong
  // only after two good codes. The last entry is a number too large for a 32-bit int.
  for (const char* bad : {"", "not xml", "<!-- first --><map>10</map>", "<map>10,,11</map>", "<map>10,11,</map>",
                          "<map>10,eleven</map>", "<map>10,99999999999</map>"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(doc.Open(bad).has_value());
    EXPECT_EQ(doc.Codes(), before);
    EXPECT_TRUE(doc.CanUndo()) << "and the history stays";
  }
}

// Gives each test a folder path of its own, made from the test's name and the process id so that
// parallel runs do not meet. SetUp clears leftovers but does not create the folder, so tests can
// begin with a pack that does not exist.
class MapPackTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("reefpop-pack-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                        "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(MapPackTest, SavedMapsReopenUnchangedUnderNamesTheGameChooses) {
  EXPECT_EQ(map_pack::NextFreeIndex(dir_), 0) << "a folder not made yet is an empty pack";
  MapEditor doc;
  doc.Paint(0, 0, 20);
  doc.Paint(2, 5, 13);
  // This first Write also creates the folder, which the plain ofstream lines below rely on, as a
  // stream cannot make one.
  ASSERT_FALSE(map_pack::Write(dir_, 0, doc.Text()));
  ASSERT_FALSE(map_pack::Write(dir_, 2, doc.Text()));
  // Files that are not maps of a pack are not counted.
  std::ofstream(dir_ / "map_07.xml") << "<map>20</map>";
  std::ofstream(dir_ / "notes.txt") << "x";
  std::ofstream(dir_ / "map_100.xml") << "<map>20</map>";
  // map_07.xml is passed over for its leading zero and map_100.xml because indices end at 99. The
  // next free index is then the gap at 1, not the one after the highest.
  EXPECT_EQ(map_pack::Indices(dir_), (std::vector<int>{0, 2}));
  EXPECT_EQ(map_pack::NextFreeIndex(dir_), 1);

  std::string text;
  ASSERT_FALSE(map_pack::Read(dir_, 2, text));
  EXPECT_EQ(text, doc.Text());
  // One line to a row, with a comma after each row but the last. The 13 at row 2 col 5 forced an
  // empty row 1 to be written as well.
  EXPECT_EQ(ReadAll(dir_ / "map_2.xml"), "<map>\n20,0,0,0,0,0,0,0,\n0,0,0,0,0,0,0,0,\n0,0,0,0,0,13,0,0\n</map>\n");
  MapEditor again;
  ASSERT_FALSE(again.Open(text));
  EXPECT_EQ(again.Codes(), doc.Codes());

  EXPECT_TRUE(map_pack::Read(dir_, 1, text).has_value());
  for (int bad : {-1, 100}) {
    EXPECT_TRUE(map_pack::Write(dir_, bad, doc.Text()).has_value());
    EXPECT_TRUE(map_pack::Read(dir_, bad, text).has_value());
  }
  for (int i = 0; i < map_pack::kMaxMaps; ++i) ASSERT_FALSE(map_pack::Write(dir_, i, doc.Text()));
  EXPECT_FALSE(map_pack::NextFreeIndex(dir_).has_value()) << "a pack holds at most 100 maps";
}

// The editor opens a pack's map through the game's one reader: a map over
// its cap or a FIFO in its place is refused with the reason, not read.
TEST_F(MapPackTest, AMapOverTheReadCapOrAFifoIsRefusedWhenOpened) {
  ASSERT_FALSE(map_pack::Write(dir_, 0, "<map>\n20\n</map>\n"));
  fs::resize_file(dir_ / "map_0.xml", std::uintmax_t{1} << 30);
  ASSERT_EQ(mkfifo((dir_ / "map_1.xml").c_str(), 0600), 0);
  std::string text = "kept";
  const std::pair<int, std::string> cases[] = {
      {0, (dir_ / "map_0.xml").string() + ": cannot be read: larger than 16 MiB"},
      {1, (dir_ / "map_1.xml").string() + ": cannot be read: not a regular file"},
  };
  for (const auto& [index, why] : cases) EXPECT_EQ(map_pack::Read(dir_, index, text), why);
  EXPECT_EQ(text, "kept");
}

TEST_F(MapPackTest, AFailedSaveLeavesTheOldFileWhole) {
  ASSERT_FALSE(map_pack::Write(dir_, 4, "<map>\n20\n</map>\n"));
  // The file's place is taken by a folder: the write cannot replace it.
  fs::create_directories(dir_ / "blocked");
  // A folder bearing the map's own file name makes the final step of the write fail.
  fs::create_directories(dir_ / "blocked" / "map_4.xml");
  EXPECT_TRUE(map_pack::Write(dir_ / "blocked", 4, "<map>\n21\n</map>\n").has_value());
  // And a folder that is a file cannot be a pack.
  std::ofstream(dir_ / "plain") << "x";
  EXPECT_TRUE(map_pack::Write(dir_ / "plain", 0, "<map>\n21\n</map>\n").has_value());
  EXPECT_EQ(ReadAll(dir_ / "map_4.xml"), "<map>\n20\n</map>\n");
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_TRUE(entry.path().filename() == "map_4.xml" || entry.path().filename() == "blocked" ||
                entry.path().filename() == "plain")
        << "left behind: " << entry.path();
}

TEST_F(MapPackTest, APackToPlayHoldsItsMapsFromMapZeroWithoutGaps) {
  // Starts at a value no pack can have, so the 2 at the end must come from CheckPlayable.
  int count = -1;
  EXPECT_TRUE(map_pack::CheckPlayable(dir_, count).has_value()) << "no folder";
  fs::create_directories(dir_);
  EXPECT_TRUE(map_pack::CheckPlayable(dir_, count).has_value()) << "no map";
  ASSERT_FALSE(map_pack::Write(dir_, 1, "<map>\n20\n</map>\n"));
  auto gap = map_pack::CheckPlayable(dir_, count);
  ASSERT_TRUE(gap.has_value());
  EXPECT_NE(gap->find("lacks map_0.xml"), std::string::npos) << *gap;
  ASSERT_FALSE(map_pack::Write(dir_, 0, "<map>\n20\n</map>\n"));
  EXPECT_FALSE(map_pack::CheckPlayable(dir_, count));
  EXPECT_EQ(count, 2);

  // Each pack keeps its progress apart, under a name of its own folder's.
  const std::string a = map_pack::ProgressFolder(dir_);
  // Appending an empty path adds a trailing separator, which must not give the pack a second
  // progress folder.
  EXPECT_EQ(a, map_pack::ProgressFolder(dir_ / "")) << "the same folder, however written";
  EXPECT_NE(a, map_pack::ProgressFolder(dir_ / "other"));
  EXPECT_EQ(a.rfind("packs/reefpop-pack-", 0), 0u) << a;
  const std::string odd = map_pack::ProgressFolder("/tmp/../tmp/my pack: ../..");
  EXPECT_EQ(odd.find(".."), std::string::npos) << odd;
  EXPECT_EQ(odd.find(' '), std::string::npos) << odd;
  // The parent being exactly "packs" proves the name is a single folder level, so no separator
  // from the pack's path survived in it.
  EXPECT_EQ(fs::path(odd).parent_path(), "packs") << odd;
}

}  // namespace
