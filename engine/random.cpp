/*
 * Every draw comes from one Mersenne Twister built on first use, so a single InitState call fixes
 * the whole sequence that follows.
 */
#include "engine/random.h"

namespace engine {

std::mt19937& Random::Engine() {
  static std::mt19937 gen(kDefaultSeed);
  return gen;
}

void Random::InitState(uint32_t seed) { Engine().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  // An empty or reversed range gives the minimum and uses up no draw.
  if (maxExclusive <= minInclusive) return minInclusive;
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Engine());
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // Draw on a closed grid so both bounds can come out.
  uint32_t u = Engine()() & 0xFFFFFFu;
  return minInclusive + (maxInclusive - minInclusive) * (static_cast<float>(u) / static_cast<float>(0xFFFFFFu));
}

float Random::value() { return Range(0.f, 1.f); }

Vector3 Random::insideUnitSphere() {
  // Redraws until the point falls inside the sphere, so the number of draws used varies.
  for (;;) {
    Vector3 v{Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (v.x * v.x + v.y * v.y + v.z * v.z <= 1.f) return v;
  }
}

}  // namespace engine
