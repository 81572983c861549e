// Game time comes from the loop, never from the wall clock: every wait,
// tween and delayed call reads these values, so a time scale of 0 pauses
// them all while input and per-frame handling keep running.
#pragma once

#include <ctime>
#include <string>

namespace engine {

class Time {
 public:
  static float deltaTime;           // scaled; inside FixedUpdate the fixed step
  static float unscaledDeltaTime;
  static double time;               // scaled seconds since the runtime started
  static double unscaledTime;
  static float fixedDeltaTime;      // 0.02
  static float timeScale;           // 0 freezes physics, tweens, delayed calls and waits
  static long frameCount;
  static double realtimeSinceStartup;  // the same as unscaledTime: the loop's own clock

  static void Reset();
};

// A moment of the wall clock in the local time zone, formatted with
// strftime's `format` (at most 63 characters of result): for file names,
// save records and logs, never for game time.
std::string LocalTimeText(std::time_t t, const char* format);

}  // namespace engine
