// What every scene load puts back, whatever the scene before it switched: the
// time scale, the layer-collision switches and the named main camera.
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"

using namespace engine;

namespace {

// Loads scenes whose builders change global state and checks what the next scene finds. The first
// test leaves a zero time scale, two ignored layer pairs and a chosen camera behind. Its checks
// sit inside the second builder, because the defaults must be back before that builder runs and
// not merely after the load. The second test covers which camera counts as main within one scene.
TEST(SceneLoadTest, EveryLoadStartsFromTheDefaults) {
  Camera* seen = nullptr;
  SceneManager::Register("Switches", [](Scene& s) {
    Camera& cam = s.CreateObject("Grey").AddComponent<Camera>();
    Camera::SetMain(&cam);
    Time::timeScale = 0.f;
    Physics2D::IgnoreLayerCollision(2, 2);
    Physics2D::IgnoreLayerCollision(8, 8);
  });
  SceneManager::Register("Next", [&seen](Scene& s) {
    EXPECT_EQ(Time::timeScale, 1.f);
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(2, 2));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(8, 8));
    s.CreateObject("Other").AddComponent<Camera>();
    Camera& named = s.CreateObject("Main Camera").AddComponent<Camera>();
    seen = Camera::main();
    EXPECT_EQ(seen, &named) << "no camera named yet: the scene's own \"Main Camera\"";
  });
  SceneManager::LoadSceneNow("Switches");
  // Confirms that the switches took hold, so that the next load really has something to put back.
  ASSERT_EQ(Time::timeScale, 0.f);
  ASSERT_TRUE(Physics2D::GetIgnoreLayerCollision(8, 8));
  EXPECT_EQ(&Camera::main()->gameObject(), SceneManager::GetActiveScene().Find("Grey"));
  SceneManager::LoadSceneNow("Next");
  // Still null if the second builder, and with it the checks inside, had never run.
  EXPECT_NE(seen, nullptr);
  Runtime::Reset();
}

TEST(SceneLoadTest, TheNamedMainCameraWinsOverTheName) {
  SceneManager::Register("Named", [](Scene& s) {
    s.CreateObject("Main Camera").AddComponent<Camera>();
    Camera::SetMain(&s.CreateObject("Chosen").AddComponent<Camera>());
  });
  Scene& scene = SceneManager::LoadSceneNow("Named");
  GameObject* chosen = scene.Find("Chosen");
  EXPECT_EQ(&Camera::main()->gameObject(), chosen);
  chosen->SetActive(false);
  EXPECT_EQ(&Camera::main()->gameObject(), scene.Find("Main Camera")) << "a hidden named camera is passed over";
  Runtime::Reset();
}

}  // namespace
