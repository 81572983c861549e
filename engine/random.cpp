#include "engine/random.h"

namespace engine {

std::mt19937& Random::Engine() {
  static std::mt19937 gen(kDefaultSeed);
  return gen;
}

void Random::InitState(uint32_t seed) { Engine().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The width and the sum in unsigned arithmetic: a range may span every int.
  const uint32_t width = static_cast<uint32_t>(maxExclusive) - static_cast<uint32_t>(minInclusive);
  return static_cast<int>(static_cast<uint32_t>(minInclusive) + DrawBelow(Engine(), width));
}

uint32_t Random::DrawBelow(std::mt19937& gen, uint32_t n) {
  uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(gen())) * n;
  uint32_t low = static_cast<uint32_t>(product);
  if (low < n) {
    const uint32_t threshold = static_cast<uint32_t>(-n) % n;
    while (low < threshold) {
      product = static_cast<uint64_t>(static_cast<uint32_t>(gen())) * n;
      low = static_cast<uint32_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 32);
}

uint64_t Random::DrawUpTo(std::mt19937& gen, uint64_t max) {
  constexpr uint64_t kOutputMax = 0xFFFFFFFFu;
  if (max < kOutputMax) return DrawBelow(gen, static_cast<uint32_t>(max + 1));
  if (max == kOutputMax) return static_cast<uint32_t>(gen());
  // Wider than one output: a draw of the high part, then a raw low part,
  // again until the sum is in range and did not wrap.
  uint64_t sum = 0, high = 0;
  do {
    high = (kOutputMax + 1) * DrawUpTo(gen, max >> 32);
    sum = high + static_cast<uint32_t>(gen());
  } while (sum > max || sum < high);
  return sum;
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
