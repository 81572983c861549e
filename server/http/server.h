// The HTTP/1.1 server over Boost.Beast: async accept, read and write on a few
// I/O threads (an idle keep-alive connection costs a socket, not a thread),
// the database work on a pool of workers sized to the connection pool, so no
// I/O thread ever waits on the database.
//
// A connection has `headerTimeout` to send a request's headers (idle
// keep-alive included) and `bodyTimeout` for its body; a body over its
// route's cap is answered 413 before it is read. Stop() stops accepting,
// closes the idle connections, lets the requests in flight finish (at most
// `stopGrace`) and then returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/api.h"
#include "server/http/metrics.h"
#include "server/http/settings.h"

namespace server {

class HttpServer {
 public:
  HttpServer(const Settings& settings, Api& api, Metrics& metrics);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listen address and starts the threads; throws std::runtime_error
  // saying why when it cannot.
  void Start();
  uint16_t port() const { return port_; }
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

}  // namespace server
