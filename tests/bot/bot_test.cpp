// reefpop-bot's player in-process: the same seed plays the same game, and
// the game is a good one on a small easy map; its map report.
#include "tools/bot/bot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/popup.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "scenes/scene_kit.h"
#include "tools/bot/report.h"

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

// The report's figures per map, and its files: the table's rows and the
// charts' bars where the figures put them.
TEST(BotReport, FiguresPerMapAndTheFilesThatShowThem) {
  auto game = [](int map, bool clear, int shots, int descents) {
    bot::LevelResult r;
    r.map = map;
    r.clear = clear;
    r.shots = shots;
    r.descents = descents;
    return r;
  };
  bot::MapStats easy{.map = 0}, hard{.map = 50}, never{.map = 99};
  easy.Add(game(0, true, 4, 0));
  easy.Add(game(0, true, 6, 1));
  hard.Add(game(50, true, 10, 1));
  hard.Add(game(50, false, 20, 2));
  never.Add(game(99, false, 12, 1));
  never.Add(game(99, false, 18, 3));
  EXPECT_DOUBLE_EQ(easy.clearRate(), 100.0);
  EXPECT_DOUBLE_EQ(easy.meanShotsToClear(), 5.0);
  EXPECT_DOUBLE_EQ(easy.shotsPerClear(), 5.0);
  EXPECT_DOUBLE_EQ(hard.clearRate(), 50.0);
  EXPECT_DOUBLE_EQ(hard.meanShotsToClear(), 10.0);
  EXPECT_DOUBLE_EQ(hard.shotsPerClear(), 30.0) << "the lost game's shots count towards the clear";
  EXPECT_DOUBLE_EQ(hard.meanDescents(), 1.5);
  EXPECT_DOUBLE_EQ(never.shotsPerClear(), 45.0) << "all its shots and one game's more";
  for (int map = 1; map < 100; ++map) {
    EXPECT_LE(bot::IntendedClearRate(map), bot::IntendedClearRate(map - 1));
    EXPECT_GT(bot::IntendedShotsPerClear(map), bot::IntendedShotsPerClear(map - 1));
  }

  const std::string dir = testing::TempDir() + "bot-report-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(bot::WriteReport(dir, {easy, hard, never}, 2, "summary levels=6"));
  std::ifstream csv(dir + "/report.csv");
  std::vector<std::string> rows;
  for (std::string line; std::getline(csv, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].substr(0, rows[1].find(",5.00,5.00,")), "0,2,2,100.0");
  EXPECT_EQ(rows[2].substr(0, rows[2].find(",30.00,")), "50,2,1,50.0,10.00");
  EXPECT_EQ(rows[3].substr(0, rows[3].find(",45.00,")), "99,2,0,0.0,0.00");
  std::ifstream md(dir + "/report.md");
  std::string text((std::istreambuf_iterator<char>(md)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("| 50 | 2 | 1 | 50% |"), std::string::npos) << text;
  EXPECT_NE(text.find("summary levels=6"), std::string::npos);

  // The clear-rate chart: map 0's bar reaches the top, map 50's half way,
  // map 99 has none; each bar sits at its map's place along the axis.
  SDL_Surface* png = IMG_Load((dir + "/map-report.png").c_str());
  ASSERT_NE(png, nullptr) << IMG_GetError();
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(png);
  ASSERT_NE(rgb, nullptr);
  auto blue = [&](double map, double share) {
    // The first panel: plot from x 90 to 1370, y 116 to 436 (60 + 56, 60 + 420 - 44).
    const int x = static_cast<int>(90 + 12.8 * (map + 0.5));
    const int y = static_cast<int>(436 - 320 * share);
    const Uint32 p = static_cast<const Uint32*>(rgb->pixels)[y * rgb->pitch / 4 + x];
    return ((p >> 16) & 0xff) < 90 && (p & 0xff) > 170;
  };
  EXPECT_TRUE(blue(0, 0.9));
  EXPECT_TRUE(blue(50, 0.4));
  EXPECT_FALSE(blue(50, 0.6));
  EXPECT_FALSE(blue(99, 0.1));
  EXPECT_FALSE(blue(25, 0.1)) << "no game on map 25";
  SDL_FreeSurface(rgb);
}

// The player moves on through any popup by the button the popup names, so a
// new kind of popup never leaves a soak run stuck; with none open it takes
// the title's start, and a way on that cannot be pressed yet is waited for.
TEST(BotFlow, MovesOnThroughWhateverPopupIsOnTop) {
  engine::Runtime::Reset();
  engine::Scene& scene = engine::SceneManager::GetActiveScene();
  auto button = [&scene](const char* operation, engine::Vector2 at) -> engine::Button& {
    engine::GameObject& go = scene.CreateObject(operation);
    go.transform().SetPosition({at.x, at.y, 0.f});
    auto& b = go.AddComponent<engine::Button>();
    b.size = {1.f, 1.f};
    b.operation = operation;
    return b;
  };
  button("BtnPlay", {0.f, -3.5f});
  EXPECT_EQ(bot::NextPress(), engine::Vector2(0.f, -3.5f)) << "the title's start";

  engine::GameObject& root = kit::MakePopupRoot(scene, "PopBonus");
  kit::DialogView view = kit::MakeDialog(
      scene, root,
      {.name = "bonus",
       .advance = "BtnCollect",
       .buttons = {{.operation = "BtnDouble", .at = {-1.f, 0.f, 0.f}, .press = [] {}},
                   {.operation = "BtnCollect", .at = {1.f, 0.f, 0.f}, .press = [] {}}}});
  for (engine::Button* b : view.buttons) b->size = {1.f, 1.f};
  root.SetActive(true);
  EXPECT_EQ(bot::NextPress(), engine::Vector2(1.f, 0.f)) << "the popup's own way on, not the start under it";
  view.Find("BtnCollect")->interactable = false;
  EXPECT_FALSE(bot::NextPress()) << "waits for a way on that cannot be pressed yet";
  root.SetActive(false);
  EXPECT_EQ(bot::NextPress(), engine::Vector2(0.f, -3.5f));
  engine::Runtime::Reset();
}
