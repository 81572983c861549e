// The byte form against its real peer, Mono's BinaryFormatter: blobs Mono wrote are kept in
// data/mono (with Mono's own dump of each), and when mcs and mono are installed the peer is run
// live, both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/nrbf.h"
#include "test_support.h"
#include "tools/save/save_text.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::ReadText;

const fs::path kMonoData = fs::path(REEFPOP_BASE_TEST_DATA) / "mono";

// Mono writes one string object and refers to it wherever the same string instance recurs; we
// write each entry as its own string, so these read alike but differ in bytes.
const std::set<std::string> kSharedStrings = {"weeks_repeated", "empty_strings"};

std::vector<std::string> CaseNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".bin") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NrbfMonoBlobsTest, WeReadMonoBlobsAndWriteTheirBytes) {
  const auto names = CaseNames(kMonoData);
  ASSERT_GE(names.size(), 12u);
  for (const auto& name : names) {
    const auto blob = ReadBytes(kMonoData / (name + ".bin"));
    const auto result = ReadPlayerData(blob);
    ASSERT_TRUE(result) << name << ": " << result.error.Describe();
    EXPECT_EQ(PlayerDataToText(*result.data, result.memberOrder), ReadText(kMonoData / (name + ".txt"))) << name;
    const auto ours = ClassToByteArray(*result.data);
    if (kSharedStrings.count(name)) {
      EXPECT_NE(ours, blob) << name;
      const auto again = ReadPlayerData(ours);
      ASSERT_TRUE(again) << name;
      EXPECT_EQ(*again.data, *result.data) << name;
    } else {
      EXPECT_EQ(ours, blob) << name;
    }
  }
}

TEST(NrbfMonoBlobsTest, RecordsBuiltHereMatchMonoByteForByte) {
  PlayerData level;
  level.userLevel(1);
  PlayerData dated;
  dated.startDate("2024-03-01 09:30:00");
  PlayerData single;
  for (const char* e : {"a", static_cast<const char*>(nullptr), "b", "c"}) {
    single.weekMoney()->Add(e ? StringList::Entry(e) : std::nullopt);
  }
  const std::pair<const char*, PlayerData> cases[] = {
      {"fresh", PlayerData()}, {"level1", level}, {"startdate", dated}, {"weeks_single_null", single}};
  for (const auto& [name, record] : cases) {
    EXPECT_EQ(ClassToByteArray(record), ReadBytes(kMonoData / (std::string(name) + ".bin"))) << name;
  }
}

TEST(NrbfMonoPeerTest, MonoWritesTheKeptBlobsAndWeReadThem) {
  REQUIRE_MONO_PEER();
  test_support::TempDir dir;
  ASSERT_EQ(test_support::Run(peer + " write " + test_support::Quote(dir.path().string())).exitCode, 0);
  const auto names = CaseNames(dir.path());
  EXPECT_EQ(names, CaseNames(kMonoData));
  for (const auto& name : names) {
    const auto blob = ReadBytes(dir.path() / (name + ".bin"));
    EXPECT_EQ(blob, ReadBytes(kMonoData / (name + ".bin"))) << name;
    const auto result = ReadPlayerData(blob);
    ASSERT_TRUE(result) << name << ": " << result.error.Describe();
    EXPECT_EQ(PlayerDataToText(*result.data, result.memberOrder), ReadText(dir.path() / (name + ".txt"))) << name;
  }
}

TEST(NrbfMonoPeerTest, MonoReadsOurStreams) {
  REQUIRE_MONO_PEER();
  test_support::TempDir dir;
  std::vector<std::pair<std::string, PlayerData>> records;
  // Every kept case, as we write it (the shared-string ones in our own form).
  for (const auto& name : CaseNames(kMonoData)) {
    const auto result = ReadPlayerData(ReadBytes(kMonoData / (name + ".bin")));
    ASSERT_TRUE(result) << name;
    records.emplace_back(name, *result.data);
  }
  PlayerData rich;
  for (int i = 0; i < PlayerData::kStartDateMember; ++i) rich.SetInteger(i, PlayerData::IsWide(i) ? -(1LL << 50) - i : -i);
  rich.startDate("\"quoted\" \\ 게 \x7f \xc2\x85 \xf0\x9f\xa6\x80 \x1f");
  for (int i = 0; i < 600; ++i) rich.weekMoney()->Add(i % 7 ? std::nullopt : StringList::Entry(std::to_string(i * 1000)));
  rich.weekMoney()->RemoveAt(3);
  records.emplace_back("rich", rich);
  PlayerData noList;
  noList.weekMoney(nullptr);
  records.emplace_back("no_list", noList);

  for (const auto& [name, record] : records) {
    const fs::path file = dir.path() / (name + ".ours");
    test_support::WriteBytes(file, ClassToByteArray(record));
    const auto run = test_support::Run(peer + " dump " + test_support::Quote(file.string()) + " 2>&1");
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.out;
    EXPECT_EQ(run.out, PlayerDataToText(record)) << name;
  }
}

}  // namespace
