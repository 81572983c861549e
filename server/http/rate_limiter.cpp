/*
 * Refills a key's bucket when its next request comes, from the time passed since the last, so no
 * timer runs. One mutex guards the map.
 */
#include "server/http/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace server {
namespace {
constexpr size_t kPruneAt = 100000;
}

int RateLimiter::Take(const std::string& key, Clock::time_point now) {
  if (limit_.perSecond <= 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (buckets_.size() >= kPruneAt) Prune(now);
  auto [it, fresh] = buckets_.try_emplace(key, Bucket{limit_.burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    if (seconds > 0) b.tokens = std::min(limit_.burst, b.tokens + seconds * limit_.perSecond);
    // A late `now` from another thread must not move `at` back, or that span would be refilled
    // twice.
    b.at = std::max(b.at, now);
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  // With 0.5 tokens at 0.2 a second, 0.5 / 0.2 = 2.5 rounds up to 3.
  return std::max(1, static_cast<int>(std::ceil((1 - b.tokens) / limit_.perSecond)));
}

void RateLimiter::Prune(Clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const double seconds = std::chrono::duration<double>(now - it->second.at).count();
    if (it->second.tokens + seconds * limit_.perSecond >= limit_.burst)
      it = buckets_.erase(it);
    else
      ++it;
  }
}

}  // namespace server
