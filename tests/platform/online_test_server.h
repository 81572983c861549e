// A tiny HTTP/1.1 server on 127.0.0.1 for the online client's tests: one
// thread accepts connections, reads one request each (headers and a
// Content-Length body) and answers with what the test's handler returns, or
// holds the connection without a word. It can stop listening and start again
// on the same port, so a test has a server that goes away and comes back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves scripted HTTP replies from one background thread and records what was asked. Loop accepts
// a connection and Serve parses it into a TestRequest, stores it, calls the handler and writes the
// TestReply, so requests are handled strictly one after another and a slow handler delays the
// next. One mutex guards the handler, the recorded requests and the held connections, which the
// test's thread also uses. Start and Stop belong to the test's thread and must alternate.
struct TestRequest {
  std::string method, path, body;
  std::map<std::string, std::string> headers;  // names in lower case
  // Takes the name in lower case, as Serve stores it. A missing header and an empty one both give
  // an empty string.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

struct TestReply {
  int status = 200;
  std::string body = "{}";
  std::vector<std::pair<std::string, std::string>> headers{};
  // The other fields are then ignored and the connection stays open until the server is destroyed,
  // even across Stop.
  bool hold = false;  // never answer
};

class TestServer {
 public:
  using Handler = std::function<TestReply(const TestRequest&)>;

  explicit TestServer(Handler handler) : handler_(std::move(handler)) { Start(); }
  ~TestServer() {
    // Joins the thread first, so held_ can be read below without the lock.
    Stop();
    for (int fd : held_) close(fd);
  }

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Call only while stopped: assigning to a thread that is still joinable ends the program.
  void Start() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restart bind the same port while old connections linger in TIME_WAIT.
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Port 0 made the system pick a free port; keeping its choice makes the next Start bind the
    // same one, so url() stays valid.
    port_ = ntohs(addr.sin_port);
    listen(listen_, 16);
    // Set before the thread starts, or Loop could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] { Loop(); });
  }

  // Stops listening: connections are refused until Start.
  void Stop() {
    if (!running_) return;
    running_ = false;
    // Waits for a request being served to finish; the socket is closed only after that, as Loop
    // still polls it.
    thread_.join();
    close(listen_);
    listen_ = -1;
  }

  void SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  std::vector<TestRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The requests to a path that starts with `prefix` (and of `method`, when given).
  std::vector<TestRequest> To(const std::string& prefix, const std::string& method = "") const {
    std::vector<TestRequest> out;
    for (const auto& r : requests())
      if (r.path.rfind(prefix, 0) == 0 && (method.empty() || r.method == method)) out.push_back(r);
    return out;
  }
  size_t held() const {
    std::lock_guard lock(mutex_);
    return held_.size();
  }

 private:
  void Loop() {
    while (running_) {
      pollfd p{listen_, POLLIN, 0};
      // Wakes every 20 ms without a connection, so Stop is noticed soon.
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
    }
  }

  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  }

  void Serve(int fd) {
    std::string in;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    size_t want = 0;
    TestRequest req;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      // Searches all the bytes so far, as the blank line may be split between two reads.
      if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
        size_t lineEnd = in.find("\r\n");
        std::string first = in.substr(0, lineEnd);
        // "POST /v1/players HTTP/1.1" has its spaces at 4 and 16, so the path is the 11 characters
        // from 5.
        size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
        req.method = first.substr(0, sp1);
        req.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
        size_t at = lineEnd + 2;
        while (at < headerEnd) {
          size_t end = in.find("\r\n", at);
          std::string line = in.substr(at, end - at);
          size_t colon = line.find(':');
          if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            req.headers[Lower(line.substr(0, colon))] = value;
          }
          at = end + 2;
        }
        want = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
      }
      // The 4 is the blank line's length: with headerEnd 100 and a body of 20, the request is
      // whole at 124 bytes.
      if (headerEnd != std::string::npos && in.size() >= headerEnd + 4 + want) break;
    }
    if (headerEnd == std::string::npos) {
      close(fd);
      return;
    }
    req.body = in.substr(headerEnd + 4, want);
    TestReply reply;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
      // Runs under the lock, so a handler must not call requests, To, held or SetHandler, which
      // would deadlock. A test that sees a request recorded also knows its handler has returned.
      reply = handler_(req);
      if (reply.hold) {
        held_.push_back(fd);
        return;
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                      std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    out += "\r\n" + reply.body;
    // One write may take only part of the reply.
    for (size_t done = 0; done < out.size();) {
      ssize_t n = write(fd, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  // Kept across Stop, Start and SetHandler, so a test counts from the size it saw before.
  std::vector<TestRequest> requests_;
  std::vector<int> held_;
};
