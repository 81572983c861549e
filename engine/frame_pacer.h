// Frame pacing of the windowed loop. A renderer that says its present waits
// for the display is believed only while frames actually take a display
// refresh; otherwise (SDL's software renderer claims vsync and never waits)
// the loop sleeps to the next frame's deadline itself. Only the pace of
// drawing changes: game time still follows the real clock, so the fixed
// physics step and every timer run the same at any frame rate.
#pragma once

#include <cstddef>
#include <vector>

namespace engine {

class FramePacer {
 public:
  // fps: frames a second, 0 for as fast as possible. refreshHz: the
  // display's refresh (0 when unknown: 60 is assumed). vsyncClaimed: what the
  // renderer reports.
  FramePacer(int fps, double refreshHz, bool vsyncClaimed);

  // Called after a frame is presented, with the frame's start and the time
  // now (seconds on one monotonic clock). Returns the time to sleep until
  // (equal to `now` when no sleep is due).
  double WakeTime(double frameStart, double now);

  // The renderer has been seen waiting for the display.
  bool vsyncTrusted() const { return trusted_; }

  // Frames measured before the renderer's claim is judged.
  static constexpr size_t kSamples = 30;

 private:
  double period_;         // seconds a frame, 0 unlimited
  double refreshPeriod_;  // seconds between display refreshes
  bool claimed_;
  bool trusted_ = false;
  double deadline_ = -1.0;
  std::vector<double> recent_;  // frame start to present, seconds
  size_t next_ = 0;
};

// Sleeps until `wake` on the clock that `now` reads (seconds), precisely
// (a nanosecond sleep, not whole milliseconds).
void SleepUntil(double wake, double now);

}  // namespace engine
