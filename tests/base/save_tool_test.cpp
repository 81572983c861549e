/*
 * Tests the text form of a save, first through the functions QuoteJson, PlayerDataToText and
 * PlayerDataFromText, then through the command line tool with its dump and write commands. Dump
 * turns a blob into text on standard output, and write reads text from standard input and makes a
 * blob. The tool tests run it through the shell on blobs from the Mono data folder and on damaged
 * or oversized input, and check exit code, message and the files left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/nrbf.h"
#include "test_support.h"
#include "tools/save/save_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::Quote;
using test_support::ReadBytes;
using test_support::ReadText;
namespace ts = test_support;

// Quoted once here, so the path can hold spaces and the commands below can be built by plain
// concatenation.
const std::string kTool = Quote(REEFPOP_SAVE_TOOL);
const fs::path kMonoData = fs::path(REEFPOP_BASE_TEST_DATA) / "mono";

TEST(SaveTextTest, StringsAreJsonWithRawUtf8) {
  // The third control case passes its length of 3, because a plain literal would end at the
  // leading zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\x7f", "\"\\u007f\""},
      {"\xc2\x85\xc2\x9f\xc2\xa0", "\"\\u0085\\u009f\xc2\xa0\""},  // C1 controls escaped, NBSP raw
      {"게 🦀 /", "\"게 🦀 /\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(QuoteJson(text), json);
}

TEST(SaveTextTest, TextRoundTripsAndMissingMembersKeepNewValues) {
  PlayerData d;
  d.userWealth(-42);
  // The length 14 counts bytes: ten up to \x80, one space and three for the Hangul syllable.
  d.startDate(std::string("a\"b\\c\n\x01\x7f\xc2\x80 게", 14));
  d.weekMoney()->Add("1");
  d.weekMoney()->Add(std::nullopt);
  const std::string text = PlayerDataToText(d);
  EXPECT_NE(text.find("startDate=\"a\\\"b\\\\c\\n\\u0001\\u007f\\u0080 게\"\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("listWeekMoney=[\"1\",null]\n"));
  const auto back = PlayerDataFromText(text);
  ASSERT_TRUE(back.data) << back.error;
  EXPECT_EQ(*back.data, d);

  const auto sparse = PlayerDataFromText("\r\nuserLevel = 1\r\n\nstartDate=\"\\u00e9\\ud83e\\udd80\\/\"\n"
                                         "listWeekMoney=[ \"x\" , null ]");
  ASSERT_TRUE(sparse.data) << sparse.error;
  EXPECT_EQ(sparse.data->userLevel(), 1);
  EXPECT_EQ(sparse.data->version(), 0);
  EXPECT_EQ(sparse.data->startDate(), "é🦀/");
  EXPECT_EQ(sparse.data->weekMoney()->Count(), 2);
  // Built entry by entry, as the game builds it.
  EXPECT_EQ(sparse.data->weekMoney()->Capacity(), 4);
  // Two entries were added one at a time, so the version is 2 and the capacity the first growth
  // step, 4.
  EXPECT_EQ(sparse.data->weekMoney()->Version(), 2);

  const auto none = PlayerDataFromText("listWeekMoney=null\nstartDate=null\n");
  ASSERT_TRUE(none.data);
  // A null list stays distinct from an empty one, and members may come in an order other than that
  // of the dump.
  EXPECT_EQ(none.data->weekMoney(), nullptr);
}

TEST(SaveTextTest, BadTextIsRejectedWithItsLine) {
  // The expected texts are fragments searched for in the message. Blank lines count towards the
  // line number, and the two large integers are each one above the maximum of their width.
  const std::pair<std::string, std::string> cases[] = {
      {"nonsense", "line 1: expected name=value"},
      {"\nfoo=1", "line 2: unknown member \"foo\""},
      {"version=1\nversion=2", "line 2: member version given twice"},
      {"version=1.5", "version: not a decimal integer"},
      {"version=", "version: not a decimal integer"},
      {"userLevel=2147483648", "does not fit 32 bits"},
      {"stageMoney=9223372036854775808", "stageMoney: not a decimal integer in range"},
      {"startDate=abc", "expected a JSON string or null"},
      {"startDate=\"abc", "unterminated string"},
      {"startDate=\"a\\x\"", "unknown escape \\x"},
      {"startDate=\"\\ud83e\"", "unpaired surrogate"},
      {"startDate=\"\\udd80\"", "unpaired surrogate"},
      {"startDate=\"\xff\"", "not valid UTF-8"},
      {"startDate=\"a\tb\"", "unescaped control character"},
      {"startDate=\"a\" b", "unexpected text after the value"},
      {"listWeekMoney=[\"a\"", "expected , or ]"},
      {"listWeekMoney=[\"a\",]", "expected a JSON string or null"},
      {"listWeekMoney={}", "expected a JSON array or null"},
  };
  for (const auto& [text, error] : cases) {
    const auto result = PlayerDataFromText(text);
    EXPECT_FALSE(result.data) << text;
    EXPECT_NE(result.error.find(error), std::string::npos) << text << " -> " << result.error;
  }
}

TEST(SaveToolTest, DumpAndWriteRoundTripEveryMonoBlob) {
  // Empty when Mono is not there. The test then still runs, just without the second opinion below.
  const std::string peer = test_support::MonoPeer();
  test_support::TempDir dir;
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(kMonoData)) {
    if (entry.path().extension() != ".bin") continue;
    ++cases;
    const std::string name = entry.path().stem().string();
    // Each blob has a text file of the same name beside it, which serves both as the expected dump
    // and as the input for write.
    const std::string expected = ReadText(kMonoData / (name + ".txt"));

    const auto dump = ts::Run(kTool + " dump " + Quote(entry.path().string()));
    ASSERT_EQ(dump.exitCode, 0) << name;
    EXPECT_EQ(dump.out, expected) << name;
    EXPECT_TRUE(dump.out.ends_with("\n") && dump.out.find("\nlistWeekMoney=") != std::string::npos) << name;

    // The written blobs stay in the temp folder until the test ends, as the byte comparison after
    // the loop reads them again.
    const fs::path written = dir.path() / (name + ".bin");
    const auto write = ts::Run(kTool + " write " + Quote(written.string()) + " < " + Quote((kMonoData / (name + ".txt")).string()));
    ASSERT_EQ(write.exitCode, 0) << name;
    EXPECT_EQ(ts::Run(kTool + " dump " + Quote(written.string())).out, expected) << name;
    if (!peer.empty()) {
      EXPECT_EQ(ts::Run(peer + " dump " + Quote(written.string())).out, expected) << name;
    }
  }
  // Without this a missing or half-filled data folder could pass with few blobs checked or none.
  EXPECT_GE(cases, 12);
  // Lists that grew entry by entry come back byte for byte.
  for (const char* name : {"fresh", "full", "weeks_nulls", "weeks_many", "null_list"}) {
    // The text holds the entries but neither capacity nor version, and write rebuilds the list by
    // adding them in turn. So only a blob whose list grew the same way can be expected to match in
    // its bytes; for the others the text has to be enough.
    EXPECT_EQ(ReadBytes(dir.path() / (std::string(name) + ".bin")), ReadBytes(kMonoData / (std::string(name) + ".bin")))
        << name;
  }
}

TEST(SaveToolTest, BadBlobsGiveOneLineAndAFailingExit) {
  test_support::TempDir dir;
  const auto good = ReadBytes(kMonoData / "full.bin");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* fragment;
  };
  const Case cases[] = {
      {"cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 700), "truncated stream"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a serialised object stream"},
      {"empty", {}, "truncated stream"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / c.name;
    test_support::WriteBytes(file, c.bytes);
    // Errors go to standard error, so 2>&1 is needed to have them in run.out.
    const auto run = ts::Run(kTool + " dump " + Quote(file.string()) + " 2>&1");
    EXPECT_EQ(run.exitCode, 1) << c.name;
    // Exactly one newline means one line of message and no partial dump before it.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_NE(run.out.find(c.fragment), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" at offset "), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.starts_with("reefpop-save: " + file.string() + ": ")) << run.out;
  }
  const auto missing = ts::Run(kTool + " dump " + Quote((dir.path() / "absent").string()) + " 2>&1");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("cannot open"), std::string::npos);

  // The shell reports the exit code of the last command in a pipe, which here is the tool and not
  // printf.
  const auto badText = ts::Run("printf 'userLevel=x\\n' | " + kTool + " write " + Quote((dir.path() / "out").string()) + " 2>&1");
  EXPECT_EQ(badText.exitCode, 1);
  EXPECT_NE(badText.out.find("line 1: userLevel"), std::string::npos) << badText.out;
  // Text that fails to parse must not leave an output file, not even an empty one.
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

// The writer refuses what the reader would refuse, and an empty text is no save.
TEST(SaveToolTest, WriteRefusesEmptyInputAndBlobsItsOwnDumpWouldRefuse) {
  test_support::TempDir dir;
  const fs::path text = dir.path() / "in.txt";
  // Three million one-letter entries: 12 MB of text, a blob above the 16 MiB a save may have.
  std::string big = "listWeekMoney=[";
  // In the blob each entry takes 7 bytes: the record type, a four-byte id, a one-byte length and
  // the letter. Three million of them make 21,000,000 bytes, above the limit of 16,777,216.
  for (int i = 0; i < 3000000; ++i) big += i ? ",\"a\"" : "\"a\"";
  big += "]\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "standard input: no members (an empty text makes no save)"},
      {"\n  \r\n\t\n", "standard input: no members (an empty text makes no save)"},
      {big, "the blob would be larger than 16 MiB, which no reader takes"},
  };
  for (const auto& [input, message] : cases) {
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the tool opens it. Opening also empties the file of the previous case.
    std::ofstream(text, std::ios::binary) << input;
    const fs::path out = dir.path() / "out.bin";
    const auto run = ts::Run(kTool + " write " + Quote(out.string()) + " < " + Quote(text.string()) + " 2>&1");
    EXPECT_EQ(run.exitCode, 1) << message;
    // Complaints about the text name standard input, while the size limit is reported against the
    // output path.
    EXPECT_EQ(run.out, "reefpop-save: " + (message.starts_with("standard") ? message : out.string() + ": " + message) + "\n");
    EXPECT_FALSE(fs::exists(out)) << message;
  }
  // Below the bound the same list is written and reads back.
  std::ofstream(text, std::ios::binary) << "listWeekMoney=[\"a\",\"b\"]\n";
  const fs::path out = dir.path() / "small.bin";
  ASSERT_EQ(ts::Run(kTool + " write " + Quote(out.string()) + " < " + Quote(text.string())).exitCode, 0);
  EXPECT_EQ(ts::Run(kTool + " dump " + Quote(out.string())).exitCode, 0);
}

}  // namespace
