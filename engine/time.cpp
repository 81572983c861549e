/*
 * Stores the game clock's shared values, which Reset puts back to their starting state, and turns
 * wall-clock moments into local text.
 */
#include "engine/time.h"

namespace engine {

float Time::deltaTime = 0.f;
float Time::unscaledDeltaTime = 0.f;
double Time::time = 0.0;
double Time::unscaledTime = 0.0;
float Time::fixedDeltaTime = 0.02f;
float Time::timeScale = 1.f;
long Time::frameCount = 0;
double Time::realtimeSinceStartup = 0.0;

void Time::Reset() {
  deltaTime = 0.f;
  unscaledDeltaTime = 0.f;
  time = 0.0;
  unscaledTime = 0.0;
  fixedDeltaTime = 0.02f;
  timeScale = 1.f;
  frameCount = 0;
  realtimeSinceStartup = 0.0;
}

}  // namespace engine

namespace engine {

std::string LocalTimeText(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // A return of 0 means the text did not fit or was empty; after an overflow buf's contents are
  // unspecified, so it is not read.
  if (std::strftime(buf, sizeof buf, format, &tm) == 0) return "";
  return buf;
}

}  // namespace engine
