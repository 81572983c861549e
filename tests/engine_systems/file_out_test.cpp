// Output files (screenshots, state dumps) are written whole or not at all, and
// every way the write can fail is reported, never taken for a success.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/file_out.h"

namespace fs = std::filesystem;

// This test program's own fsync and rename, which note each call and then do
// the real one: what a crash keeps depends on their order.
namespace {
std::mutex gCallsMutex;
std::vector<std::string> gCalls;  // "fsync PATH", "rename FROM TO"
void Note(std::string call) {
  std::lock_guard lock(gCallsMutex);
  gCalls.push_back(std::move(call));
}
std::vector<std::string> TakeCalls() {
  std::lock_guard lock(gCallsMutex);
  return std::exchange(gCalls, {});
}
}  // namespace

extern "C" int fsync(int fd) {
  char path[4096] = {};
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  Note("fsync " + std::string(path, n > 0 ? static_cast<size_t>(n) : 0));
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  Note(std::string("rename ") + from + " " + to);
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

namespace {

class FileOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/reefpop-fileout-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Read(const std::string& path) {
    // Opened as binary so the bytes compare exactly. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts the direct entries, folders included, without going into them; a leftover temporary
  // file beside the target would raise the count.
  size_t FilesIn(const std::string& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
  std::string dir_;
};

TEST_F(FileOutTest, AWriteReplacesTheFileWhole) {
  const std::string path = dir_ + "/out.json";
  ASSERT_EQ(engine::WriteFileWhole(path, "first"), std::nullopt);
  ASSERT_EQ(engine::WriteFileWhole(path, "second, longer"), std::nullopt);
  EXPECT_EQ(Read(path), "second, longer");
  EXPECT_EQ(FilesIn(dir_), 1u) << "nothing beside it";
}

// The new bytes are on the disk before they take the file's name, so a crash
// or a power cut leaves the old file or the new one, never an empty one.
TEST_F(FileOutTest, TheBytesAreFlushedBeforeTheyReplaceTheFile) {
  const std::string path = fs::canonical(dir_).string() + "/out.json";
  TakeCalls();
  ASSERT_EQ(engine::WriteFileWhole(path, "bytes"), std::nullopt);
  const std::string part = path + ".part-" + std::to_string(getpid());
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"fsync " + part, "rename " + part + " " + path}));
}

TEST_F(FileOutTest, EveryFailureIsReportedAndLeavesNothingBehind) {
  fs::create_directories(dir_ + "/folder");
  // The device files are refused for what they are before data is written, so even /dev/full gives
  // this reason and not a full-disk error.
  const std::pair<std::string, std::string> cases[] = {
      {dir_ + "/no/such/folder/out.png", "cannot create: No such file or directory"},
      {dir_ + "/folder", "not a regular file"},
      {"/dev/full", "not a regular file"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& [path, reason] : cases) {
    auto error = engine::WriteFileWhole(path, "data");
    ASSERT_TRUE(error.has_value()) << path;
    EXPECT_EQ(*error, reason) << path;
  }
  // The one entry is the folder made above, so no failed write left a file here or, by the next
  // check, inside it.
  EXPECT_EQ(FilesIn(dir_), 1u);
  EXPECT_TRUE(fs::is_empty(dir_ + "/folder"));
}

// A full disk, made by the file-size limit (it binds root too); in a child,
// which takes the limit with it.
TEST_F(FileOutTest, AFullDiskKeepsThePreviousFileAndSaysSo) {
  const std::string path = dir_ + "/shot.png";
  ASSERT_EQ(engine::WriteFileWhole(path, "old picture"), std::nullopt);
  // The fast style forks and runs the statement directly. The other style would start the test
  // again in a new process, whose SetUp makes another folder and so another path.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto run = [&] {
    // By default this signal kills the process at the limit. Ignored, it lets the write fail with
    // an error the code can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit is lowered. The 100000 bytes pass 4096 partway through, so the failure
    // comes after some data is already written.
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    auto error = engine::WriteFileWhole(path, std::string(100000, 'x'));
    std::fprintf(stderr, "%s\n", error ? error->c_str() : "written");
    std::fflush(stderr);
    // Leaves without running the parent's exit handlers in the child, hence the explicit flush
    // above. Status 0 means that the write was refused.
    _exit(error ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "write failed: File too large");
  // Parent and child share the disk, so this sees what the child's failed write left behind.
  EXPECT_EQ(Read(path), "old picture");
  EXPECT_EQ(FilesIn(dir_), 1u) << "the partial file is removed";
}

}  // namespace
