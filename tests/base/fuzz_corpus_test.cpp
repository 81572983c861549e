// Replays the fuzzers' corpora and every crash they ever found (data/regress) through the same
// checks the fuzz targets make, so a regression shows in an ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/nrbf.h"
#include "test_support.h"
#include "tools/save/save_text.h"

namespace {

namespace fs = std::filesystem;

// A missing directory gives an empty list instead of an exception. Directory order is unspecified,
// so sorting keeps runs and their messages in one order.
std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzCorpusTest, BlobsEitherFailCleanlyOrRoundTrip) {
  auto files = FilesIn(fs::path(REEFPOP_FUZZ_CORPUS) / "nrbf");
  ASSERT_FALSE(files.empty());
  // The regress folder may be empty or absent; only the corpus itself must hold files.
  for (const auto& f : FilesIn(fs::path(REEFPOP_BASE_TEST_DATA) / "regress")) files.push_back(f);
  int accepted = 0;
  for (const auto& file : files) {
    const auto bytes = test_support::ReadBytes(file);
    const auto result = ReadPlayerData(bytes);
    if (!result) {
      EXPECT_FALSE(result.error.message.empty()) << file;
      // The offset may equal the size, as when the stream ends too early.
      EXPECT_LE(result.error.offset, bytes.size()) << file;
      continue;
    }
    ++accepted;
    const auto written = ClassToByteArray(*result.data);
    const auto again = ReadPlayerData(written);
    ASSERT_TRUE(again) << file << ": " << again.error.Describe();
    EXPECT_EQ(*again.data, *result.data) << file;
    // Compared with written rather than with the file's bytes, since an accepted blob may use
    // another layout; our own form must be stable from the first writing on.
    EXPECT_EQ(ClassToByteArray(*again.data), written) << file;
    const auto text = PlayerDataFromText(PlayerDataToText(*result.data, result.memberOrder));
    ASSERT_TRUE(text.data) << file << ": " << text.error;
    EXPECT_EQ(*text.data, *result.data) << file;
  }
  // Without this a reader that rejected everything would pass.
  EXPECT_GT(accepted, 0);
}

TEST(FuzzCorpusTest, TextsEitherFailCleanlyOrRoundTrip) {
  const auto files = FilesIn(fs::path(REEFPOP_FUZZ_CORPUS) / "save_text");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const auto parsed = PlayerDataFromText(test_support::ReadText(file));
    if (!parsed.data) {
      EXPECT_FALSE(parsed.error.empty()) << file;
      continue;
    }
    // Parsed text takes the way through the blob, so what the text form accepts must also fit the
    // byte form.
    const auto read = ReadPlayerData(ClassToByteArray(*parsed.data));
    ASSERT_TRUE(read) << file;
    EXPECT_EQ(*read.data, *parsed.data) << file;
  }
}

}  // namespace
