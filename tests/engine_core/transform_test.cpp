// The transform hierarchy: world/local conversion and re-parenting.
#include <gtest/gtest.h>

#include "engine/object.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

// Checks position arithmetic, change counting and cycle refusal of parented transforms, on objects
// made in the active scene of the global Runtime. Each test builds a small hierarchy, changes one
// end of it and reads the other end back in world space. TearDown resets the Runtime, so the
// objects of one test do not reach the next.
class TransformTest : public ::testing::Test {
 protected:
  void TearDown() override { Runtime::Reset(); }
  Scene& scene() { return Runtime::Get().activeScene(); }
};

TEST_F(TransformTest, ChildrenFollowParentMovesAndKeepWorldPositionOnReparent) {
  GameObject& roof = scene().CreateObject("roof");
  roof.transform().SetPosition({0.f, 4.98f, 0.f});
  GameObject& bubble = scene().CreateObject("bubble");
  bubble.transform().SetPosition({-2.59f, 4.38f, 0.f});
  bubble.transform().SetParent(&roof.transform(), true);
  EXPECT_NEAR(bubble.transform().position().x, -2.59f, 1e-6f);
  EXPECT_NEAR(bubble.transform().position().y, 4.38f, 1e-6f);
  // The child's offset from the parent is (-2.59, -0.6), so lowering the parent to 4.34 must put
  // the child at 3.74.
  roof.transform().SetPosition({0.f, 4.98f - 0.64f, 0.f});
  EXPECT_NEAR(bubble.transform().position().y, 4.38f - 0.64f, 1e-5f);
  bubble.transform().SetParent(nullptr, true);
  EXPECT_NEAR(bubble.transform().position().y, 4.38f - 0.64f, 1e-5f);
}

TEST_F(TransformTest, RotatedScaledParentConvertsBothWays) {
  GameObject& pivot = scene().CreateObject("pivot");
  pivot.transform().SetPosition({0.f, -3.8f, 0.f});
  pivot.transform().SetUp({1.f, 1.f});  // 45 degrees to the right
  GameObject& cur = pivot.CreateChild("cur");
  cur.transform().SetLocalPosition({0.f, 0.4f, 0.f});
  // Up along (1, 1) turns the local offset (0, 0.4) into 0.283 on both axes: the child lands near
  // (0.283, -3.517).
  Vector3 w = cur.transform().position();
  EXPECT_NEAR(w.x, 0.4f * 0.70710678f, 1e-5f);
  EXPECT_NEAR(w.y, -3.8f + 0.4f * 0.70710678f, 1e-5f);
  Vector2 up = pivot.transform().up();
  EXPECT_NEAR(up.x, 0.70710678f, 1e-5f);
  EXPECT_NEAR(up.y, 0.70710678f, 1e-5f);
  pivot.transform().SetLocalScale({2.f, 2.f, 1.f});
  // The child is read after the scaling, when its world distance has doubled to 0.8; the inverse
  // must undo both turn and scale to get 0.4 back.
  Vector3 p = pivot.transform().InverseTransformPoint(cur.transform().position());
  EXPECT_NEAR(p.x, 0.f, 1e-5f);
  EXPECT_NEAR(p.y, 0.4f, 1e-5f);
}

TEST_F(TransformTest, VersionGrowsWithAnyAncestorChangeAndCyclesAreRefused) {
  GameObject& a = scene().CreateObject("a");
  GameObject& b = a.CreateChild("b");
  uint64_t v0 = b.transform().version();
  a.transform().SetPosition({1.f, 0.f, 0.f});
  EXPECT_GT(b.transform().version(), v0);
  // A local change of the child, then a world change of the parent: each
  // must move the version on.
  uint64_t v1 = b.transform().version();
  b.transform().SetLocalPosition({0.f, 1.f, 0.f});
  uint64_t v2 = b.transform().version();
  EXPECT_GT(v2, v1);
  a.transform().SetRotation(30.f);
  EXPECT_GT(b.transform().version(), v2);
  // b is already a's child, so this would close a loop.
  a.transform().SetParent(&b.transform());
  EXPECT_EQ(a.transform().parent(), nullptr);
  EXPECT_EQ(scene().Find("a/b"), &b);
}

}  // namespace
