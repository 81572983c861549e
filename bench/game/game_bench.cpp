// Costs of the level in play on a full board (83 bubbles, rows 0 to 10),
// and of reefpop-bot's choice of aim on it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/application.h"
#include "engine/focus.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/aim/liner.h"
#include "game/bubble/tile.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"
#include "platform/clients.h"
#include "scenes/scenes.h"
#include "tools/bot/bot.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A full board of mixed colours with small same-coloured patches.
std::string FullBoard() {
  std::string codes;
  const int colours[] = {12, 14, 15, 16, 10, 11};
  for (int row = 0; row < 11; ++row)
    for (int col = 0; col < 8; ++col) {
      int code = (row % 2 == 1 && col == 7) ? 0 : colours[(row / 2 + col / 2 * 5) % 6];
      if (row == 9 && col == 3) code += 10;  // one trapped crab
      codes += (codes.empty() ? "" : ",") + std::to_string(code);
    }
  return codes;
}

// A game scene on the full board, waiting for the shot.
class Level {
 public:
  Level() {
    Debug::SetEcho(false);
    Application::SetHeadless(true);
    if (!Renderer::initialized()) {
      Renderer::Options o;
      o.headless = true;
      Renderer::Init(o);
    }
    root_ = fs::temp_directory_path() / "reefpop-bench";
    fs::remove_all(root_);
    fs::create_directories(root_ / "res/Data/Map");
    fs::create_directories(root_ / "profile");
    std::ofstream(root_ / "res/Data/Map/map_0.xml") << "<map>" << FullBoard() << "</map>";
    Resources::SetRoots({(root_ / "res").string(), REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES});
    PlayerPrefs::Open((root_ / "profile").string());
    Random::InitState(5);
    InstallDesktopClients();
    RegisterScenes();
    DataManager::Instance().LoadPref();
    DataManager::miCurrentMap = 0;
    DataManager::mbTutorial = true;
    SceneManager::LoadSceneNow("Game");
    for (int i = 0; i < 600 && !(game() && game()->state == enumState::TARGETING); ++i) Runtime::Get().Tick(1.f / 60);
  }
  ~Level() {
    Runtime::Reset();
    PlayerPrefs::Close();
    fs::remove_all(root_);
  }
  Game* game() const { return Game::instance.get(); }

 private:
  fs::path root_;
};

// One frame with exactly one physics step: behaviours, calls, routines,
// tweens and the Box2D step over the whole board.
void BM_FrameFullBoard(benchmark::State& state) {
  Level level;
  state.counters["bubbles"] = static_cast<double>(level.game()->listBubbles.size());
  for (auto _ : state) Runtime::Get().Tick(Time::fixedDeltaTime);
}
BENCHMARK(BM_FrameFullBoard);

// The three searches after a placement (shake group, same colour, floating).
void BM_ClusterSearches(benchmark::State& state) {
  Level level;
  Game& game = *level.game();
  // A bubble low on the board with a small group, as a fresh snap would be.
  GameObject* placed = nullptr;
  for (auto& ref : game.listBubbles)
    if (Tile* t = game.TileOf(ref); t && t->row == 10 && t->col == 4) placed = &t->gameObject();
  const auto board = game.listBubbles;
  for (auto _ : state) {
    game.listBubbles = board;
    game.FindShakeCluster(*placed);
    game.FindSameCluster(*placed);
    game.FindFloatClusters();
    benchmark::DoNotOptimize(game.floatList.size());
  }
  state.counters["same"] = static_cast<double>(game.sameList.size());
}
BENCHMARK(BM_ClusterSearches);

// Drawing the preview for one aiming move: circle cast, ray, two segments.
void BM_AimPreview(benchmark::State& state) {
  Level level;
  Liner* liner = level.game()->scriptLiner;
  liner->transform().SetUp({0.35f, 1.f});
  for (auto _ : state) liner->DrawDirections();
}
BENCHMARK(BM_AimPreview);

// The focus ring's share of a frame on the full board: during play with the
// pointer used last (0), during play with the keys (1), and with the pause
// popup up and the keys (2, its seven buttons in the ring).
void BM_FocusRing(benchmark::State& state) {
  Level level;
  if (state.range(0) >= 1) {
    Input::BeginFrame();
    Input::FeedKey(KeyCode::Shift, true);  // the keys are the last device
  }
  if (state.range(0) == 2) level.game()->ShowPause();
  for (auto _ : state) {
    Input::BeginFrame();
    Input::DispatchButtons();
  }
  state.counters["ring"] = static_cast<double>(Focus::Ring().size());
}
BENCHMARK(BM_FocusRing)->Arg(0)->Arg(1)->Arg(2);

// reefpop-bot's choice of aim for one turn: every direction of the aim range
// traced by the preview, each landing cell weighed by the cluster searches.
void BM_BotChooseAim(benchmark::State& state) {
  Level level;
  bot::Aim aim;
  for (auto _ : state) {
    aim = bot::ChooseAim(*level.game());
    benchmark::DoNotOptimize(aim.outcome.score);
  }
  state.counters["bubbles"] = static_cast<double>(level.game()->listBubbles.size());
  state.counters["row"] = aim.landing.row;
  state.counters["col"] = aim.landing.col;
}
BENCHMARK(BM_BotChooseAim)->Unit(benchmark::kMillisecond);

}  // namespace
