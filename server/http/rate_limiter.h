// Token buckets by key (a player id, an address): each request takes a token;
// tokens come back at a steady rate up to the burst. Safe from any thread.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/http/settings.h"

namespace server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(RateLimit limit) : limit_(limit) {}

  // 0 when the request may go (a token was taken); else the whole seconds,
  // at least 1, until a token is back: the reply's Retry-After.
  int Take(const std::string& key, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  // Forgets the buckets that are full again, which are as good as new.
  void Prune(Clock::time_point now);

  RateLimit limit_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace server
