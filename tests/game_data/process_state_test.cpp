// The one reset of the process-wide state: every holder of the game's layers
// is registered, in its order, and one call puts each back.
#include "engine/process_state.h"

#include <gtest/gtest.h>

#include "base/event_manager.h"
#include "base/scene_loader.h"
#include "base/u_android.h"
#include "game/auto/demo_player.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/editor/editor.h"
#include "game/progress/data_manager.h"
#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/games_services.h"
#include "platform/remote_config_client.h"
#include "support.h"

namespace {

using engine::ProcessState;

class ProcessStateTest : public test_support::GameDataTest {
 public:
  void Hit() { ++hits; }
  int hits = 0;
};

// The holders every fixture relied on, and those found since, each under its
// name; sessions first, the client slots last.
TEST_F(ProcessStateTest, EveryHolderIsRegisteredInItsOrder) {
  EXPECT_EQ(ProcessState::Names(), test_support::kProcessStateHolders);
}

TEST_F(ProcessStateTest, OneCallPutsBackTheHoldersOfEveryLayer) {
  // platform: the fixture's clients, and two more.
  AdClient::SetCurrent(std::make_unique<FakeAdClient>());
  RemoteConfigClient::SetCurrent(std::make_unique<FakeRemoteConfigClient>());
  // base: a bus listener, a test's version name and scene loading.
  EventManager::Subscribe(EventType::ShowAd, EventManager::Listener::Of(this, &ProcessStateTest::Hit));
  UAndroid::versionNameOverride = "9.9.9";
  SceneLoader::startLoad = [](const std::string&) { return std::shared_ptr<engine::AsyncOperation>(); };
  // game: progress, the text table, the editor's session.
  DataManager::miUserLevel = 41;
  DataManager::miPracticeMap = 3;
  DataManager::Instance().listMap = std::vector<int>{2, 1, 0};
  TransLoader::Instance().fileName = "Translates";
  TransLoader::Instance().strKor = std::vector<std::string>{"가"};
  Editor::Current().index = 7;

  ProcessState::ResetAll();

  EXPECT_FALSE(GamesServices::Installed());
  EXPECT_FALSE(Device::Installed());
  EXPECT_FALSE(AdClient::Installed());
  EXPECT_FALSE(RemoteConfigClient::Installed());
  engine::LogCapture log;
  EventManager::Publish(EventType::ShowAd);
  EXPECT_EQ(hits, 0) << "the listener went with the bus's tables";
  EXPECT_EQ(test_support::Texts(log), std::vector<std::string>{"events.Count : 0"});
  EXPECT_EQ(UAndroid::versionNameOverride, "");
  auto* load = SceneLoader::startLoad.target<std::shared_ptr<engine::AsyncOperation> (*)(const std::string&)>();
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(*load, &engine::SceneManager::LoadSceneAsync);
  EXPECT_EQ(DataManager::miUserLevel, 0);
  EXPECT_EQ(DataManager::miPracticeMap, -1);
  EXPECT_FALSE(DataManager::Instance().listMap);
  EXPECT_EQ(TransLoader::Instance().fileName, "");
  EXPECT_FALSE(TransLoader::Instance().strKor);
  EXPECT_EQ(Editor::Current().index, 0);
  EXPECT_EQ(&DataManager::Instance(), CloudDataHost::Current()) << "the progress holder stays the cloud's";
}

// One name, one holder: a second entry under a taken name is a slip.
TEST(ProcessStateDeathTest, ASecondEntryUnderATakenNameStops) {
  EXPECT_DEATH(ProcessState::Entry("DataManager", ProcessState::Rank::Store, [] {}),
               "ProcessState entry \"DataManager\" registered twice");
}

}  // namespace
