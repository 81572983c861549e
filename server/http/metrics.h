// The server's counters for /metrics, in the Prometheus text format:
// requests by route pattern and status, a latency histogram by route, the
// pool's use and the requests refused by a rate limit. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace server {

class Metrics {
 public:
  static constexpr std::array<double, 12> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                      0.05,   0.1,   0.25,   0.5,   1.0,  2.5};

  // `route` is the route's pattern ("/v1/boards/{board_id}/scores"), never a path asked.
  void CountRequest(const std::string& route, int status, double seconds);
  void CountRateLimited();

  struct PoolUse {
    int size = 0;
    int busy = 0;
    int idle = 0;
  };
  std::string Render(PoolUse pool) const;

 private:
  struct Latency {
    std::array<uint64_t, kBuckets.size()> buckets{};  // not cumulative; summed when rendered
    uint64_t count = 0;
    double sum = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, int>, uint64_t> requests_;
  std::map<std::string, Latency> latency_;
  uint64_t rateLimited_ = 0;
};

}  // namespace server
