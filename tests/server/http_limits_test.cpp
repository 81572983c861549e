// The token buckets behind the 429s.
#include <gtest/gtest.h>

#include "server/http/rate_limiter.h"

namespace {

using server::RateLimiter;
using std::chrono::milliseconds;

TEST(HttpRateLimiter, LetsTheBurstThroughThenAsksToWait) {
  RateLimiter limiter({2, 3});  // 2 a second, 3 at once
  const auto t0 = RateLimiter::Clock::time_point() + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", t0), 0) << i;
  EXPECT_EQ(limiter.Take("a", t0), 1);
  // Half a second brings one token back.
  EXPECT_EQ(limiter.Take("a", t0 + milliseconds(500)), 0);
  EXPECT_EQ(limiter.Take("a", t0 + milliseconds(500)), 1);
}

TEST(HttpRateLimiter, RetryAfterIsTheWholeSecondsUntilATokenIsBack) {
  RateLimiter slow({0.1, 1});  // one every 10 s
  const auto t0 = RateLimiter::Clock::time_point() + std::chrono::hours(1);
  EXPECT_EQ(slow.Take("a", t0), 0);
  EXPECT_EQ(slow.Take("a", t0), 10);
  EXPECT_EQ(slow.Take("a", t0 + milliseconds(2500)), 8);
  EXPECT_EQ(slow.Take("a", t0 + milliseconds(10000)), 0);
}

TEST(HttpRateLimiter, KeysHaveTheirOwnBucketsAndRefillStopsAtTheBurst) {
  RateLimiter limiter({1, 2});
  const auto t0 = RateLimiter::Clock::time_point() + std::chrono::hours(1);
  EXPECT_EQ(limiter.Take("a", t0), 0);
  EXPECT_EQ(limiter.Take("a", t0), 0);
  EXPECT_GT(limiter.Take("a", t0), 0);
  EXPECT_EQ(limiter.Take("b", t0), 0);
  // A long quiet time refills to the burst, not beyond.
  const auto later = t0 + std::chrono::hours(1);
  EXPECT_EQ(limiter.Take("a", later), 0);
  EXPECT_EQ(limiter.Take("a", later), 0);
  EXPECT_GT(limiter.Take("a", later), 0);
}

TEST(HttpRateLimiter, ARateOfZeroIsNoLimit) {
  RateLimiter off({0, 0});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(off.Take("a"), 0);
}

}  // namespace
