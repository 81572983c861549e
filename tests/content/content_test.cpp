/*
 * Checks the map and translation rules in mapcheck, using fixture files, boards and tables built
 * in place, and the maps that ship with the game. Map text is turned by ParsePattern into a list
 * of cell codes, read row by row from the top with eight cells to a row, and the rule checks then
 * work on that list or on whole files and folders. Map checks take a rule set: Game covers what
 * the game itself refuses, and Shipped adds the demands made of the shipped maps, so several tests
 * judge one board under both. Translation checks return lines of text, with an empty list meaning
 * the table is accepted. The tests share only constants and small string helpers, so they can run
 * in any order.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/mapcheck/map_rules.h"

namespace {

using mapcheck::CheckCodes;
using mapcheck::CheckTranslations;
using mapcheck::ParsePattern;

// Ends each line with a newline, so an empty list gives an empty string and two lists compare
// equal only with the same lines in the same order.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Each broken fixture is refused for the reason it was written for: the
// game's own refusals with any rules, the shipped maps' rules only with them.
TEST(MapCheck, RejectsEachBrokenFixtureForItsFault) {
  struct Case {
    const char* file;
    const char* expected;
    // True when the message must appear under both rule sets, false when it must appear under
    // Shipped alone.
    bool gameRefuses;
  };
  const Case cases[] = {
      {"odd_row_col7.xml", "row 1 is an odd (shifted) row, so its column 7 must be empty (0), not 12", true},
      {"floating.xml", "2 bubbles are not held up by row 0 (first at row 2 col 3)", true},
      {"code_18.xml", "row 0 col 2: 18 is no bubble", true},
      {"trailing_comma.xml", "piece 16 is empty (a trailing comma)", true},
      {"row_11.xml", "row 11 has bubbles", true},
      {"declaration.xml", "the first node is an XML declaration", true},
      {"no_fish.xml", "no crab to rescue", false},
  };
  for (const Case& c : cases) {
    for (mapcheck::Rules rules : {mapcheck::Rules::Game, mapcheck::Rules::Shipped}) {
      SCOPED_TRACE(std::string(c.file) + (rules == mapcheck::Rules::Game ? " (the game's rules)" : " (shipped)"));
      auto problems = mapcheck::CheckMapFile(std::string(REEFPOP_BAD_MAPS_DIR) + "/" + c.file, rules);
      bool found = false;
      std::string all;
      for (const auto& p : problems) {
        // The problem must carry the bare file name, although the checker was given the full path.
        EXPECT_EQ(p.file, c.file);
        // A substring match over all problems, so a fixture may cause further messages as long as
        // the expected one is among them.
        found = found || p.message.find(c.expected) != std::string::npos;
        all += p.message + "\n";
      }
      // An equality, so it also fails when a message turns up where it should not: for no_fish.xml
      // the right side is false under Game and true under Shipped.
      EXPECT_EQ(found, c.gameRefuses || rules == mapcheck::Rules::Shipped) << all;
      // For a fixture the game accepts, the absence of the expected text is not enough; the Game
      // rules must report nothing at all.
      if (!c.gameRefuses && rules == mapcheck::Rules::Game) {
        EXPECT_TRUE(problems.empty()) << all;
      }
    }
  }
}

// Every text of the checker and the live check speaks of crabs, and none of
// "codes" or fish: a board that breaks every rule at once.
TEST(MapCheck, TheTextsSayCrabNotFishOrCode) {
  // With eight cells to a row, index 400 is row 50, column 0. The faults below sit at index 15
  // (row 1, column 7), index 27 (row 3, column 3) and index 96 (row 12, column 0).
  std::vector<int> codes(401, 0);
  codes[0] = 5;    // no bubble
  codes[15] = 12;  // an odd row's eighth place
  codes[27] = 10;  // held up by nothing
  codes[96] = 11;  // below the loss line
  // Three rows with a crab at row 0, column 3, which breaks the depth rule because the board is
  // checked as map 3, an early one.
  std::vector<int> deep = {10, 10, 10, 20, 10, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 0, 12, 12, 12, 12, 13, 13, 13, 13};
  std::set<mapcheck::Rule> seen;
  for (const auto& board : {codes, std::vector<int>(90, 0), deep}) {
    for (const auto& p : mapcheck::FindCodeProblems(board, 3, mapcheck::Rules::Shipped)) {
      seen.insert(p.rule);
      EXPECT_EQ(p.message.find("fish"), std::string::npos) << p.message;
      EXPECT_EQ(p.message.find("code"), std::string::npos) << p.message;
    }
  }
  // The set keeps each rule once however often it is reported. A rule added to the checker needs a
  // board here that breaks it and a higher count, or its text goes unread by this test.
  EXPECT_EQ(seen.size(), 8u) << "every rule was said";
}

// An imported or player pack passes when the game would play it; our
// difficulty curve applies to the shipped maps, or on request.
TEST(MapCheck, APackIsCheckedByTheGamesRulesAndTheShippedMapsByTheirOwn) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto pack = std::filesystem::temp_directory_path() / ("mapcheck_pack_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same id may have left, since a failed ASSERT returns
  // before the removal at the end.
  std::filesystem::remove_all(pack);
  std::filesystem::create_directories(pack);
  auto write = [&](const std::string& name, const std::vector<int>& codes) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the checker reads it.
    std::ofstream(pack / name) << mapcheck::FormatPattern(codes);
  };
  // A crab seven bubbles deep on map 1, a board without crabs on map 0,
  // three maps in all.
  std::vector<int> deep(88, 10);
  // Empties the eighth place of the odd rows 1, 3, 5, 7 and 9, that is indexes 15, 31, 47, 63 and
  // 79. Without this the Game rules would refuse the board for its shape.
  for (int r = 1; r < 11; r += 2) deep[static_cast<size_t>(r * 8 + 7)] = 0;
  deep[3] = 20;
  write("map_0.xml", {10, 10, 11, 11, 12, 12, 0, 0});
  write("map_1.xml", deep);
  write("map_2.xml", {20, 21});
  EXPECT_TRUE(mapcheck::CheckMapFolder(pack, mapcheck::Rules::Game).empty());

  std::vector<std::string> shipped;
  // Passing the full map count turns each map from 3 to 99 into a missing file: 97 problems on top
  // of the two rule breaches.
  for (const auto& p : mapcheck::CheckMapFolder(pack, mapcheck::Rules::Shipped, mapcheck::kMapCount))
    shipped.push_back(p.file + ": " + p.message);
  ASSERT_EQ(shipped.size(), 2u + 97u) << Joined(shipped);
  EXPECT_EQ(shipped[0], "map_0.xml: no crab to rescue: the level would clear at the first shot");
  // rfind with position 0 tests for a prefix, which leaves the reported depth open.
  EXPECT_EQ(shipped[1].rfind("map_1.xml: crab at row 0 col 3 is ", 0), 0u) << shipped[1];
  EXPECT_EQ(shipped[2], "map_3.xml: missing");

  // A gap is a pack the game refuses, whatever the rules.
  std::filesystem::remove(pack / "map_1.xml");
  // Map 2 is still there, so the hole at map 1 shows even though no map count is given.
  auto gap = mapcheck::CheckMapFolder(pack, mapcheck::Rules::Game);
  ASSERT_EQ(gap.size(), 1u);
  EXPECT_EQ(gap[0].file + ": " + gap[0].message, "map_1.xml: missing");
  std::filesystem::remove_all(pack);
}

TEST(MapCheck, ParsesCodesTheWayTheGameDoes) {
  std::string error;
  // Covers white space and line breaks around numbers, a plus sign, and text split over elements:
  // "-3", ",2" and "0" join to "-3,20". A negative number is parsed here too, because judging the
  // codes is a separate step.
  auto codes = ParsePattern("<m>10, 11,\n 12,\r\n+13 ,-3<b>,2</b>0</m>", error);
  ASSERT_TRUE(codes) << error;
  EXPECT_EQ(*codes, (std::vector<int>{10, 11, 12, 13, -3, 20}));

  EXPECT_FALSE(ParsePattern("<m>10,,11</m>", error));
  EXPECT_NE(error.find("doubled comma"), std::string::npos) << error;
  // White space inside a number is an error, unlike white space around it.
  EXPECT_FALSE(ParsePattern("<m>10,1 1</m>", error));
  // The number does not fit the int that holds a code, so it must be refused and not wrapped.
  EXPECT_FALSE(ParsePattern("<m>10,99999999999</m>", error));
  EXPECT_FALSE(ParsePattern("<!-- note --><m>10</m>", error));
  EXPECT_NE(error.find("comment"), std::string::npos) << error;
  EXPECT_FALSE(ParsePattern("<m>10,11", error));
  EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
}

TEST(MapCheck, DeeplyNestedTextIsGatheredWithoutExhaustingTheStack) {
  // Deep enough that a walk using one call frame per element would be likely to overflow the
  // stack.
  constexpr int kDepth = 300000;
  std::string open, close;
  for (int i = 0; i < kDepth; ++i) open += "<r>", close += "</r>";
  std::string error;
  // The "2" lies at the bottom of the nest and the "0" after it, so getting 20 shows that text is
  // gathered in document order on the way down and back up.
  auto codes = ParsePattern("<m>" + open + "10,2" + close + "0</m>", error);
  ASSERT_TRUE(codes) << error;
  EXPECT_EQ(*codes, (std::vector<int>{10, 20}));
  // The table is far too short and must be reported; the main point is that the call returns at
  // all.
  auto problems = CheckTranslations("<T><Kor>" + open + "a|b" + close + "</Kor><Eng>c</Eng></T>");
  EXPECT_FALSE(problems.empty()) << "a short table is still reported";
}

TEST(MapCheck, GentleMapsKeepCrabsWithinOneBubbleOfOpenWater) {
  // A full block three rows deep with the crab in the top row: two bubbles
  // stand between it and the water below.
  std::vector<int> codes = {10, 10, 10, 20, 10, 11, 11, 11,  //
                            11, 11, 11, 11, 12, 12, 12, 0,   //
                            12, 12, 12, 12, 13, 13, 13, 13};
  auto early = CheckCodes(codes, 5, mapcheck::Rules::Shipped);
  ASSERT_EQ(early.size(), 1u) << Joined(early);
  EXPECT_NE(early[0].find("is 2 bubbles deep"), std::string::npos) << early[0];
  // The depth rule no longer holds at map 21, and an index of -1, which stands for no particular
  // map, leaves it out as well.
  EXPECT_TRUE(CheckCodes(codes, 21, mapcheck::Rules::Shipped).empty());
  EXPECT_TRUE(CheckCodes(codes, -1, mapcheck::Rules::Shipped).empty());
  EXPECT_TRUE(CheckCodes(codes, 5, mapcheck::Rules::Game).empty()) << "a rule of our curve, not the game's";

  // One row up from the bottom is still fine early on.
  codes[3] = 10;
  // Index 9 is row 1, column 1, so only row 2 lies between the crab and the water.
  codes[9] = 21;
  EXPECT_TRUE(CheckCodes(codes, 0, mapcheck::Rules::Shipped).empty())
      << Joined(CheckCodes(codes, 0, mapcheck::Rules::Shipped));
}

TEST(MapCheck, FolderNeedsEveryMapOfTheRotation) {
  // Asking for 101 maps makes map_100.xml the one expected problem, which also proves that maps 0
  // to 99 pass the Shipped rules.
  auto problems = mapcheck::CheckMapFolder(REEFPOP_MAPS_DIR, mapcheck::Rules::Shipped, 101);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].file, "map_100.xml");
  EXPECT_EQ(problems[0].message, "missing");
  // A leading zero makes the name invalid, so one map cannot go by two names.
  EXPECT_EQ(mapcheck::MapIndexFromName("map_07.xml"), -1);
  EXPECT_EQ(mapcheck::MapIndexFromName("map_99.xml"), 99);
}

// The shipped maps follow the designed curve: short three-colour boards first,
// then more colours, rows and crabs, tallest and busiest after map 48.
TEST(ShippedMaps, FollowTheDifficultyCurve) {
  struct Range {
    // Both ends of each range are inclusive, for map numbers as well as for the limits.
    int first, last, minRows, maxRows, minColours, maxColours, minFish, maxFish;
  };
  const Range ranges[] = {
      {0, 9, 3, 5, 3, 3, 1, 3},
      {10, 48, 5, 8, 4, 6, 3, 6},
      {49, 99, 7, 10, 5, 8, 4, 9},
  };
  for (const Range& range : ranges) {
    for (int i = range.first; i <= range.last; ++i) {
      std::string name = "map_" + std::to_string(i) + ".xml";
      std::string error;
      auto text = mapcheck::ReadWholeFile(std::string(REEFPOP_MAPS_DIR) + "/" + name, error);
      // Stops the test here because the next step dereferences the text.
      ASSERT_TRUE(text) << name << ": " << error;
      auto codes = ParsePattern(*text, error);
      ASSERT_TRUE(codes) << name << ": " << error;
      mapcheck::Board board(*codes);
      int rows = 0, fish = 0;
      std::set<int> colours;
      for (size_t k = 0; k < codes->size(); ++k) {
        int code = (*codes)[k];
        if (!mapcheck::IsBubble(code)) continue;
        // Indexes rise, so the last bubble decides the value: index 17 gives 17 / 8 + 1 = 3 rows.
        // Empty cells were skipped above, so trailing zeros add no rows.
        rows = static_cast<int>(k) / mapcheck::kCols + 1;
        colours.insert(mapcheck::ColourOf(code));
        fish += mapcheck::IsFish(code) ? 1 : 0;
      }
      EXPECT_GE(rows, range.minRows) << name;
      EXPECT_LE(rows, range.maxRows) << name;
      EXPECT_GE(static_cast<int>(colours.size()), range.minColours) << name;
      EXPECT_LE(static_cast<int>(colours.size()), range.maxColours) << name;
      EXPECT_GE(fish, range.minFish) << name;
      EXPECT_LE(fish, range.maxFish) << name;
    }
  }
}

// Eighteen entries counted from 0. Entry 2 holds the {0} placeholder and entry 10 the .NEWLINE.
// marker; the broken tables below depend on these positions.
constexpr const char* kGoodKor =
    "리프 팝|a|{0}마리|c|d|e|f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r";
constexpr const char* kGoodEng = "Reef Pop|a|{0} crabs|c|d|e|f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r";

std::string Table(const std::string& kor, const std::string& eng) {
  return "<Translates><Kor>" + kor + "</Kor><Eng>" + eng + "</Eng></Translates>";
}

TEST(TranslationCheck, AcceptsAWellFormedTable) {
  // The table has no Labels element, so this also shows that labels are optional.
  auto problems = CheckTranslations(Table(kGoodKor, kGoodEng));
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(TranslationCheck, RejectsBrokenTables) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const std::string eng = kGoodEng;
  // Each row spoils one thing in an otherwise good table, so the expected message can be traced to
  // that change.
  const Case cases[] = {
      {Table(kGoodKor, "Reef Pop|a|{0} crabs|c"), "Eng: 4 entries, expected 18"},
      {Table(kGoodKor, eng + "|extra"), "Eng: 19 entries, expected 18"},
      {Table(kGoodKor, "Reef Pop|a|crabs|c|d|e|f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r"), "entry 2 must hold"},
      {Table(kGoodKor, "Reef Pop|a|{0} of {1}|c|d|e|f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r"), "entry 2 must hold"},
      {Table(kGoodKor, "Reef Pop|a|{0} {crabs|c|d|e|f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r"), "entry 2 must hold"},
      {Table(kGoodKor, "Reef Pop|a|{0} crabs|c|d|e|f|g|h|i|j k|l|m|n|o|p|q|r"), "no \".NEWLINE.\""},
      {Table(kGoodKor, "Reef Pop|a|{0} crabs|c|d||f|g|h|i|j.NEWLINE.k|l|m|n|o|p|q|r"), "Eng: entry 5 is empty"},
      {Table(kGoodKor, "\n  " + eng + "\n"), "Eng: entry 0 starts or ends with white space"},
      {"<Translates><Kor>" + std::string(kGoodKor) + "</Kor></Translates>", "no <Eng> element"},
      {"<!-- texts -->" + Table(kGoodKor, kGoodEng), "the first node is a comment"},
  };
  for (const Case& c : cases) {
    auto problems = CheckTranslations(c.text);
    bool found = false;
    // Other problems may be reported beside the expected one; only its presence counts.
    for (const auto& p : problems) found = found || p.find(c.expected) != std::string::npos;
    EXPECT_TRUE(found) << "expected \"" << c.expected << "\" for " << c.text << "\ngot:\n" << Joined(problems);
  }
}

TEST(TranslationCheck, ChecksTheScreensLabelsByNameWhenTheyArePresent) {
  // Every label, last name first, its texts "k<id>" and "e<id>"; `edit` may
  // rewrite the elements before they are joined.
  auto withLabels = [](const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> labels;
    // Inserting at the front reverses the order of NAMES, which shows that labels are matched by
    // name and not by position.
    for (const auto& l : D::Label::NAMES)
      labels.insert(labels.begin(), "<Label id=\"" + std::string(l.name) + "\"><Kor>k" + std::to_string(l.id) +
                                        "</Kor><Eng>e" + std::to_string(l.id) + "</Eng></Label>");
    edit(labels);
    std::string joined;
    // An element that an edit has cleared adds only a blank line, so its label counts as missing.
    for (const auto& l : labels) joined += l + "\n";
    return "<Translates><Kor>" + std::string(kGoodKor) + "</Kor><Eng>" + kGoodEng + "</Eng><Labels>\n" + joined +
           "</Labels></Translates>";
  };
  // The element of label `name`.
  auto of = [](std::vector<std::string>& labels, std::string_view name) -> std::string& {
    // The quotes around the name keep BTN_OK from matching a longer name that starts the same way.
    for (auto& l : labels)
      if (l.find("\"" + std::string(name) + "\"") != std::string::npos) return l;
    // A misspelt name in a case throws instead of quietly leaving the labels unedited.
    throw std::logic_error("no label " + std::string(name));
  };
  auto replace = [](std::string& s, const std::string& from, const std::string& to) {
    // Changes the first match only. If the text is absent, find gives npos and replace throws
    // std::out_of_range, so an edit that no longer fits the markup is noticed.
    s.replace(s.find(from), from.size(), to);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    // The complete expected list in order, not a sample: renaming BTN_OK must give the unknown
    // name first and then the missing label.
    std::vector<std::string> problems;
  } cases[] = {
      {"every label, in another order", [](auto&) {}, {}},
      {"one missing", [&](auto& l) { of(l, "BTN_CLOSE").clear(); }, {"Labels: no label BTN_CLOSE"}},
      {"an unknown name", [&](auto& l) { replace(of(l, "BTN_OK"), "BTN_OK", "BTN_OKAY"); },
       {"Labels/BTN_OKAY: no such label", "Labels: no label BTN_OK"}},
      {"one twice", [&](auto& l) { l.push_back(of(l, "DEMO")); }, {"Labels/DEMO: given twice"}},
      {"no id", [&](auto& l) { replace(of(l, "DEMO"), " id=\"DEMO\"", ""); },
       {"Labels: a <Label> without an id", "Labels: no label DEMO"}},
      {"no English", [&](auto& l) { replace(of(l, "TOUCH"), "<Eng>e2</Eng>", ""); }, {"Labels/TOUCH: no <Eng> element"}},
      {"two Korean", [&](auto& l) { replace(of(l, "TOUCH"), "<Kor>", "<Kor>x</Kor><Kor>"); },
       {"Labels/TOUCH: more than one <Kor> element"}},
      {"an empty text", [&](auto& l) { replace(of(l, "TOUCH"), "k2", ""); }, {"Labels/TOUCH: Kor is empty"}},
      {"a padded text", [&](auto& l) { replace(of(l, "TOUCH"), "e2", "e2\n"); },
       {"Labels/TOUCH: Eng starts or ends with white space"}},
      {"another element", [](auto& l) { l.push_back("<Kor>a|b</Kor>"); }, {"Labels: <Kor> is no <Label>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(CheckTranslations(withLabels(c.edit))), Joined(c.problems));
  }
}

}  // namespace
