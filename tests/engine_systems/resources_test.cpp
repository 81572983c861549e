// Resources: lookup order over folders and extensions, paths that try to
// leave the resource folders, caching, preloading and missing files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/resources.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The tests build a throwaway folder tree, write small files into it and check what Resources
// finds, returns and logs. The fixture names two roots, mod ahead of game, and starts Audio before
// each test; afterwards it unloads the cache, clears the roots and deletes the tree, because
// Resources keeps static state that would carry over into the next test. Put writes relative to
// the base folder, so a test can place a file in either root or beside them.
constexpr char kSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="74" height="74"><circle cx="37" cy="37" r="36" fill="#f00"/></svg>)";

// A short valid WAV: 16-bit mono silence.
std::string Wav() {
  std::string d = "RIFF";
  // WAV numbers are little-endian, so the low byte goes first: 2205 (0x089D) is written as 9D 08
  // 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    d.push_back(static_cast<char>(v & 0xff));
    d.push_back(static_cast<char>(v >> 8));
  };
  // 2205 frames at 22050 per second last 0.1 s, the clip length checked in the caching test.
  const uint32_t frames = 2205;
  // The RIFF size leaves out the first eight bytes: 36 bytes of remaining header plus 4410 of
  // samples gives 4446.
  u32(36 + frames * 2);
  d += "WAVEfmt ";
  // The byte rate 44100 is 22050 frames of two bytes, and the 2 after it is the size of one frame;
  // both must change with the sample format.
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  d += "data";
  u32(frames * 2);
  d.append(frames * 2, '\0');
  return d;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/reefpop-res-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base_ = tmpl;
    Resources::SetRoots({base_ + "/mod", base_ + "/game"});
    Audio::Init(false);
  }
  void TearDown() override {
    Resources::UnloadAll();
    Resources::SetRoots({});
    fs::remove_all(base_);
  }
  void Put(const std::string& rel, const std::string& content) {
    fs::path p = fs::path(base_) / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test loads it.
    std::ofstream(p, std::ios::binary) << content;
  }
  std::string base_;
};

TEST_F(ResourcesTest, FoldersInOrderThenTheExtensionsInOrder) {
  Put("game/Data/Map/map_7.txt", "game");
  Put("mod/Data/Map/map_7.txt", "mod");
  Put("game/Data/Map/map_8.txt", "only in game");
  Put("game/Data/Translates.xml", "xml");
  Put("game/Data/Translates.txt", "txt");
  Put("game/Data/notes.txt", "as given");

  EXPECT_EQ(Resources::LoadText("Data/Map/map_7"), "mod");
  EXPECT_EQ(Resources::LoadText("Data/Map/map_8"), "only in game");
  EXPECT_EQ(Resources::LoadText("Data/Translates"), "xml");
  EXPECT_EQ(Resources::LoadText("Data/notes.txt"), "as given");
  EXPECT_EQ(Resources::Locate("Data/Map/map_8"), base_ + "/game/Data/Map/map_8.txt");

  // The explicit length 6 keeps the zero byte and the c after it; without it the string would end
  // at b.
  const std::string bytes("a\r\nb\0c", 6);
  Put("game/Data/raw.txt", bytes);
  EXPECT_EQ(Resources::LoadText("Data/raw"), bytes) << "read whole, byte for byte";
}

TEST_F(ResourcesTest, PathsOutsideTheFoldersAreRefused) {
  Put("secret.txt", "outside the roots");
  Put("game/Data/inside.txt", "ok");
  for (const std::string& path : std::vector<std::string>{"../secret", "Data/../../secret", base_ + "/secret.txt",
                                                          "/etc/hostname", ""}) {
    SCOPED_TRACE(path);
    LogCapture log;
    EXPECT_FALSE(Resources::Locate(path));
    EXPECT_FALSE(Resources::LoadText(path));
    EXPECT_EQ(Resources::LoadSprite(path), nullptr);
    EXPECT_GE(log.CountLevel(LogLevel::Error), 1);
    // The phrase is the content of secret.txt, so this checks that a refused file's text does not
    // reach the log either.
    EXPECT_FALSE(log.Contains("outside the roots"));
  }
  EXPECT_EQ(Resources::LoadText("Data/./inside"), "ok") << "harmless components still work";
}

TEST_F(ResourcesTest, MissingResourcesAreLoggedOncePerPath) {
  LogCapture log;
  EXPECT_FALSE(Resources::LoadText("Data/Map/map_100"));
  EXPECT_FALSE(Resources::LoadText("Data/Map/map_100"));
  EXPECT_EQ(Resources::LoadSprite("Sprites/none"), nullptr);
  EXPECT_EQ(Resources::LoadSprite("Sprites/none"), nullptr);
  EXPECT_EQ(Resources::LoadClip("Sounds/none"), nullptr);
  EXPECT_EQ(log.Count("Resource not found: Data/Map/map_100"), 1);
  EXPECT_EQ(log.Count("Resource not found: Sprites/none"), 1);
  EXPECT_EQ(log.Count("Resource not found: Sounds/none"), 1);
}

TEST_F(ResourcesTest, SpritesAndClipsAreCachedPreloadedAndUnloaded) {
  Put("game/Sprites/bubble_red.svg", kSvg);
  Put("game/Sprites/bubble_red.txt", "a note beside the picture");
  Put("game/Sounds/BUBBLE_POP1.wav", Wav());

  const Sprite* sprite = Resources::LoadSprite("Sprites/bubble_red");
  ASSERT_NE(sprite, nullptr) << "a picture, not the text file of the same name";
  EXPECT_EQ(sprite->path, "Sprites/bubble_red");
  EXPECT_NEAR(sprite->width, 0.74f, 1e-4f);
  EXPECT_EQ(Resources::LoadSprite("Sprites/bubble_red"), sprite);

  Resources::Preload("Sounds/BUBBLE_POP1");  // found as .wav
  // With the file gone, LoadClip can succeed only from what Preload kept.
  fs::remove(base_ + "/game/Sounds/BUBBLE_POP1.wav");
  const AudioClip* clip = Resources::LoadClip("Sounds/BUBBLE_POP1");
  ASSERT_NE(clip, nullptr) << "preloaded before the file went";
  EXPECT_EQ(clip->name, "Sounds/BUBBLE_POP1");
  EXPECT_NEAR(clip->length, 0.1f, 1e-3f);

  Resources::UnloadAll();
  LogCapture log;
  EXPECT_EQ(Resources::LoadClip("Sounds/BUBBLE_POP1"), nullptr);
  EXPECT_TRUE(log.Contains("Resource not found: Sounds/BUBBLE_POP1"));
  // The picture is still on disk, so it loads again after the unload. The old sprite pointer is
  // not used past UnloadAll.
  EXPECT_NE(Resources::LoadSprite("Sprites/bubble_red"), nullptr);
}

}  // namespace
