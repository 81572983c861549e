// The device services in a drawn level (SDL's off-screen video driver, the
// software renderer, 540x960):
//  - BM_LevelFrame/0..2: one frame, updated and drawn, with nothing, a toast
//    or a dialog on screen; the difference is what the toast or dialog costs.
//    The level waits for its first shot (nothing else moves).
//  - BM_LongestFrame/0..2: six seconds of frames paced at 60 a second while
//    the remote configuration is fetched from nowhere (no client), from a
//    local server that answers at once, and from one that answers after 5 s;
//    the counters give the longest frame and the 99th percentile.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/remote_info.h"
#include "base/u_android.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game/progress/data_manager.h"
#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/device_overlay.h"
#include "platform/games_services.h"
#include "platform/remote_config_client.h"
#include "scenes/scenes.h"
#include "tests/device/http_server.h"

namespace fs = std::filesystem;
using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

constexpr float kFrame = 1.f / 60.f;

// Level 1 of the shipped maps in an off-screen window, with the desktop
// device and the given remote-configuration client.
class Level {
 public:
  Level(std::unique_ptr<RemoteConfigClient> remote, bool bridge) {
    Debug::SetEcho(false);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    Application::SetHeadless(false);
    if (!Renderer::initialized()) {
      Renderer::Options o;
      ok_ = Renderer::Init(o);
    }
    root_ = fs::temp_directory_path() / ("reefpop-device-bench-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Resources::SetRoots({REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES});
    PlayerPrefs::Open(root_.string());
    Application::SetPersistentDataPath(root_.string());
    Random::InitState(5);
    GamesServices::SetCurrent(std::make_unique<NoGamesServices>());
    Device::SetCurrent(std::make_unique<DesktopDevice>());
    AdClient::SetCurrent(std::make_unique<NoAdClient>());
    RemoteConfigClient::SetCurrent(std::move(remote));
    RegisterScenes();
    DataManager::Instance().LoadPref();
    DataManager::miCurrentMap = 0;
    DataManager::mbTutorial = true;
    SceneManager::LoadSceneNow("Game");
    if (bridge) UAndroid::Instance();
    for (int i = 0; i < 240; ++i) Frame();  // the board is built and the first pictures drawn
  }
  ~Level() {
    Runtime::Reset();
    RemoteConfigClient::SetCurrent(nullptr);
    PlayerPrefs::Close();
    fs::remove_all(root_);
  }
  bool ok() const { return ok_; }
  void Frame() {
    Input::BeginFrame();
    Input::DispatchButtons();
    Runtime::Get().Tick(kFrame, [] { Renderer::DrawFrame(); });
  }

 private:
  fs::path root_;
  bool ok_ = true;
};

void BM_LevelFrame(benchmark::State& state) {
  Level level(std::make_unique<NoRemoteConfigClient>(), true);
  if (!level.ok()) {
    state.SkipWithError("no off-screen video driver");
    return;
  }
  const int what = static_cast<int>(state.range(0));
  UAndroid& bridge = UAndroid::Instance();
  if (what == 2)
    bridge.ShowDialog("알림", "새로운 버전이 출시되었습니다. 지금 업데이트 하시겠습니까?", "업데이트", "나중에", {},
                      {});
  for (int i = 0; i < 30; ++i) level.Frame();
  for (auto _ : state) {
    // A toast on screen the whole time, fading in and out as it does.
    if (what == 1 && !DeviceOverlay::Get().toastText()) bridge.ShowToastShort("공유할 내용을 클립보드에 복사했습니다.");
    level.Frame();
  }
  state.SetLabel(what == 0 ? "nothing" : what == 1 ? "a toast" : "a dialog");
}
// 300 frames (5 s of the level waiting for the first shot) from a fresh level each.
BENCHMARK(BM_LevelFrame)->Arg(0)->Arg(1)->Arg(2)->Iterations(300)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_LongestFrame(benchmark::State& state) {
  const int what = static_cast<int>(state.range(0));
  device_test::TestHttpServer server;
  server.Set("/now", {200, R"({"FREQ": 3, "VER": 100})"});
  server.Set("/slow", {200, R"({"FREQ": 3, "VER": 100})", 5.0});
  std::unique_ptr<RemoteConfigClient> remote;
  if (what == 0) {
    remote = std::make_unique<NoRemoteConfigClient>();
  } else {
    CurlRemoteConfigClient::Options o;
    o.url = server.Url(what == 1 ? "/now" : "/slow");
    o.cacheFile = (fs::temp_directory_path() / ("reefpop-device-bench-cache-" + std::to_string(getpid()))).string();
    o.timeoutMs = 8000;  // the slow answer arrives and is read
    remote = std::make_unique<CurlRemoteConfigClient>(o);
  }
  // Without the bridge: the answer's promotion card (its first drawing)
  // would be measured, not the fetch.
  Level level(std::move(remote), false);
  if (!level.ok()) {
    state.SkipWithError("no off-screen video driver");
    return;
  }
  std::vector<double> frames;
  for (auto _ : state) {
    RemoteInfo::Instance();  // starts the fetch
    const auto end = Clock::now() + std::chrono::seconds(6);
    auto next = Clock::now();
    while (Clock::now() < end) {
      const auto start = Clock::now();
      level.Frame();
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  }
  const size_t at = static_cast<size_t>(std::max_element(frames.begin(), frames.end()) - frames.begin());
  state.counters["longest_at_s"] = static_cast<double>(at) / 60.0;
  std::sort(frames.begin(), frames.end());
  state.counters["frames"] = static_cast<double>(frames.size());
  state.counters["longest_ms"] = frames.back();
  state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
  state.counters["answered"] = RemoteInfo::Instance().Get<int32_t>(remote::Key::Frequency) == 3 ? 1 : 0;
  state.SetLabel(what == 0   ? "no remote configuration"
                 : what == 1 ? "a server that answers at once"
                             : "a server that answers after 5 s");
}
BENCHMARK(BM_LongestFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
