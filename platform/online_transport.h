// HTTP requests of the online games services over libcurl's multi
// interface: a request is started in the call and moved on by Poll(), once
// a frame, so no frame ever waits on the network. Completions run inside
// Poll(), on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct HttpRequest {
  std::string method = "GET";
  std::string path;  // under the service's address: "/v1/players"
  std::string body;  // JSON, sent with its content type when not empty
  std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpReply {
  long status = 0;          // 0: no answer (no connection, a timeout, a reply over the cap)
  std::string error;        // why there was no answer
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  bool answered() const { return status != 0; }
  // The header's value, or "".
  std::string Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

class HttpTransport {
 public:
  using Done = std::function<void(const HttpReply&)>;
  virtual ~HttpTransport() = default;
  virtual void Send(HttpRequest request, Done done) = 0;
  // Moves the transfers on and runs the completions of those that ended.
  virtual void Poll() = 0;
  virtual size_t inFlight() const = 0;
  // Waits up to `timeoutMs` for a transfer to have something to do (a reply
  // to read). Only a run that chose to wait for its replies calls it.
  virtual void Wait(int timeoutMs) { (void)timeoutMs; }
};

class CurlHttpTransport : public HttpTransport {
 public:
  struct Options {
    std::string baseUrl;             // http:// or https://, without a trailing slash
    long timeoutMs = 10000;          // a whole request
    long connectTimeoutMs = 3000;
    size_t maxBytes = size_t{2} << 20;  // a reply's body (a saved game is at most 1 MiB)
  };
  explicit CurlHttpTransport(Options options);
  ~CurlHttpTransport() override;
  void Send(HttpRequest request, Done done) override;
  void Poll() override;
  size_t inFlight() const override;
  void Wait(int timeoutMs) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
