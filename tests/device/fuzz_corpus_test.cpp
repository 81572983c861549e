// Replays the remote document fuzzer's corpus (and whatever it found)
// through the checks the fuzz target makes, so a regression shows in an
// ordinary test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/remote_doc_checks.h"
#include "tests/support/fuzz_corpus.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoteDocFuzzCorpus, EveryBodyIsRefusedWithAReasonOrReadsBack) {
  const auto files = test_support::ReadCorpus(fs::path(REEFPOP_FUZZ_CORPUS) / "remote_doc");
  ASSERT_GE(files.size(), 5u);
  int taken = 0;
  for (const auto& [path, body] : files) {
    EXPECT_EQ(remote_checks::CheckDocument(body), "") << path.filename();
    taken += RemoteConfigResponse::Parse(body, nullptr).has_value();
  }
  EXPECT_GT(taken, 0) << "the corpus reaches past the refusals";
}

}  // namespace
