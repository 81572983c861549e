// Frame pacing on a simulated clock: frames that take `work` seconds, the
// pacer's sleeps applied, the frame rate read off the clock.
#include <gtest/gtest.h>

#include "engine/frame_pacer.h"

namespace {

using engine::FramePacer;

struct Paced {
  double fps;       // frames a second achieved
  double slept;     // total sleep, seconds
  bool trusted;
};

// `work(i)` is how long frame i takes from its start to its present.
template <class Work>
Paced Simulate(FramePacer& pacer, int frames, Work work) {
  double clock = 0.0, slept = 0.0;
  for (int i = 0; i < frames; ++i) {
    double start = clock;
    clock += work(i);
    double wake = pacer.WakeTime(start, clock);
    EXPECT_GE(wake, clock);
    slept += wake - clock;
    clock = wake;
  }
  return {frames / clock, slept, pacer.vsyncTrusted()};
}

TEST(FramePacer, HoldsTheRateWhenTheRendererClaimsVsyncButDoesNotWait) {
  // SDL's software renderer: "vsync" reported, frames done in 3 ms.
  FramePacer pacer(60, 60.0, true);
  Paced r = Simulate(pacer, 600, [](int) { return 0.003; });
  EXPECT_FALSE(r.trusted);
  EXPECT_NEAR(r.fps, 60.0, 0.2);
}

TEST(FramePacer, LeavesTheWaitToARendererThatReallyWaits) {
  FramePacer pacer(60, 60.0, true);
  Paced r = Simulate(pacer, 600, [](int) { return 1.0 / 60.0; });
  EXPECT_TRUE(r.trusted);
  // Only the frames before the claim was judged may have slept, and little.
  EXPECT_LT(r.slept, 0.01);
  EXPECT_NEAR(r.fps, 60.0, 0.2);
}

TEST(FramePacer, ChosenRatesAndUnlimited) {
  struct Case {
    int fps;
    double refresh;
    bool claimed;
    double work;
    double expectFps;
  } cases[] = {
      {30, 60.0, false, 0.002, 30.0},        // below the display's rate
      {30, 60.0, true, 1.0 / 60.0, 30.0},    // a waiting renderer at 60 Hz, 30 chosen
      {144, 0.0, false, 0.001, 144.0},       // refresh unknown
      {0, 60.0, true, 0.004, 250.0},         // unlimited: never sleeps
      {60, 60.0, false, 0.025, 40.0},        // slower than the rate: no sleep, no catch-up
  };
  for (const Case& c : cases) {
    FramePacer pacer(c.fps, c.refresh, c.claimed);
    Paced r = Simulate(pacer, 600, [&](int) { return c.work; });
    EXPECT_NEAR(r.fps, c.expectFps, c.expectFps * 0.01) << "fps " << c.fps << " work " << c.work;
  }
}

TEST(FramePacer, AStallDoesNotBringABurstOfFramesAfterIt) {
  FramePacer pacer(60, 60.0, false);
  double clock = 0.0;
  for (int i = 0; i < 60; ++i) {
    double start = clock;
    clock = pacer.WakeTime(start, clock + 0.002);
  }
  // One frame of half a second, then ordinary ones: each of those still
  // waits for its own slot instead of rushing to make up the lost frames.
  double start = clock;
  clock = pacer.WakeTime(start, clock + 0.5);
  for (int i = 0; i < 10; ++i) {
    start = clock;
    double wake = pacer.WakeTime(start, clock + 0.002);
    EXPECT_GT(wake - start, 1.0 / 60.0 - 0.003) << "frame " << i << " after the stall";
    clock = wake;
  }
}

}  // namespace
