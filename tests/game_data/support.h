// Shared by the game-data and scene tests: a throw-away resource root and
// preference folder, and the process-wide state put back to its start values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/auto/demo_player.h"
#include "base/ad_manager.h"
#include "base/event_manager.h"
#include "base/u_android.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "platform/device.h"
#include "platform/games_services.h"

namespace test_support {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("reefpop_game_data_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  void Write(const std::string& relative, const std::string& content) const {
    auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

// The class-wide progress state as a fresh process has it.
inline void ResetDataManager() { DataManager::ResetToStart(); }

// Every process-wide object of the game as a fresh process has it: the
// progress, the text table, the pattern loader, the event bus, the advertising mailbox and the dialog actions.
inline void ResetProcessState() {
  EventManager::ResetToStart();
  ADManager::ResetToStart();
  UAndroid::ResetToStart();
  DataManager::ResetToStart();
  TransLoader::ResetToStart();
  PatternLoader::ResetToStart();
  DemoPlayer::Stop();
}

// A resource root and a preference store of its own, a Korean desktop, the
// fake games client signed out, and nothing of it left behind.
class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::SetEcho(false);
    savedRoots_ = engine::Resources::roots();
    engine::Resources::SetRoots({resources.str()});
    ASSERT_TRUE(engine::PlayerPrefs::Open((profile.path() / "prefs").string()));
    engine::Application::OverrideLanguage(engine::SystemLanguage::Korean);
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    auto fake = std::make_unique<FakeGamesServices>();
    games = fake.get();
    GamesServices::SetCurrent(std::move(fake));
    auto device = std::make_unique<FakeDevice>();
    toasts = &device->toasts;
    Device::SetCurrent(std::move(device));
    ResetProcessState();
  }
  void TearDown() override {
    engine::Runtime::Reset();
    GamesServices::SetCurrent(nullptr);
    Device::SetCurrent(nullptr);
    engine::PlayerPrefs::Close();
    engine::Resources::SetRoots(savedRoots_);
    engine::Application::ClearLanguageOverride();
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    ResetProcessState();
    engine::Debug::SetEcho(true);
  }

  // Closes and reopens the store, as the next start of the game would.
  void ReopenPrefs() {
    engine::PlayerPrefs::Close();
    ASSERT_TRUE(engine::PlayerPrefs::Open((profile.path() / "prefs").string()));
  }

  TempDir resources;
  TempDir profile;
  FakeGamesServices* games = nullptr;
  std::vector<std::string>* toasts = nullptr;  // what the fake device showed

 private:
  std::vector<std::string> savedRoots_;
};

inline std::vector<std::string> Texts(const engine::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.Lines()) out.push_back(l.text);
  return out;
}

inline std::vector<std::string> Texts(const engine::LogCapture& log, engine::LogLevel level) {
  std::vector<std::string> out;
  for (const auto& l : log.Lines())
    if (l.level == level) out.push_back(l.text);
  return out;
}

}  // namespace test_support
