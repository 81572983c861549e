// The creatures and timers that run by themselves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/animator.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/creature/creatures.h"

using namespace engine;

namespace {

constexpr float kFrame = 1.f / 60.f;

class CreatureTest : public ::testing::Test {
 protected:
  // The runtime is one instance shared by all tests, so it is reset here to keep objects and
  // clocks from leaking into the next test.
  void TearDown() override { Runtime::Reset(); }
  Scene& scene() { return Runtime::Get().activeScene(); }
  // Steps whole frames, rounding to the nearest: 0.45 s is 27 ticks. Time moves only through these
  // ticks, so results don't depend on the machine's speed.
  void Run(float seconds) {
    for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5f); i < n; ++i) Runtime::Get().Tick(kFrame);
  }
};

TEST_F(CreatureTest, AWalkerFacesItsTargetAndRightWhenTheTargetIsWhereItStands) {
  struct Case {
    float start, minX, maxX;
    float scaleX;
  };
  // Each range leaves just one possible facing, whatever target is picked: [1, 1] is the walker's
  // own spot, [-2, -1] lies wholly to the left of 1, and [1, 2] wholly to the right of -1.
  for (Case c : {Case{1.f, 1.f, 1.f, 1.f}, Case{1.f, -2.f, -1.f, -1.f}, Case{-1.f, 1.f, 2.f, 1.f}}) {
    GameObject& fish = scene().CreateObject("fish");
    fish.transform().SetPosition({c.start, 0.5f, 0.f});
    scene().BeginBuild();
    auto& swim = fish.AddComponent<MovingFish>();
    swim.minX = c.minX;
    swim.maxX = c.maxX;
    scene().EndBuild();
    Runtime::Get().Tick(kFrame);  // Start picks the first target
    EXPECT_FLOAT_EQ(fish.transform().localScale().x, c.scaleX) << c.start << " to [" << c.minX << ", " << c.maxX << "]";
    EXPECT_GE(swim.targetX, c.minX);
    EXPECT_LE(swim.targetX, c.maxX);
    EXPECT_GE(swim.speedX, swim.minSpeed);
    EXPECT_LE(swim.speedX, swim.maxSpeed);
    Destroy(fish);
    // One more frame lets the pending removal finish before the next case creates its own fish.
    Runtime::Get().Tick(kFrame);
  }
}

TEST_F(CreatureTest, AFreedBabyCrabDropsToTheSeaFloorAtItsSpeedThenStaysThere) {
  GameObject& crab = scene().CreateObject("crab");
  crab.transform().SetPosition({0.5f, 1.2f, 0.f});
  scene().BeginBuild();
  crab.AddComponent<Animator>();
  auto& baby = crab.AddComponent<BabyCrab>();
  scene().EndBuild();
  const float drop = (1.2f - baby.minY) / baby.speedY;  // 2 s at 3 units a second
  Run(drop * 0.5f);
  float y = crab.transform().position().y;
  // At an even speed, half the time would bring the crab to the midpoint, y = -1.8. Being still
  // above it shows that the first half of the time covers less than half the drop.
  EXPECT_GT(y, 1.2f - (1.2f - baby.minY) * 0.5f) << "it speeds up as it falls";
  Run(drop * 0.5f + 0.1f);
  EXPECT_NEAR(crab.transform().position().y, baby.minY, 1e-4f);
  EXPECT_FLOAT_EQ(baby.startY, baby.minY);
  Run(20.f);
  EXPECT_NEAR(crab.transform().position().y, baby.minY, 1e-4f) << "it wanders along the floor";
  EXPECT_GE(crab.transform().position().x, baby.minX);
  EXPECT_LE(crab.transform().position().x, baby.maxX);
}

TEST_F(CreatureTest, TheExplosionsColourFactorsCycleEveryTwoSecondsAndSumToOne) {
  GameObject& burst = scene().CreateObject("burst");
  auto& effect = burst.AddComponent<VolumeExplosion>();
  ASSERT_FLOAT_EQ(effect.loopduration, 2.f);
  // Three sines a third of a cycle apart, each scaled by a half and raised
  // by a quarter, then divided by their sum.
  const double pi = 3.14159265358979;
  // The three sines cancel out, so the sum is 0.75 at any time and the division never meets zero.
  // At t = 0 red is 0.25 / 0.75, a third. A channel may go below zero, down to -0.25 / 0.75.
  auto channel = [&](double t, double third) {
    return std::sin(2.0 * pi * (t / effect.loopduration + third / 3.0)) * 0.5 + 0.25;
  };
  std::vector<std::array<float, 3>> seen;
  for (int i = 0; i < 240; ++i) {  // two whole cycles
    Runtime::Get().Tick(kFrame);
    // Read after the tick, so the expected values use the same clock reading as the effect's
    // update in that frame.
    const double t = Time::realtimeSinceStartup;
    const double r = channel(t, 0), g = channel(t, 1), b = channel(t, 2);
    const double sum = r + g + b;
    EXPECT_NEAR(effect.r, r / sum, 1e-4) << "red at " << t;
    EXPECT_NEAR(effect.g, g / sum, 1e-4) << "green at " << t;
    EXPECT_NEAR(effect.b, b / sum, 1e-4) << "blue at " << t;
    EXPECT_NEAR(effect.r + effect.g + effect.b, 1.f, 1e-5f) << "at " << t;
    seen.push_back({effect.r, effect.g, effect.b});
  }
  // One cycle on (120 frames), every channel is back where it was.
  for (size_t i = 0; i + 120 < seen.size(); ++i)
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(seen[i + 120][ch], seen[i][ch], 1e-4f) << "frame " << i << " channel " << ch;
}

TEST_F(CreatureTest, TimersRemoveTheirObjectsOnGameTime) {
  GameObject& a = scene().CreateObject("timed");
  a.AddComponent<TimedDestroy>().destroyTime = 0.5f;
  GameObject& b = scene().CreateObject("particle");
  b.AddComponent<TimedParticle>();  // 5 s
  // These handles turn false once their object is destroyed, so they can be tested after the
  // removal, when the references a and b no longer may be used.
  Ref<GameObject> ha(&a), hb(&b);
  Run(0.45f);
  EXPECT_TRUE(ha);
  Time::timeScale = 0.f;
  // Frames still run here, but with a time scale of 0 game time stays at 0.45 s. The next 0.1 s
  // takes it to 0.55, past the 0.5 limit.
  Run(3.f);
  EXPECT_TRUE(ha) << "a frozen game keeps its timers";
  Time::timeScale = 1.f;
  Run(0.1f);
  EXPECT_FALSE(ha);
  // Game time is now about 4.85 s, just short of the particle's 5 s; the last 0.2 s carries it
  // over.
  Run(4.3f);
  EXPECT_TRUE(hb);
  Run(0.2f);
  EXPECT_FALSE(hb);
}

}  // namespace
