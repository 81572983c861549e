// reefpop-bot's player in-process: the same seed plays the same game, and
// the game is a good one on a small easy map.
#include <gtest/gtest.h>

#include <string>

#include "tools/bot/bot.h"

namespace {

bot::LevelOptions EasyMap() {
  bot::LevelOptions o;
  o.dataDir = BOT_DATA;
  o.generatedResourceRoots = {REEFPOP_GENERATED_RESOURCES};
  return o;
}

// The level line without the wall time, which differs from run to run.
std::string Played(const bot::LevelResult& r) {
  std::string line = bot::FormatLine(r);
  return line.substr(0, line.find(" wall_ms="));
}

TEST(BotLevel, ClearsTheEasyMapAndASeedPlaysTheSameGameEveryTime) {
  for (uint32_t seed : {1u, 7u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    bot::LevelResult first = bot::PlayLevel(0, seed, EasyMap());
    bot::LevelResult again = bot::PlayLevel(0, seed, EasyMap());
    EXPECT_TRUE(first.playable);
    EXPECT_TRUE(first.clear) << bot::FormatLine(first);
    EXPECT_EQ(first.crabs, 3);
    EXPECT_GT(first.shots, 0);
    // A good player clears three bubbles of a row of eight in a handful of shots.
    EXPECT_LE(first.shots, 12);
    EXPECT_EQ(first.choiceMs.size(), static_cast<size_t>(first.shots));
    EXPECT_EQ(Played(first), Played(again));
  }
}

TEST(BotLevel, AMapThatCannotBePlayedIsAFailNotAHang) {
  bot::LevelOptions o = EasyMap();
  bot::LevelResult r = bot::PlayLevel(5, 1, o);  // the easy folder has map 0 only
  EXPECT_FALSE(r.playable);
  EXPECT_FALSE(r.clear);
  EXPECT_EQ(r.shots, 0);
  EXPECT_LT(r.gameSeconds, 60.0);
}

}  // namespace
