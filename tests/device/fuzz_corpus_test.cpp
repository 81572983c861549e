// Replays the remote document fuzzer's corpus (and whatever it found)
// through the checks the fuzz target makes, so a regression shows in an
// ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/remote_doc_checks.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoteDocFuzzCorpus, EveryBodyIsRefusedWithAReasonOrReadsBack) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(REEFPOP_FUZZ_CORPUS) / "remote_doc"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 5u);
  int taken = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(remote_checks::CheckDocument(body), "") << file.filename();
    taken += RemoteConfigResponse::Parse(body, nullptr).has_value();
  }
  EXPECT_GT(taken, 0) << "the corpus reaches past the refusals";
}

}  // namespace
