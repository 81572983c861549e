// The fixture of the service tests: a fresh runtime with the scripted clients
// installed, frames ticked by hand, and nothing left behind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ad_manager.h"
#include "base/event_manager.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/ad_client.h"

namespace services_test {

// Gives each test a scripted ad client and reset managers, and lets it advance time by whole
// frames with Frames(). State is reset both before and after, so a test does not depend on what
// ran earlier.
class ServicesTest : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.f / 60.f;

  void SetUp() override {
    engine::Debug::SetEcho(false);
    engine::Application::ClearQuit();
    EventManager::ResetToStart();
    ADManager::ResetToStart();
    auto fake = std::make_unique<FakeAdClient>();
    // Taken before the move: AdClient then owns the fake, and this pointer is valid until TearDown
    // sets the client to null.
    ads = fake.get();
    AdClient::SetCurrent(std::move(fake));
  }
  void TearDown() override {
    // The runtime goes first, while the ad client and managers its objects may use still exist.
    engine::Runtime::Reset();
    AdClient::SetCurrent(nullptr);
    ADManager::ResetToStart();
    EventManager::ResetToStart();
    engine::Application::ClearQuit();
    engine::Debug::SetEcho(true);
  }

  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine::Runtime::Get().Tick(kFrame);
  }

  FakeAdClient* ads = nullptr;
};

inline std::vector<std::string> Texts(const engine::LogCapture& log) {
  std::vector<std::string> out;
  for (const auto& l : log.Lines()) out.push_back(l.text);
  return out;
}

// Keeps only lines of exactly this level, in log order; more severe ones are not included.
inline std::vector<std::string> Texts(const engine::LogCapture& log, engine::LogLevel level) {
  std::vector<std::string> out;
  for (const auto& l : log.Lines())
    if (l.level == level) out.push_back(l.text);
  return out;
}

}  // namespace services_test
