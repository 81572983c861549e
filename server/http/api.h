// The routes of docs/server-api.md: a request in (method, target, the few
// headers the API reads, the body, the peer's address), a reply out. Knows
// nothing of sockets; the server (server.h) reads and writes the bytes.
//
// The checks run in this order, so a client learns the first thing wrong:
// route (404, 405), the address's rate (429), the token (401), the player's
// rate (429), the player of the path (403), the body's JSON (400 bad_json),
// its fields (400 bad_field), then the store. A body over its cap is refused
// (413) by the server before it is read.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "server/http/metrics.h"
#include "server/http/rate_limiter.h"
#include "server/http/settings.h"

namespace server {

class Pool;
class Store;

struct ApiRequest {
  std::string method;  // "GET", "POST", …
  std::string target;  // path and query, as sent
  std::string authorization;
  std::string idempotencyKey;
  std::string ifNoneMatch;
  std::string body;
  std::string peer;  // the client's address
};

struct ApiReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class Api {
 public:
  // Which route a request is for: its pattern (for /metrics and the log), its
  // body's cap, and whether it needs the database (else it is answered on
  // the I/O thread). A target no route has is "unmatched".
  struct Route {
    int index = -1;
    std::string pattern = "unmatched";
    size_t bodyCap = 0;
    bool needsDatabase = false;
  };

  Api(Store& store, Pool& pool, const Settings& settings, Metrics& metrics);

  static Route Match(const Settings& settings, const std::string& method, const std::string& target);
  ApiReply Handle(const Route& route, const ApiRequest& request);

  // A reply of the error table: {"error": code, "message": text[, "field": name]}.
  static ApiReply Error(int status, const std::string& code, const std::string& message, const std::string& field = {});

 private:
  struct Context;
  ApiReply Dispatch(const Route& route, Context& c);

  Store& store_;
  Pool& pool_;
  const Settings& settings_;
  Metrics& metrics_;
  RateLimiter players_;
  RateLimiter addresses_;
  RateLimiter registrations_;
};

}  // namespace server
