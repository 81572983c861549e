// The one shared, seedable random source. Integer ranges exclude the upper
// bound, float ranges include both bounds.
//
// Every integer draw of the game goes through DrawBelow / DrawUpTo rather than
// std::uniform_int_distribution, whose algorithm is each standard library's
// own: the same seed must give the same bubbles under every library. The
// reduction is the multiply-shift one libstdc++ (GCC 12) uses for a 32-bit
// generator, so replays recorded before keep their colours:
//   product = x * n (64 bits), low = its low 32 bits;
//   if low < n: threshold = (2^32 - n) % n, draw again while low < threshold;
//   the result is the product's high 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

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

  // A uniform draw from [0, n); n must be at least 1.
  static uint32_t DrawBelow(std::mt19937& gen, uint32_t n);
  // A uniform draw from [0, max]: below 2^32 - 1 the reduction above, at
  // 2^32 - 1 one raw output, above it high and low halves drawn in turn
  // until they fit (as libstdc++ does for a 64-bit range).
  static uint64_t DrawUpTo(std::mt19937& gen, uint64_t max);
  // An index into a list of n elements (n >= 1).
  static std::size_t DrawIndex(std::mt19937& gen, std::size_t n) {
    return static_cast<std::size_t>(DrawUpTo(gen, static_cast<uint64_t>(n - 1)));
  }

  // Fisher-Yates from the end: each place from the last down takes a draw
  // from the places up to it.
  template <class T>
  static void Shuffle(std::vector<T>& list, std::mt19937& gen) {
    for (std::size_t n = list.size(); n > 1; --n) {
      const std::size_t k = DrawIndex(gen, n);
      std::swap(list[k], list[n - 1]);
    }
  }
};

}  // namespace engine
