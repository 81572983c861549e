// The text tables: how entries are cut, which language answers, what a hole
// in the resource shows, and the "{0}" formatting.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/base/d.h"
#include "engine/file_in.h"
#include "game/data/trans_loader.h"
#include "support.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::SystemLanguage;
using test_support::GameDataTest;
using test_support::Texts;
using Entries = std::vector<std::string>;

// Checks how TransLoader turns Data/Translates.xml into a Korean and an English table and a set of
// labels, and how lookups choose a language and fall back. A case writes its XML into the
// fixture's temporary root, calls Load, and then reads the tables or asks for texts after
// switching the language. Warnings are part of the contract, so many cases compare the captured
// log line by line. The formatting and TransData cases at the end need no resource and run without
// the fixture.
class TransLoaderTest : public GameDataTest {
 protected:
  void WriteTable(const std::string& xml) { resources.Write("Data/Translates.xml", xml); }
  // SetLanguage takes no argument, so the override has to be in place before it is called.
  void UseLanguage(SystemLanguage lang) {
    engine::Application::OverrideLanguage(lang);
    DataManager::Instance().SetLanguage();
  }
  TransLoader loader;
};

TEST_F(TransLoaderTest, EntriesStandExactlyAsWrittenBetweenSeparators) {
  struct Case {
    const char* name;
    const char* kor;
    Entries entries;
  } cases[] = {
      {"an empty entry between two separators", "a|b||c", {"a", "b", "", "c"}},
      {"separators at both ends", "|a|", {"", "a", ""}},
      {"line breaks and indentation", "\n    a|\n    b\n", {"\n    a", "\n    b\n"}},
      {"entities and nested markup", "R&amp;D|<b>bo</b>ld|&#xAC8C;", {"R&D", "bold", "\xEA\xB2\x8C"}},
      {"an empty element", "", {""}},
  };
  // Cutting gives one entry more than there are separators: "a|b||c" has three and yields four,
  // "|a|" has two and yields three with empty ends. Whitespace is kept, markup is dropped while
  // its text stays, and the reference &#xAC8C; arrives as its three UTF-8 bytes. One loader serves
  // all the cases, so each load must also replace the entries of the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable(std::string("<T><Kor>") + c.kor + "</Kor><Other>x|y</Other></T>");
    ASSERT_TRUE(loader.Load());
    ASSERT_TRUE(loader.strKor.has_value());
    EXPECT_EQ(*loader.strKor, c.entries);
    EXPECT_FALSE(loader.strEng.has_value()) << "only Kor and Eng elements make tables";
    EXPECT_EQ(loader.fileName, "Translates");
  }
}

TEST_F(TransLoaderTest, DeeplyNestedTextIsGatheredWithoutExhaustingTheStack) {
  // A walk that called itself once per level would need 300000 nested calls here, enough to run
  // out of stack.
  constexpr int kDepth = 300000;
  std::string xml = "<T><Kor>";
  for (int i = 0; i < kDepth; ++i) xml += "<b>";
  xml += "k0|k";
  for (int i = 0; i < kDepth; ++i) xml += "</b>";
  // The "1" follows the closing tags, while "k0|k" sits at the innermost level. The result k0, k1
  // shows that the pieces are joined in document order and cut only afterwards.
  xml += "1</Kor><Eng>e0</Eng></T>";
  WriteTable(xml);
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(*loader.strKor, (Entries{"k0", "k1"}));
  EXPECT_EQ(*loader.strEng, Entries{"e0"});
}

TEST_F(TransLoaderTest, TheSystemLanguageChoosesTheTableAtEveryCall) {
  WriteTable("<T><Kor>k0|k1|k2|k3|k4|k5|k6|k7|k8|k9|k10|k11|k12|k13</Kor>"
             "<Eng>e0|e1|e2|e3|e4|e5|e6|e7|e8|e9|e10|e11|e12|e13</Eng></T>");
  ASSERT_TRUE(loader.Load());
  // Korean reads the Korean table and the other languages tried here read the English one. The
  // table is loaded once, before the loop, so the choice has to be made at the lookup and not
  // while loading.
  const std::pair<SystemLanguage, const char*> cases[] = {
      {SystemLanguage::Korean, "k13"}, {SystemLanguage::English, "e13"},
      {SystemLanguage::Japanese, "e13"}, {SystemLanguage::Unknown, "e13"}};
  for (const auto& [lang, expected] : cases) {
    UseLanguage(lang);
    EXPECT_EQ(loader.GetStringAtIndex(13), expected) << engine::ToString(lang);
  }
}

TEST_F(TransLoaderTest, ALaterLoadReplacesOnlyTheTablesItFinds) {
  WriteTable("<T><Kor>k0|k1</Kor><Eng>e0|e1</Eng><Eng>E0|E1</Eng></T>");
  ASSERT_TRUE(loader.Load());
  // Loading the same file again must replace the entries, not append to them; otherwise the
  // English table would hold more than two.
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(*loader.strEng, (Entries{"E0", "E1"})) << "the later element of a name wins";
  // With no Eng element in this file, the English table of the earlier load has to survive.
  WriteTable("<T><Kor>K0</Kor></T>");
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(*loader.strKor, Entries{"K0"});
  EXPECT_EQ(*loader.strEng, (Entries{"E0", "E1"}));
}

TEST_F(TransLoaderTest, AHoleShowsTheOtherLanguageThenTheIndexAndIsLoggedOnce) {
  // The tables differ in length on purpose: index 3 is missing in English only and can borrow k3,
  // while 13 and -1 are missing in both and show as their number.
  WriteTable("<T><Kor>k0|k1|k2|k3</Kor><Eng>e0|e1</Eng></T>");
  ASSERT_TRUE(loader.Load());
  UseLanguage(SystemLanguage::English);
  LogCapture log;
  EXPECT_EQ(loader.GetStringAtIndex(1), "e1");
  EXPECT_EQ(loader.GetStringAtIndex(3), "k3");
  EXPECT_EQ(loader.GetStringAtIndex(3), "k3");
  EXPECT_EQ(loader.GetStringAtIndex(13), "#13");
  EXPECT_EQ(loader.GetStringAtIndex(-1), "#-1");
  // A hole is remembered by language as well as by index: 13 was already reported for English, yet
  // it is reported once more for Korean. Of the seven lookups one finds its entry and two repeat a
  // known hole, which leaves four warnings.
  UseLanguage(SystemLanguage::Korean);
  EXPECT_EQ(loader.GetStringAtIndex(13), "#13");
  EXPECT_EQ(loader.GetStringAtIndex(13), "#13");
  EXPECT_EQ(Texts(log, LogLevel::Warning),
            (Entries{"Translates: no Eng entry 3, showing the Kor entry", "Translates: no Eng entry 13, showing #13",
                     "Translates: no Eng entry -1, showing #-1", "Translates: no Kor entry 13, showing #13"}));
  EXPECT_EQ(log.Lines().size(), 4u);

  // This loader is asked after the log has been compared, so nothing it logs counts among the four
  // lines.
  TransLoader empty;
  EXPECT_EQ(empty.GetStringAtIndex(0), "#0") << "nothing loaded at all";
}

// The labels of a resource: each <Label> as written, in the order given.
std::string WithLabels(const std::vector<std::string>& labels) {
  // The two short tables let a case see that labels do not leak into them. The line breaks put
  // whitespace between the elements, which the loader has to pass over without logging.
  std::string xml = "<T><Kor>k0|k1</Kor><Eng>e0|e1</Eng><Labels>\n";
  for (const auto& l : labels) xml += l + "\n";
  return xml + "</Labels></T>";
}

// Both arguments go in unescaped, so that the inside can hold elements; the caller must pass
// well-formed XML.
std::string Label(std::string_view name, const std::string& inside) {
  return "<Label id=\"" + std::string(name) + "\">" + inside + "</Label>";
}

// Every label, in the order of D::Label::NAMES, its texts "K:<name>" and "E:<name>".
std::vector<std::string> EveryLabel() {
  // A label's position in the result is its id, which lets the cases erase or replace one through
  // its D::Label constant.
  std::vector<std::string> out;
  for (const auto& l : D::Label::NAMES)
    out.push_back(Label(l.name, "<Kor>K:" + std::string(l.name) + "</Kor><Eng>E:" + std::string(l.name) + "</Eng>"));
  return out;
}

// Adds a reading of the whole label set. The list holds twice COUNT texts: the Korean text of a
// label is at its id, the English one at COUNT plus its id.
class TransLabelsTest : public TransLoaderTest {
 protected:
  // Every label's text in Korean, then in English.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (SystemLanguage lang : {SystemLanguage::Korean, SystemLanguage::English}) {
      UseLanguage(lang);
      for (int id = 0; id < D::Label::COUNT; ++id) out.push_back(loader.GetLabel(id));
    }
    // Later lookups in the same case count on Korean being set again, such as the one that expects
    // K:BTN_OK.
    UseLanguage(SystemLanguage::Korean);
    return out;
  }
};

TEST_F(TransLabelsTest, LabelsGoByNameWhateverTheirOrder) {
  WriteTable(WithLabels(EveryLabel()));
  LogCapture log;
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(*loader.strKor, (Entries{"k0", "k1"})) << "the labels stay out of the text tables";
  const std::vector<std::string> inOrder = Shown();
  EXPECT_EQ(inOrder[D::Label::BTN_CLOSE], "K:BTN_CLOSE");
  EXPECT_EQ(inOrder[D::Label::COUNT + D::Label::ACHIEVEMENT_TEXTS + 3], "E:ACHIEVEMENT_2_TEXT");

  std::vector<std::string> shuffled = EveryLabel();
  // A fixed reordering keeps the case repeatable. A loader that matched labels by position would
  // now give a different list from the first one.
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + 20, shuffled.end());
  WriteTable(WithLabels(shuffled));
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(Shown(), inOrder);
  EXPECT_EQ(Texts(log), Entries{}) << "a whole set of labels logs nothing";

  WriteTable("<T><Kor>x</Kor></T>");
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(loader.GetLabel(D::Label::BTN_OK), "K:BTN_OK") << "a resource without labels keeps the ones loaded";
}

TEST_F(TransLabelsTest, AMissingLabelOrLanguageIsNamedAndFallsBack) {
  std::vector<std::string> labels = EveryLabel();
  // Erasing moves the labels behind BTN_CLOSE down by one. Indexing by TOUCH afterwards hits the
  // right element only because its id is the lower one; with a higher id the erase would have to
  // come second.
  labels.erase(labels.begin() + D::Label::BTN_CLOSE);
  labels[D::Label::TOUCH] = Label("TOUCH", "<Kor>K:TOUCH</Kor>");
  WriteTable(WithLabels(labels));
  LogCapture log;
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(Texts(log, LogLevel::Warning), Entries{"Translates: no label BTN_CLOSE; it shows as #10"});

  // Load reports a label that is absent altogether, but a label lacking one language only when it
  // is looked up. Clearing the log keeps the two kinds of warning apart.
  log.Clear();
  UseLanguage(SystemLanguage::English);
  EXPECT_EQ(loader.GetLabel(D::Label::BTN_CLOSE), "#10");
  EXPECT_EQ(loader.GetLabel(D::Label::PAUSE_TITLE), "E:PAUSE_TITLE") << "the labels after it keep their own texts";
  EXPECT_EQ(loader.GetLabel(D::Label::TOUCH), "K:TOUCH");
  EXPECT_EQ(loader.GetLabel(D::Label::TOUCH), "K:TOUCH");
  // COUNT is one past the last id. Having no name, it appears in the warning as a number.
  const std::string past = std::to_string(D::Label::COUNT);  // an id that is no label
  EXPECT_EQ(loader.GetLabel(D::Label::COUNT), "#" + past);
  UseLanguage(SystemLanguage::Korean);
  EXPECT_EQ(loader.GetLabel(D::Label::TOUCH), "K:TOUCH");
  EXPECT_EQ(Texts(log, LogLevel::Warning),
            (Entries{"Translates: no Eng label BTN_CLOSE, showing #10", "Translates: no Eng label TOUCH, showing the Kor label",
                     "Translates: no Eng label " + past + ", showing #" + past}))
      << "each hole once";
}

TEST_F(TransLabelsTest, WhatIsNoLabelOfOursIsLoggedAndIgnored) {
  std::vector<std::string> labels = EveryLabel();
  labels.push_back(Label("BTN_NOPE", "<Kor>?</Kor><Eng>?</Eng>"));
  labels.push_back("<Label><Kor>?</Kor></Label>");
  labels.push_back("<Kor>a|b</Kor>");
  labels.push_back(Label("DEMO", "<Kor>데모!</Kor><Eng>Demo!</Eng>"));
  WriteTable(WithLabels(labels));
  LogCapture log;
  ASSERT_TRUE(loader.Load());
  // The stray <Kor> was added after the two bad labels but is reported before them, and the
  // comparison fixes that order. The second DEMO brings no warning, as a repeated name is allowed.
  EXPECT_EQ(Texts(log, LogLevel::Warning),
            (Entries{"Translates: <Kor> in <Labels> is no <Label>; ignored", "Translates: unknown label BTN_NOPE; ignored",
                     "Translates: a <Label> without an id; ignored"}));
  EXPECT_EQ(loader.GetLabel(D::Label::DEMO), "데모!") << "the later label of a name wins";
  EXPECT_EQ(loader.GetLabel(D::Label::BTN_SAVED_GAMES), "K:BTN_SAVED_GAMES");
}

TEST_F(TransLoaderTest, AFailedLoadLogsOneErrorAndKeepsTheTables) {
  WriteTable("<T><Kor>k0</Kor><Eng>e0</Eng></T>");
  ASSERT_TRUE(loader.Load());
  const struct {
    const char* xml;
    const char* error;
    uintmax_t size = 0;  // grown to this (sparse) when given
  } cases[] = {
      {nullptr, "Translates: resource Data/Translates not found; the texts stay as they were"},
      {"<T><Kor>k0|k1</Kor>", "Translates: not well-formed XML"},
      {"<?xml version=\"1.0\"?><T><Kor>x</Kor></T>", "Translates: the first node is xml, not the root element"},
      {"", "Translates: no root element"},
      // Refused by its size, before a byte is read.
      {"<T><Kor>k1</Kor><Eng>e1</Eng></T>", "Translates: resource Data/Translates cannot be read: ", engine::kMaxReadBytes + 1},
  };
  for (const auto& [xml, error, size] : cases) {
    SCOPED_TRACE(error);
    const auto file = resources.path() / "Data/Translates.xml";
    // Each case begins without a file. The null one leaves it missing, and the last one is written
    // normally and then grown to one byte over the limit.
    std::filesystem::remove(file);
    if (xml) WriteTable(xml);
    if (size) std::filesystem::resize_file(file, size);
    LogCapture log;
    EXPECT_FALSE(loader.Load());
    auto errors = Texts(log, LogLevel::Error);
    ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(Texts(log));
    ASSERT_EQ(errors.size(), 1u);
    // Finding the text at position 0 makes this a prefix test, so a message may go on with details
    // after the expected part.
    EXPECT_EQ(errors[0].rfind(error, 0), 0u) << errors[0];
    if (size) {
      EXPECT_NE(errors[0].find("larger than 16 MiB"), std::string::npos) << errors[0];
    }
    // Several of the refused files hold other readable entries, such as k0|k1 or x. Still finding
    // k0 and e0 shows that a failed load stores nothing of what it had read.
    EXPECT_EQ(*loader.strKor, Entries{"k0"});
    EXPECT_EQ(*loader.strEng, Entries{"e0"});
  }
}

TEST_F(TransLoaderTest, CheckMemberListsKoreanThenEnglish) {
  // English stands first in the file, so the Korean-first listing cannot simply come from the
  // order of the elements.
  WriteTable("<T><Eng>e0|e1</Eng><Kor>k0</Kor></T>");
  ASSERT_TRUE(loader.Load());
  LogCapture log;
  loader.CheckMember();
  EXPECT_EQ(Texts(log), (Entries{"KOR : k0", "ENG : e0", "ENG : e1"}));
}

// Every {0} is replaced, and a doubled brace gives a single literal one: with 7, "{{0}} = {0}"
// becomes "{0} = 7". A text with another index or a lone brace comes back unchanged with one
// warning. The capture is opened anew for each case, so warnings do not add up.
TEST(TransFormat, PlaceholderAndEscapes) {
  struct Case {
    const char* text;
    int64_t value;
    const char* expected;
    bool warns;
  } cases[] = {
      {"{0}마리", 5, "5마리", false},
      {"Still trapped: {0} of {0}", 12, "Still trapped: 12 of 12", false},
      {"{{0}} = {0}", 7, "{0} = 7", false},
      {"no number", 3, "no number", false},
      {"{0}", -9999999, "-9999999", false},
      {"{1} crabs", 4, "{1} crabs", true},
      {"open { brace", 4, "open { brace", true},
      {"close } brace", 4, "close } brace", true},
  };
  for (const auto& c : cases) {
    engine::LogCapture log;
    EXPECT_EQ(TransLoader::Format(c.text, c.value), c.expected) << c.text;
    EXPECT_EQ(log.CountLevel(engine::LogLevel::Warning), c.warns ? 1 : 0) << c.text;
  }
}

TEST(TransData, CopiesItsEntriesAndAnswersByIndex) {
  Entries source{"a", "b"};
  TransData data(source);
  // Changing the source after construction would show through if the data only referred to it.
  source[0] = "changed";
  EXPECT_EQ(data.GetCount(), 2);
  EXPECT_EQ(data.GetStringAtIndex(0), "a");
  engine::LogCapture log;
  // With two entries the valid indices are 0 and 1, so 2 is the first one past the end; it answers
  // with its number and logs a line.
  EXPECT_EQ(data.GetStringAtIndex(2), "#2");
  data.PrintMe();
  EXPECT_EQ(Texts(log), (Entries{"TransData: no entry 2 of 2", "Trans : a", "Trans : b"}));
}

}  // namespace
