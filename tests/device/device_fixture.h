// The fixture of the service tests: a fresh runtime with the scripted clients
// installed, frames ticked by hand, and nothing left behind (every holder of
// process-wide state put back, engine::ProcessState, before and after).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/event_manager.h"
#include "engine/application.h"
#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/process_state.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "game_data/support.h"
#include "platform/ad_client.h"
#include "platform/device.h"

namespace device_test {

class ServicesTest : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.f / 60.f;

  void SetUp() override {
    engine::Debug::SetEcho(false);
    // Headless: nothing of a test opens a folder, a browser or a timer of the machine.
    engine::Application::SetHeadless(true);
    engine::Application::ClearQuit();
    engine::Application::OverrideLanguage(engine::SystemLanguage::Korean);
    if (!engine::Renderer::initialized()) {
      engine::Renderer::Options options;
      options.headless = true;
      ASSERT_TRUE(engine::Renderer::Init(options));
    }
    engine::ProcessState::ResetAll();
    auto fake = std::make_unique<FakeAdClient>();
    ads = fake.get();
    AdClient::SetCurrent(std::move(fake));
    auto fakeDevice = std::make_unique<FakeDevice>();
    device = fakeDevice.get();
    Device::SetCurrent(std::move(fakeDevice));
    engine::GameObject& camera = engine::SceneManager::GetActiveScene().CreateObject("Main Camera");
    engine::Camera::SetMain(&camera.AddComponent<engine::Camera>());
  }
  void TearDown() override {
    engine::Runtime::Reset();
    engine::Input::Reset();
    engine::ProcessState::ResetAll();  // the clients with the rest
    engine::Application::ClearQuit();
    engine::Application::ClearLanguageOverride();
    engine::Debug::SetEcho(true);
  }

  // One frame as the app runs it: the pointer events, the buttons, the tick.
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      engine::Input::BeginFrame();
      for (auto& e : pending_) engine::Input::FeedWorldPointer(e.first, e.second);
      pending_.clear();
      engine::Input::DispatchButtons();
      engine::Runtime::Get().Tick(kFrame);
    }
  }
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }
  void Tap(engine::Vector2 world) {
    pending_.emplace_back(engine::PointerPhase::Down, world);
    Frames(1);
    pending_.emplace_back(engine::PointerPhase::Up, world);
    Frames(1);
  }

  FakeAdClient* ads = nullptr;
  FakeDevice* device = nullptr;

 private:
  std::vector<std::pair<engine::PointerPhase, engine::Vector2>> pending_;
};

using test_support::Texts;

// Counts the publications of a parameterless topic while it lives.
class TopicCounter {
 public:
  explicit TopicCounter(EventType topic) : topic_(topic) {
    EventManager::Subscribe(topic_, EventManager::Listener::Of(this, &TopicCounter::Hit));
  }
  ~TopicCounter() { EventManager::Unsubscribe(topic_, EventManager::Listener::Of(this, &TopicCounter::Hit)); }
  TopicCounter(const TopicCounter&) = delete;
  TopicCounter& operator=(const TopicCounter&) = delete;
  int count = 0;

 private:
  void Hit() { ++count; }
  EventType topic_;
};

}  // namespace device_test
