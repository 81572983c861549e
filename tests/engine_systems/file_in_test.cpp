// Every file the game reads goes through one reader: its size is held to a
// cap before and while it is read, and what could hold the game in open()
// (a FIFO) or never end (a device) is refused unless a stream was asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/file_in.h"
#include "engine/file_out.h"

namespace fs = std::filesystem;
using engine::ReadFault;
using engine::ReadFileBounded;

namespace {

class FileInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/reefpop-filein-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Fifo(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  std::string dir_;
};

TEST_F(FileInTest, AFileUpToItsCapIsReadWholeAndOneByteMoreIsRefused) {
  const std::string text(1000, 'x');
  const std::string path = Write("map.xml", text);
  auto at = ReadFileBounded(path, {.maxBytes = 1000});
  ASSERT_TRUE(at.bytes) << at.why;
  EXPECT_EQ(*at.bytes, text);
  EXPECT_EQ(at.fault, ReadFault::None);

  auto over = ReadFileBounded(path, {.maxBytes = 999});
  EXPECT_FALSE(over.bytes);
  EXPECT_EQ(over.fault, ReadFault::TooLarge);
  EXPECT_EQ(over.why, "larger than 999 bytes");
  EXPECT_EQ(ReadFileBounded(Write("empty", ""), {}).bytes, std::string());
}

// A file far larger than the cap (sparse: it costs no disk) is refused by its
// size, before a byte is read.
TEST_F(FileInTest, TheDefaultCapRefusesAHugeFileByItsSize) {
  const std::string path = Write("huge.xml", "<a/>");
  fs::resize_file(path, std::uintmax_t{3} << 30);
  auto r = ReadFileBounded(path);
  EXPECT_FALSE(r.bytes);
  EXPECT_EQ(r.fault, ReadFault::TooLarge);
  EXPECT_EQ(r.why, "larger than 16 MiB");
  fs::resize_file(path, engine::kMaxReadBytes);
  EXPECT_TRUE(ReadFileBounded(path).bytes) << "the cap itself is allowed";
}

TEST_F(FileInTest, WhatIsNoRegularFileIsRefusedWithItsReason) {
  fs::create_directories(dir_ + "/folder");
  const std::string fifo = Fifo("remote_config.json");
  const struct {
    std::string path;
    ReadFault fault;
    std::string why;
  } cases[] = {
      {dir_ + "/none.xml", ReadFault::Missing, "not found"},
      {dir_ + "/none/map.xml", ReadFault::Missing, "not found"},
      {dir_ + "/folder", ReadFault::Folder, "it is a folder"},
      // Nothing writes to it: opened the usual way it would wait for ever.
      {fifo, ReadFault::NotRegular, "not a regular file"},
      {"/dev/zero", ReadFault::NotRegular, "not a regular file"},
      {"/dev/null", ReadFault::NotRegular, "not a regular file"},
  };
  for (const auto& c : cases) {
    auto r = ReadFileBounded(c.path);
    EXPECT_FALSE(r.bytes) << c.path;
    EXPECT_EQ(r.fault, c.fault) << c.path;
    EXPECT_EQ(r.why, c.why) << c.path;
  }
}

TEST_F(FileInTest, AStreamAskedForIsReadOnceWithinItsCap) {
  const std::string fifo = Fifo("script");
  const std::string script = "# seed 7\n0.5 down 0 -3\n0.6 up 0 -3\n";
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // In two pieces, as a pipe may give it.
    ASSERT_EQ(write(fd, script.data(), 9), 9);
    ASSERT_EQ(write(fd, script.data() + 9, script.size() - 9), static_cast<ssize_t>(script.size() - 9));
    close(fd);
  });
  auto r = ReadFileBounded(fifo, {.streams = true});
  writer.join();
  ASSERT_TRUE(r.bytes) << r.why;
  EXPECT_EQ(*r.bytes, script);

  // An endless device stops one piece past the cap at most.
  auto zero = ReadFileBounded("/dev/zero", {.maxBytes = 100000, .streams = true});
  EXPECT_FALSE(zero.bytes);
  EXPECT_EQ(zero.fault, ReadFault::TooLarge);
  EXPECT_EQ(zero.why, "larger than 100000 bytes");
}

// The outputs written as the game goes: a regular file or a terminal, and a
// FIFO is refused without waiting for a reader.
TEST_F(FileInTest, AStreamOutputIsARegularFileOrATerminal) {
  const std::string old = Write("game.log", "an older, longer log");
  std::string why;
  const int fd = engine::OpenStreamOutput(old, &why);
  ASSERT_GE(fd, 0) << why;
  ASSERT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(ReadFileBounded(old).bytes, "new") << "emptied first";

  const std::string made = dir_ + "/made.input";
  const int fresh = engine::OpenStreamOutput(made, &why);
  EXPECT_GE(fresh, 0) << why;
  if (fresh >= 0) close(fresh);
  EXPECT_TRUE(fs::is_regular_file(made));

  fs::create_directories(dir_ + "/folder");
  const std::pair<std::string, std::string> refused[] = {
      {Fifo("log.fifo"), "not a regular file or a terminal"},
      {"/dev/full", "not a regular file or a terminal"},
      {dir_ + "/folder", "it is a folder"},
      {dir_ + "/no/such/folder/r.input", "cannot create it: No such file or directory"},
  };
  for (const auto& [path, reason] : refused) {
    why.clear();
    EXPECT_EQ(engine::OpenStreamOutput(path, &why), -1) << path;
    EXPECT_EQ(why, reason) << path;
  }
}

TEST(SizeText, WholeMebibytesAndOtherwiseBytes) {
  EXPECT_EQ(engine::SizeText(size_t{16} << 20), "16 MiB");
  EXPECT_EQ(engine::SizeText(65536), "65536 bytes");
  EXPECT_EQ(engine::SizeText((size_t{1} << 20) + 1), "1048577 bytes");
}

}  // namespace
