// The scene contract: preferences once per process (or on every creation of a
// scene that asks), the text table and the sound manager before the builder,
// and the main camera the builder names.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/prefs.h"
#include "engine/runtime.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"
#include "game_data/support.h"
#include "scenes/scene_setup.h"

namespace {

using engine::Camera;
using engine::PlayerPrefs;
using engine::Scene;
using engine::SceneManager;

// The tests register small scenes by name, load them through SceneManager, and then compare what
// the process holds with what was stored or set up.
class SceneContractTest : public test_support::GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // Written before a scene loads, since the text table is read ahead of the builder; the Kor
    // entry is what the readiness test finds in strKor.
    resources.Write("Data/Translates.xml", "<T><Kor>k0</Kor><Eng>e0</Eng></T>");
  }
  // A scene with only its main camera; `inside` runs in the builder.
  static void Register(const std::string& name, Prefs prefs, std::function<void()> inside = {}) {
    // The builder runs at load time, after Register has returned, so it keeps its own copy of
    // `inside`; an empty one is skipped.
    RegisterScene(
        name,
        [inside](Scene& scene, SceneSetup& setup) {
          if (inside) inside();
          setup.mainCamera = &scene.CreateObject("Camera").AddComponent<Camera>();
        },
        {}, prefs);
  }
  // Changes only the stored preference, not DataManager::miUserLevel, so a difference between the
  // two shows whether a scene load read it.
  static void StoreLevel(int level) {
    PlayerPrefs::SetInt("miUserLevel", level);
    PlayerPrefs::Save();
  }
};

TEST_F(SceneContractTest, PreferencesLoadOncePerProcessOrOnEveryCreationWhenAsked) {
  Register("Plain", Prefs::OncePerProcess);
  Register("Titled", Prefs::EveryCreation);
  StoreLevel(5);
  SceneManager::LoadSceneNow("Plain");
  EXPECT_EQ(DataManager::miUserLevel, 5) << "the first scene of the process loads them";
  StoreLevel(9);
  SceneManager::LoadSceneNow("Plain");
  EXPECT_EQ(DataManager::miUserLevel, 5) << "later scenes keep what the process holds";
  SceneManager::LoadSceneNow("Titled");
  EXPECT_EQ(DataManager::miUserLevel, 9);
  // A second load of the same scene tells "every creation" from "first creation only": without a
  // reload the level would stay 9.
  StoreLevel(11);
  SceneManager::LoadSceneNow("Titled");
  EXPECT_EQ(DataManager::miUserLevel, 11) << "each creation loads them again";
}

TEST_F(SceneContractTest, TheTextTableAndTheSoundManagerAreReadyBeforeTheBuilder) {
  bool texts = false, sound = false;
  // Both flags start false and are set only inside the builder, so a builder that never ran fails
  // the test too. Capturing by reference works because the load happens while these locals are
  // alive.
  Register("Ready", Prefs::OncePerProcess, [&] {
    texts = TransLoader::Instance().strKor.has_value();
    sound = SoundManager::HasInstance() && SoundManager::Instance().audioEffect != nullptr;
  });
  SceneManager::LoadSceneNow("Ready");
  EXPECT_TRUE(texts);
  EXPECT_TRUE(sound) << "the real player, with its channels";
}

TEST_F(SceneContractTest, TheBuilderNamesTheMainCamera) {
  RegisterScene("TwoCameras", [](Scene& scene, SceneSetup& setup) {
    // A decoy, created first and carrying the usual name, so choosing by name or by order would
    // pick the wrong camera.
    scene.CreateObject("Main Camera").AddComponent<Camera>();
    setup.mainCamera = &scene.CreateObject("Chosen").AddComponent<Camera>();
  });
  Scene& scene = SceneManager::LoadSceneNow("TwoCameras");
  ASSERT_NE(Camera::main(), nullptr);
  EXPECT_EQ(&Camera::main()->gameObject(), scene.Find("Chosen")) << "named, not found by its name";
}

using SceneContractDeathTest = SceneContractTest;

TEST_F(SceneContractDeathTest, ASceneWithoutAMainCameraStopsWithAMessage) {
  RegisterScene("Blind", [](Scene& scene, SceneSetup&) { scene.CreateObject("Nothing"); });
  // The load runs in a child process, so its abort does not end the test run; the text is matched
  // as a pattern against the child's stderr.
  EXPECT_DEATH(SceneManager::LoadSceneNow("Blind"), "scene \"Blind\" names no main camera");
}

}  // namespace
