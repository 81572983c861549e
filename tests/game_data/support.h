// Shared by the game-data and scene tests: a throw-away resource root and
// preference folder, and the process-wide state put back to its start values.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/process_state.h"
#include "engine/resources.h"
#include "engine/runtime.h"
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

// Every holder of process-wide state, in the order engine::ProcessState
// resets them: what the fixtures put back by hand before the one call, and
// the holders found since. A holder missing here or in the registry fails
// the registry's tests.
inline const std::vector<std::string> kProcessStateHolders = {
    "DemoPlayer", "Editor",                                                // sessions
    "ADManager", "EventManager", "SceneLoader", "UAndroid",                // services
    "DataManager", "PatternLoader", "TransLoader",                         // stores
    "AdClient", "Device", "GamesServices", "RemoteConfigClient",           // client slots
};

// The class-wide progress state as a fresh process has it (the rest of the
// process as it is: a test's "later start" of the progress alone).
inline void ResetDataManager() { DataManager::ResetToStart(); }

// A resource root and a preference store of its own, a Korean desktop, the
// fake games client signed out, and nothing of it left behind: every holder
// of process-wide state is put back (engine::ProcessState) before the case
// and after it.
class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Debug::SetEcho(false);
    savedRoots_ = engine::Resources::roots();
    engine::Resources::SetRoots({resources.str()});
    ASSERT_TRUE(engine::PlayerPrefs::Open((profile.path() / "prefs").string()));
    engine::Application::OverrideLanguage(engine::SystemLanguage::Korean);
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    engine::ProcessState::ResetAll();
    auto fake = std::make_unique<FakeGamesServices>();
    games = fake.get();
    GamesServices::SetCurrent(std::move(fake));
    auto device = std::make_unique<FakeDevice>();
    toasts = &device->toasts;
    Device::SetCurrent(std::move(device));
  }
  void TearDown() override {
    engine::Runtime::Reset();
    engine::PlayerPrefs::Close();
    engine::Resources::SetRoots(savedRoots_);
    engine::Application::ClearLanguageOverride();
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
    engine::ProcessState::ResetAll();  // the clients with the rest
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
