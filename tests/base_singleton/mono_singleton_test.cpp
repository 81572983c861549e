// The process-wide service base: one live instance per class, found or made
// on demand, surviving scene loads, with later copies destroying themselves.
#include <gtest/gtest.h>

#include "base/mono_singleton.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

class Jukebox : public MonoSingleton<Jukebox> {
 public:
  static Jukebox& Create(Scene& scene) { return CreateOnNewObject(scene); }
  int track = 0;
  int wakes = 0;

 protected:
  void OnSingletonAwake() override { ++wakes; }
};

class Radio : public MonoSingleton<Radio> {
 public:
  static Radio& Create(Scene& scene) { return CreateOnNewObject(scene); }
};

// A factory that forgets the naming rule.
class Misnamed : public MonoSingleton<Misnamed> {
 public:
  static Misnamed& Create(Scene& scene) { return scene.CreateObject("Service").AddComponent<Misnamed>(); }
};

class MonoSingletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneManager::Register("First", [](Scene& s) { s.CreateObject("Jukebox").AddComponent<Jukebox>().track = 1; });
    SceneManager::Register("Later", [](Scene& s) { s.CreateObject("Jukebox copy").AddComponent<Jukebox>().track = 99; });
    SceneManager::Register("Plain", [](Scene& s) { s.CreateObject("nothing"); });
  }
  void TearDown() override { Runtime::Reset(); }
};

TEST_F(MonoSingletonTest, ACopyInALaterSceneDestroysItselfAndTheFirstKeepsItsState) {
  SceneManager::LoadSceneNow("First");
  Jukebox& first = Jukebox::Instance();
  first.track = 7;
  SceneManager::LoadScene("Later");
  Runtime::Get().Tick(1.f / 60);  // the load happens at the end of the frame
  Runtime::Get().Tick(1.f / 60);  // and the copy's destruction at the end of the next
  EXPECT_EQ(&Jukebox::Instance(), &first);
  EXPECT_EQ(Jukebox::Instance().track, 7);
  EXPECT_EQ(Jukebox::Instance().wakes, 1);
  EXPECT_EQ(SceneManager::GetActiveScene().FindIncludingInactive("Jukebox copy"), nullptr);
  EXPECT_EQ(&first.gameObject().scene(), &Runtime::Get().persistentScene());
}

TEST_F(MonoSingletonTest, InstanceMakesAnObjectNamedAfterTheClassWhenNoneExists) {
  SceneManager::LoadSceneNow("Plain");
  Radio& radio = Radio::Instance();
  EXPECT_EQ(radio.gameObject().name, "Radio");
  EXPECT_EQ(&Radio::Instance(), &radio);
  // A destroyed instance counts as none: the next call makes a new one.
  Destroy(radio.gameObject());
  Runtime::Get().Tick(1.f / 60);
  Radio& again = Radio::Instance();
  EXPECT_NE(&again, nullptr);
  EXPECT_EQ(again.gameObject().name, "Radio");
}

TEST_F(MonoSingletonTest, InstanceAskedBeforeTheSceneObjectWokeKeepsThatObject) {
  // A behaviour earlier in a scene may ask for the service before the
  // service's own object has woken: that object is the instance, not a copy.
  SceneManager::Register("Early", [](Scene& s) {
    s.CreateObject("asker");
    s.CreateObject("Jukebox").AddComponent<Jukebox>().track = 3;
    Jukebox& found = Jukebox::Instance();  // found in the scene while it is still building
    found.track = 4;
  });
  SceneManager::LoadSceneNow("Early");
  Runtime::Get().Tick(1.f / 60);
  EXPECT_EQ(Jukebox::Instance().track, 4);
  EXPECT_EQ(Jukebox::Instance().wakes, 1);
  EXPECT_NE(Runtime::Get().persistentScene().FindIncludingInactive("Jukebox"), nullptr);
}

TEST_F(MonoSingletonTest, AnInstanceThatMayDieWithItsSceneIsNotKept) {
  SceneManager::Register("Local", [](Scene& s) {
    Jukebox& j = s.CreateObject("Jukebox").AddComponent<Jukebox>();
    j.isDontDestroy = false;
    j.track = 5;
  });
  SceneManager::LoadSceneNow("Local");
  EXPECT_EQ(Jukebox::Instance().track, 5);
  SceneManager::LoadSceneNow("Plain");
  EXPECT_EQ(Jukebox::Instance().track, 0) << "a new one replaces the one that went with its scene";
}

using MonoSingletonDeathTest = MonoSingletonTest;

TEST_F(MonoSingletonDeathTest, AFactoryThatBreaksTheNamingRuleStopsWithAMessage) {
  SceneManager::LoadSceneNow("Plain");
  EXPECT_DEATH(Misnamed::Instance(), "Misnamed::Create made an object named \"Service\", not after its class");
}

}  // namespace
