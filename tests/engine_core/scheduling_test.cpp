// Delayed calls, routines and tweens on game time, with the time scale.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphic.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"

using namespace engine;

namespace {

// Steps the runtime in fixed frames of this length and checks when delayed calls, routines and
// tweens act, how a zero time scale holds them, and that they end with their owner. Clock notes
// game times and end markers, which the tests read after each Advance. Each test gets a fresh
// object with a Clock, and the runtime is reset afterwards.
constexpr float kFrame = 1.f / 60.f;

void Advance(float seconds) {
  // Adding a half rounds to the nearest frame: 0.55 s is 33 frames, and a quotient a hair below 33
  // would otherwise be cut to 32.
  int frames = static_cast<int>(seconds / kFrame + 0.5f);
  for (int i = 0; i < frames; ++i) Runtime::Get().Tick(kFrame);
}

class Clock : public Behaviour {
 public:
  std::vector<double> ticks;
  std::vector<double> steps;
  int hurry = 0;
  void Tick() { ticks.push_back(Time::time); }
  void Hurry() { ++hurry; }
  // Does nothing: it is a second method with the same delay, to show that calls are told apart by
  // method.
  void Other() {}

  Routine Board(int n) {
    for (int i = 0; i < n; ++i) {
      steps.push_back(Time::time);
      co_await WaitForSeconds{0.01f};
    }
    // Game times are never negative here, so -1, -2 and -3 tell which routine has finished.
    steps.push_back(-1);  // done marker
  }
  Routine Outer() {
    // Outer goes on only after Board has run to its end, so -2 comes after Board's own -1.
    co_await Board(2);
    steps.push_back(-2);
  }
  bool flag = false;
  Routine WaitFlag() {
    co_await WaitUntil{[this] { return flag; }};
    steps.push_back(-3);
  }
};

class SchedulingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    go = &Runtime::Get().activeScene().CreateObject("clock");
    clock = &go->AddComponent<Clock>();
  }
  void TearDown() override { Runtime::Reset(); }
  GameObject* go = nullptr;
  Clock* clock = nullptr;
};

TEST_F(SchedulingTest, InvokeFiresOnceAfterItsDelayAndCancelStopsIt) {
  clock->Invoke(&Clock::Tick, 0.6f);
  clock->Invoke(&Clock::Other, 0.6f);
  Advance(0.55f);
  EXPECT_TRUE(clock->ticks.empty());
  EXPECT_TRUE(clock->IsInvoking(&Clock::Tick));
  // That makes 39 frames, or 0.65 s, and the call fell due in between at 0.6 s.
  Advance(0.1f);
  ASSERT_EQ(clock->ticks.size(), 1u);
  EXPECT_NEAR(clock->ticks[0], 0.6, kFrame);
  clock->Invoke(&Clock::Tick, 0.3f);
  clock->CancelInvoke(&Clock::Tick);
  EXPECT_FALSE(clock->IsInvoking(&Clock::Tick));
  Advance(1.f);
  EXPECT_EQ(clock->ticks.size(), 1u);
}

TEST_F(SchedulingTest, RepeatingCallCountsHalfSecondsAndStopsWithTimeScale) {
  clock->InvokeRepeating(&Clock::Hurry, 0.f, 0.5f);
  Advance(20.f - kFrame);  // calls at 0, 0.5, ... 19.5
  EXPECT_EQ(clock->hurry, 40);
  // Two frames and not one, so that rounding in the summed time cannot leave the clock just short
  // of 20 s.
  Advance(2 * kFrame);
  EXPECT_EQ(clock->hurry, 41) << "the call at 20 s is the 41st";
  Time::timeScale = 0.f;
  Advance(5.f);
  EXPECT_EQ(clock->hurry, 41) << "a frozen clock calls nothing";
  // Time runs again before the cancel is tested, or the frozen clock alone would explain the
  // silence.
  Time::timeScale = 1.f;
  clock->CancelInvoke(&Clock::Hurry);
  Advance(2.f);
  EXPECT_EQ(clock->hurry, 41);
}

// Each kind counts its calls in a counter of its own outside the object, so
// a call that outlives its owner still shows.
template <int N>
class Counted : public Behaviour {
 public:
  static inline int calls = 0;
  void Count() { ++calls; }
};
using Doomed = Counted<0>;
using Kept = Counted<1>;

TEST_F(SchedulingTest, CallsDieWithTheirBehaviour) {
  struct Case {
    const char* name;
    float delay;
    float rate;  // < 0: once
  };
  // A delay of 1.5 frames falls due in the second frame, while the destroyed object is gone at the
  // end of the first.
  const Case cases[] = {
      {"due in the first frame after it is gone", 1.5f * kFrame, -1.f},
      {"due later", 0.1f, -1.f},
      {"repeating every frame", 1.5f * kFrame, kFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters are static and would carry over from the case before.
    Doomed::calls = Kept::calls = 0;
    Scene& scene = Runtime::Get().activeScene();
    GameObject& doomedObj = scene.CreateObject("doomed");
    GameObject& keptObj = scene.CreateObject("kept");
    auto& doomed = doomedObj.AddComponent<Doomed>();
    auto& kept = keptObj.AddComponent<Kept>();
    if (c.rate < 0.f) {
      doomed.Invoke(&Doomed::Count, c.delay);
      kept.Invoke(&Kept::Count, c.delay);
    } else {
      doomed.InvokeRepeating(&Doomed::Count, c.delay, c.rate);
      kept.InvokeRepeating(&Kept::Count, c.delay, c.rate);
    }
    Destroy(doomedObj);  // gone at the end of the next frame, before any call is due
    Advance(0.5f);
    EXPECT_EQ(Doomed::calls, 0) << "a call ran on a destroyed behaviour";
    EXPECT_GE(Kept::calls, 1) << "the same call on a live one runs";
    Destroy(keptObj);
    // Lets the destroy finish, so a repeating call of this case cannot add to the next one's
    // count.
    Advance(kFrame);
  }
}

TEST_F(SchedulingTest, RoutineRunsToFirstWaitAtOnceThenOnGameTime) {
  clock->StartCoroutine(clock->Board(3));
  ASSERT_EQ(clock->steps.size(), 1u) << "a routine runs until its first wait immediately";
  Advance(kFrame);
  EXPECT_EQ(clock->steps.size(), 2u) << "0.01 s waits resume on the next frame at 60 fps";
  Time::timeScale = 0.f;
  Advance(1.f);
  EXPECT_EQ(clock->steps.size(), 2u);
  Time::timeScale = 1.f;
  // One frame for the third step, one for the end marker and one to spare.
  Advance(3 * kFrame);
  EXPECT_EQ(clock->steps.back(), -1);
}

TEST_F(SchedulingTest, NestedRoutineAndWaitUntil) {
  clock->StartCoroutine(clock->Outer());
  Advance(0.2f);
  ASSERT_FALSE(clock->steps.empty());
  EXPECT_EQ(clock->steps.back(), -2);
  clock->StartCoroutine(clock->WaitFlag());
  Time::timeScale = 0.f;  // conditions are checked every frame, frozen or not
  Advance(0.1f);
  EXPECT_NE(clock->steps.back(), -3);
  clock->flag = true;
  Advance(kFrame);
  EXPECT_EQ(clock->steps.back(), -3);
}

TEST_F(SchedulingTest, RoutinesStopWhenTheObjectIsDeactivated) {
  clock->StartCoroutine(clock->Board(100));
  go->SetActive(false);
  go->SetActive(true);
  Advance(0.5f);
  // Only the step from before the first wait is there: switching the object on again does not
  // resume the routine.
  EXPECT_EQ(clock->steps.size(), 1u);
}

TEST_F(SchedulingTest, TweensEaseOnGameTimeAndCompleteOnce) {
  int done = 0;
  Tween::Move(*go, {0.f, -3.8f, 0.f}, 0.5f).SetEase(Ease::OutExpo).OnComplete([&] { ++done; });
  Advance(0.25f);
  float y = go->transform().position().y;
  // 90% of 3.8 is 3.42, and the curve has covered about 97% at half time, so y lies between -3.42
  // and -3.8.
  EXPECT_LT(y, -3.8f * 0.9f) << "easeOutExpo covers most of the way in the first half";
  EXPECT_GT(y, -3.8f);
  Time::timeScale = 0.f;
  Advance(1.f);
  EXPECT_FLOAT_EQ(go->transform().position().y, y);
  Time::timeScale = 1.f;
  // Together with the first 0.25 s this makes 0.55 s, past the tween's half second, so it must
  // stop exactly on the target.
  Advance(0.3f);
  EXPECT_FLOAT_EQ(go->transform().position().y, -3.8f);
  EXPECT_EQ(done, 1);
}

TEST_F(SchedulingTest, EasingCurvesHitTheirEnds) {
  for (Ease e : {Ease::Linear, Ease::OutExpo, Ease::OutElastic, Ease::InQuad}) {
    EXPECT_FLOAT_EQ(Evaluate(e, 0.f), 0.f);
    EXPECT_FLOAT_EQ(Evaluate(e, 1.f), 1.f);
  }
  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  EXPECT_GT(Evaluate(Ease::OutElastic, 0.2f), 1.f) << "elastic overshoots";
}

TEST_F(SchedulingTest, TweenOfADestroyedObjectIsDroppedWithoutCompletion) {
  int done = 0;
  Tween::Scale(*go, {2.f, 2.f, 1.f}, 0.5f).OnComplete([&] { ++done; });
  Destroy(*go);
  Advance(1.f);
  EXPECT_EQ(done, 0);
  // The tween itself is removed too and does not linger without a target.
  EXPECT_EQ(Tween::ActiveCount(), 0);
}

TEST_F(SchedulingTest, AlphaTweenReachesChildrenAndCancelPerObject) {
  GameObject& child = go->CreateChild("label");
  auto& g1 = go->AddComponent<Graphic>();
  auto& g2 = child.AddComponent<Graphic>();
  // Started on the parent alone, yet it fades the graphics of both objects.
  Tween::Alpha(*go, 0.f, 1.f);
  Advance(1.1f);
  EXPECT_FLOAT_EQ(g1.alpha(), 0.f);
  EXPECT_FLOAT_EQ(g2.alpha(), 0.f);
  Tween::MoveX(*go, 5.f, 1.f);
  Advance(0.5f);
  Tween::Cancel(*go);
  // Read after the cancel, about halfway through the move. A tween still running would have
  // carried it on to 5 within the next second.
  float x = go->transform().position().x;
  Advance(1.f);
  EXPECT_FLOAT_EQ(go->transform().position().x, x);
}

}  // namespace
