// The integer draws are the game's own reduction of the generator's output,
// the same under every standard library, and equal to what libstdc++'s
// distribution gave for the replays recorded before.
#include "engine/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace engine {
namespace {

// Ranges where the rejection step matters (n just above a power of two, or
// near 2^32), the game's small ones, and the edges of each form.
constexpr uint32_t kBelowRanges[] = {1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u, 100u, 1000u, 65537u,
                                     0x40000001u, 0x80000001u, 0xC0000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};

TEST(RandomDraws, SameSeedGivesTheSameDrawsAndEveryDrawFitsItsRange) {
  for (uint32_t n : kBelowRanges) {
    std::mt19937 a(99), b(99);
    for (int i = 0; i < 20000; ++i) {
      const uint32_t x = Random::DrawBelow(a, n);
      ASSERT_LT(x, n) << "n " << n;
      ASSERT_EQ(x, Random::DrawBelow(b, n));
    }
  }
}

TEST(RandomDraws, EveryValueOfASmallRangeComesOutAboutEquallyOften) {
  std::mt19937 gen(5);
  std::vector<int> seen(7);
  for (int i = 0; i < 70000; ++i) ++seen[Random::DrawBelow(gen, 7)];
  for (int count : seen) EXPECT_NEAR(count, 10000, 500);
}

#if defined(__GLIBCXX__)
// The replays recorded before were drawn through libstdc++'s distribution:
// ours must give the very same values, draw for draw, so the generators stay
// in step too.
TEST(RandomDrawsMatchLibstdcxx, IntRangesDrawTheSameValues) {
  struct Case {
    int lo, hiExclusive;
  };
  const Case cases[] = {{10, 18},        {0, 2},          {0, 3},          {-5, 5},     {0, 100},
                        {-1000, 7},      {0, 1 << 30},    {0, (1 << 30) + 1}, {INT_MIN, 0}, {INT_MIN, INT_MAX},
                        {-3, INT_MAX},   {0, 0x60000001}, {1, 2}};
  for (const Case& c : cases) {
    Random::InitState(2024);
    std::mt19937 reference(2024);
    std::uniform_int_distribution<int> d(c.lo, c.hiExclusive - 1);
    for (int i = 0; i < 200000; ++i) {
      const int expected = d(reference);
      ASSERT_EQ(Random::Range(c.lo, c.hiExclusive), expected) << "[" << c.lo << ", " << c.hiExclusive << ") draw " << i;
    }
    // Still in step: the same number of outputs was used.
    ASSERT_EQ(Random::Engine()(), reference());
  }
}

TEST(RandomDrawsMatchLibstdcxx, SizeRangesDrawTheSameValues) {
  const uint64_t maxima[] = {0,
                             1,
                             4,
                             99,
                             0x7FFFFFFFu,
                             0xBFFFFFFFu,
                             0xFFFFFFFEu,
                             0xFFFFFFFFu,
                             0x100000000ull,
                             0x17FFFFFFFull,
                             (1ull << 40) + 12345,
                             0x8000000000000001ull,
                             std::numeric_limits<uint64_t>::max()};
  for (uint64_t max : maxima) {
    std::mt19937 ours(77), reference(77);
    std::uniform_int_distribution<std::size_t> d(0, static_cast<std::size_t>(max));
    for (int i = 0; i < 200000; ++i) {
      const std::size_t expected = d(reference);
      ASSERT_EQ(Random::DrawUpTo(ours, max), expected) << "max " << max << " draw " << i;
    }
    ASSERT_EQ(ours(), reference());
  }
}

TEST(RandomDrawsMatchLibstdcxx, ShuffleGivesTheOrderOfTheDrawsBefore) {
  // The Fisher-Yates the game had: pick k from [0, n-1], swap it with the last.
  for (std::size_t size : {0u, 1u, 2u, 3u, 10u, 101u}) {
    std::vector<int> ours(size), reference(size);
    std::iota(ours.begin(), ours.end(), 0);
    std::iota(reference.begin(), reference.end(), 0);
    std::mt19937 g1(3), g2(3);
    Random::Shuffle(ours, g1);
    for (std::size_t n = reference.size(); n > 1; --n) {
      std::uniform_int_distribution<std::size_t> pick(0, n - 1);
      std::swap(reference[pick(g2)], reference[n - 1]);
    }
    EXPECT_EQ(ours, reference) << "size " << size;
  }
}
#endif

TEST(RandomDraws, ShuffleKeepsEveryElementAndMovesSome) {
  std::vector<int> list(50);
  std::iota(list.begin(), list.end(), 0);
  std::mt19937 gen(11);
  Random::Shuffle(list, gen);
  std::vector<int> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> original(50);
  std::iota(original.begin(), original.end(), 0);
  EXPECT_EQ(sorted, original);
  EXPECT_NE(list, original);
}

}  // namespace
}  // namespace engine
