// The one shared, seedable random source. Integer ranges exclude the upper
// bound, float ranges include both bounds.
#pragma once

#include <cstdint>
#include <random>

#include "engine/math.h"

namespace engine {

class Random {
 public:
  // The state of a run that is given no seed.
  static constexpr uint32_t kDefaultSeed = 0x5eed1234u;
  static void InitState(uint32_t seed);
  static int Range(int minInclusive, int maxExclusive);
  static float Range(float minInclusive, float maxInclusive);
  static float value();  // [0, 1]
  static Vector3 insideUnitSphere();
  static std::mt19937& Engine();
};

}  // namespace engine
