// A headless game for scene tests: the real game scene on a throw-away
// profile, stepped frame by frame like the app's loop, with pointer input in
// world units, the log and the sounds captured.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/process_state.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/bubble/tile.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"
#include "game_data/support.h"
#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/games_services.h"
#include "platform/remote_config_client.h"
#include "scenes/scenes.h"

// Points SDL at its off-screen video driver while it lives, for tests that
// draw real frames (a headless run draws nothing), and puts back the driver
// that was asked for before.
class OffscreenVideo {
 public:
  OffscreenVideo() {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    if (old) saved_ = old;
    had_ = old != nullptr;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  ~OffscreenVideo() {
    if (had_) {
      setenv("SDL_VIDEODRIVER", saved_.c_str(), 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
  }
  OffscreenVideo(const OffscreenVideo&) = delete;
  OffscreenVideo& operator=(const OffscreenVideo&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

class GameFixture : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.f / 60.f;

  void SetUp() override {
    namespace fs = std::filesystem;
    engine::Debug::SetEcho(false);
    engine::Application::SetHeadless(true);
    if (!engine::Renderer::initialized()) {
      engine::Renderer::Options options;
      options.headless = true;
      ASSERT_TRUE(engine::Renderer::Init(options));
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps apart runs of the same test from other build trees.
    root_ = fs::temp_directory_path() / ("reefpop-flow-" + std::string(info->test_suite_name()) + "-" + info->name() +
                                         "-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "profile");
    fs::create_directories(root_ / "res/Data/Map");
    engine::Resources::SetRoots({(root_ / "res").string(), REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES});
    ASSERT_TRUE(engine::PlayerPrefs::Open((root_ / "profile").string()));
    StartProcess();
    engine::Audio::SetTrace([this](const std::string& event, const std::string& clip) {
      if (event != "stop") sounds_.push_back(clip);
    });
    engine::Application::OverrideLanguage(engine::SystemLanguage::English);
    engine::Random::InitState(1234);
    RegisterScenes();
  }

  void TearDown() override {
    engine::Runtime::Reset();
    engine::Input::Reset();
    engine::Audio::SetTrace({});
    engine::PlayerPrefs::Close();
    engine::Application::ClearLanguageOverride();
    engine::ProcessState::ResetAll();
    std::filesystem::remove_all(root_);
  }

  // The process-wide state a fresh process starts with, and the fake clients
  // its start-up installs.
  void StartProcess() {
    engine::ProcessState::ResetAll();
    auto fake = std::make_unique<FakeGamesServices>();
    services_ = fake.get();
    GamesServices::SetCurrent(std::move(fake));
    Device::SetCurrent(std::make_unique<FakeDevice>());
    AdClient::SetCurrent(std::make_unique<FakeAdClient>());
    RemoteConfigClient::SetCurrent(std::make_unique<FakeRemoteConfigClient>());
  }

  // A pattern of our own for map `index`, shadowing the shipped one.
  void WriteMap(int index, const std::string& codes) {
    std::ofstream(root_ / "res/Data/Map" / ("map_" + std::to_string(index) + ".xml")) << "<map>" << codes << "</map>";
  }

  // Loads the preferences (as the title screen would) and starts the game scene.
  void StartGame(int map = 0, bool tutorialSeen = true) {
    DataManager::Instance().LoadPref();
    DataManager::miCurrentMap = map;
    if (tutorialSeen) DataManager::mbTutorial = true;
    engine::SceneManager::LoadSceneNow("Game");
  }

  // Ends this "process" and starts a new one on the same profile.
  void Restart() {
    engine::Runtime::Reset();
    engine::Input::Reset();
    engine::PlayerPrefs::Close();
    StartProcess();
    sounds_.clear();
    ASSERT_TRUE(engine::PlayerPrefs::Open((root_ / "profile").string()));
  }

  // One frame as the app runs it.
  void Frame() {
    engine::Input::BeginFrame();
    for (auto& e : pending_) engine::Input::FeedWorldPointer(e.first, e.second);
    pending_.clear();
    engine::Input::DispatchButtons();
    engine::Runtime::Get().Tick(kFrame);
  }
  void Run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) Frame();
  }
  // Steps until `done` holds (true) or `limit` seconds of frames pass (false).
  bool RunUntil(const std::function<bool()>& done, float limit = 30.f) {
    for (int i = 0, n = static_cast<int>(limit / kFrame); i < n; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  bool RunUntilTargeting(float limit = 30.f) {
    return RunUntil([this] { return game() && game()->state == enumState::TARGETING && game()->Targetable(); }, limit);
  }

  // Pointer events for the next frame, in world units.
  void Pointer(engine::PointerPhase phase, engine::Vector2 world) { pending_.emplace_back(phase, world); }
  void Tap(engine::Vector2 world) {
    Pointer(engine::PointerPhase::Down, world);
    Frame();
    Pointer(engine::PointerPhase::Up, world);
    Frame();
  }
  // Drags from `from` to `to` in a few moves and releases there: a shot.
  void Drag(engine::Vector2 from, engine::Vector2 to, int moves = 4) {
    Pointer(engine::PointerPhase::Down, from);
    Frame();
    for (int i = 1; i <= moves; ++i) {
      float t = static_cast<float>(i) / static_cast<float>(moves);
      Pointer(engine::PointerPhase::Move, from + (to - from) * t);
      Frame();
    }
    Pointer(engine::PointerPhase::Up, to);
    Frame();
  }

  Game* game() const { return Game::instance.get(); }
  std::vector<Tile*> Board() const {
    std::vector<Tile*> out;
    if (Game* g = game())
      for (auto& ref : g->listBubbles)
        if (Tile* t = g->TileOf(ref)) out.push_back(t);
    return out;
  }
  int Played(const std::string& clip) const {
    int n = 0;
    for (auto& s : sounds_) n += (s == clip);
    return n;
  }

  std::filesystem::path root_;
  FakeGamesServices* services_ = nullptr;
  std::vector<std::string> sounds_;
  std::vector<std::pair<engine::PointerPhase, engine::Vector2>> pending_;
  engine::LogCapture log_;
};
