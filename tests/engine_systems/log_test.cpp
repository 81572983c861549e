// The log's file and echo: buffered, written out on errors, on Flush and at
// exit, and capped with one older file kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"

namespace {

using engine::Debug;
namespace fs = std::filesystem;

// Lines come back without their newline, and a file that cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("reefpop-log-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = dir_ / "game.log";
    Debug::SetEcho(false);
    ASSERT_TRUE(Debug::SetFile(path_.string()));
  }
  void TearDown() override {
    Debug::SetFile("");
    // The file, limit and echo are static settings, so they are put back for the tests that
    // follow.
    Debug::SetFileLimit(Debug::kDefaultFileLimit);
    Debug::SetEcho(true);
    // The error_code form keeps a failed clean-up from throwing.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, path_;
};

TEST_F(LogFileTest, ErrorsAndFlushWriteEverythingBufferedInOrder) {
  Debug::Log("first plain line");
  Debug::Log("second plain line");
  Debug::LogError("something broke");
  // The error is written at once, with everything before it.
  EXPECT_EQ(ReadLines(path_), (std::vector<std::string>{"first plain line", "second plain line", "[error] something broke"}));
  Debug::LogWarning("careful");
  Debug::Log("after the warning");
  // The warning and the plain line may still sit in the buffer, so they are flushed before the
  // file is read.
  Debug::Flush();
  auto lines = ReadLines(path_);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "[warning] careful");
  EXPECT_EQ(lines[4], "after the warning");
}

TEST_F(LogFileTest, APastItsLimitFileMovesAsideAndOnlyOneOlderFileIsKept) {
  Debug::SetFileLimit(2000);
  const int total = 500;
  // 500 lines of 27 to 29 bytes make about 14 KB, so the limit is passed several times over and
  // the older file has to be replaced, not just created once.
  for (int i = 0; i < total; ++i) Debug::Log("line " + std::to_string(i) + " of the long session");
  Debug::Flush();
  fs::path older = path_.string() + ".1";
  ASSERT_TRUE(fs::exists(older));
  EXPECT_FALSE(fs::exists(path_.string() + ".2"));
  EXPECT_LE(fs::file_size(path_), 2000u);
  // The older file may run over by up to 100 bytes, a little more than three of these lines.
  EXPECT_LE(fs::file_size(older), 2100u);
  // The two files hold the newest lines without a gap at the seam.
  auto lines = ReadLines(older);
  auto current = ReadLines(path_);
  ASSERT_FALSE(current.empty());
  lines.insert(lines.end(), current.begin(), current.end());
  EXPECT_EQ(lines.back(), "line " + std::to_string(total - 1) + " of the long session");
  // Counts back from the newest line: if 100 lines survive, the first must be number 400. A lost,
  // repeated or swapped line anywhere, the seam included, shifts the numbers and fails.
  for (size_t k = 0; k < lines.size(); ++k)
    EXPECT_EQ(lines[k], "line " + std::to_string(total - lines.size() + k) + " of the long session");
}

// A log that stops taking lines (a full disk, made by the file-size limit,
// in a child) keeps what it holds under its own name: the lines after the
// failure are neither kept for it nor rotated over it.
TEST_F(LogFileTest, AFileThatStopsTakingLinesKeepsWhatItHolds) {
  Debug::SetFileLimit(2000);
  GTEST_FLAG_SET(death_test_style, "fast");
  auto run = [&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 500;
    setrlimit(RLIMIT_FSIZE, &limit);
    for (int i = 0; i < 500; ++i) Debug::LogError("line " + std::to_string(i) + " of the long session");
    std::fprintf(stderr, "failure: %s\n", Debug::FileFailure().c_str());
    std::fflush(stderr);
    _exit(Debug::FileFailure().empty() ? 1 : 0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "failure: File too large");
  EXPECT_FALSE(fs::exists(path_.string() + ".1")) << "the lines the disk took were moved out of the way";
  ASSERT_TRUE(fs::exists(path_));
  EXPECT_EQ(fs::file_size(path_), 500u);
}

// Runs in a child process whose stderr is matched against the text. Nothing is flushed by hand,
// and std::exit, unlike _exit, runs the exit handlers that can write the buffer out.
TEST(LogEcho, BufferedLinesReachStderrAtExit) {
  EXPECT_EXIT(
      {
        Debug::SetEcho(true);
        Debug::Log("said just before the end");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "said just before the end");
}

}  // namespace
