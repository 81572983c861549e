#include "server/http/metrics.h"

#include <cstdio>

namespace server {
namespace {

// A label value: \ " and a line break escaped, as the text format asks.
std::string Label(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

}  // namespace

void Metrics::CountRequest(const std::string& route, int status, double seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++requests_[{route, status}];
  Latency& l = latency_[route];
  for (size_t i = 0; i < kBuckets.size(); ++i) {
    if (seconds <= kBuckets[i]) {
      ++l.buckets[i];
      break;
    }
  }
  ++l.count;
  l.sum += seconds;
}

void Metrics::CountRateLimited() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++rateLimited_;
}

std::string Metrics::Render(PoolUse pool) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string out;
  out += "# HELP reefpop_http_requests_total Requests answered, by route pattern and status.\n";
  out += "# TYPE reefpop_http_requests_total counter\n";
  for (const auto& [key, count] : requests_)
    out += "reefpop_http_requests_total{route=\"" + Label(key.first) + "\",status=\"" + std::to_string(key.second) +
           "\"} " + std::to_string(count) + "\n";
  out += "# HELP reefpop_http_request_duration_seconds Time from a request's whole arrival to its reply.\n";
  out += "# TYPE reefpop_http_request_duration_seconds histogram\n";
  for (const auto& [route, l] : latency_) {
    const std::string label = "route=\"" + Label(route) + "\"";
    uint64_t cumulative = 0;
    for (size_t i = 0; i < kBuckets.size(); ++i) {
      cumulative += l.buckets[i];
      out += "reefpop_http_request_duration_seconds_bucket{" + label + ",le=\"" + Number(kBuckets[i]) + "\"} " +
             std::to_string(cumulative) + "\n";
    }
    out += "reefpop_http_request_duration_seconds_bucket{" + label + ",le=\"+Inf\"} " + std::to_string(l.count) + "\n";
    out += "reefpop_http_request_duration_seconds_sum{" + label + "} " + Number(l.sum) + "\n";
    out += "reefpop_http_request_duration_seconds_count{" + label + "} " + std::to_string(l.count) + "\n";
  }
  out += "# HELP reefpop_db_pool_connections The database pool's connections by state.\n";
  out += "# TYPE reefpop_db_pool_connections gauge\n";
  out += "reefpop_db_pool_connections{state=\"idle\"} " + std::to_string(pool.idle) + "\n";
  out += "reefpop_db_pool_connections{state=\"busy\"} " + std::to_string(pool.busy) + "\n";
  out += "# HELP reefpop_db_pool_size The database pool's size.\n";
  out += "# TYPE reefpop_db_pool_size gauge\n";
  out += "reefpop_db_pool_size " + std::to_string(pool.size) + "\n";
  out += "# HELP reefpop_rate_limited_total Requests refused by a rate limit.\n";
  out += "# TYPE reefpop_rate_limited_total counter\n";
  out += "reefpop_rate_limited_total " + std::to_string(rateLimited_) + "\n";
  return out;
}

}  // namespace server
