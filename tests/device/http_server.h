// A tiny HTTP/1.1 server for the tests, on 127.0.0.1 and a free port, started
// and stopped by the test itself. Each path answers as its route says: a
// status and a body, after a delay, or by closing the connection unanswered.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace device_test {

class TestHttpServer {
 public:
  struct Route {
    int status = 200;
    std::string body;
    double delaySeconds = 0;  // before the answer
    bool drop = false;        // close the connection without a word
    bool sendLength = true;   // Content-Length, or the body until the close
  };

  TestHttpServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the kernel picks a free one
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0) {
      close(listen_);
      listen_ = -1;
      return;
    }
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~TestHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : handlers_) t.join();
    if (listen_ >= 0) close(listen_);
  }

  bool ok() const { return listen_ >= 0; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void Set(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  int Requests(const std::string& path) {
    std::lock_guard lock(mutex_);
    return requests_[path];
  }

 private:
  void Accept() {
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      handlers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Reads the request head (a connection that sends none, like a bare
  // reachability test, is closed when it goes or the server stops).
  std::string ReadHead(int fd) {
    std::string head;
    char buf[2048];
    while (head.find("\r\n\r\n") == std::string::npos) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return "";
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return "";
      head.append(buf, static_cast<size_t>(n));
    }
    return head;
  }

  void Serve(int fd) {
    std::string head = ReadHead(fd);
    if (head.empty()) {
      close(fd);
      return;
    }
    // "GET /path HTTP/1.1"
    size_t a = head.find(' '), b = head.find(' ', a + 1);
    std::string path = a == std::string::npos || b == std::string::npos ? "/" : head.substr(a + 1, b - a - 1);
    Route route{404, "{}"};
    {
      std::unique_lock lock(mutex_);
      ++requests_[path];
      if (auto it = routes_.find(path); it != routes_.end()) route = it->second;
      if (route.delaySeconds > 0)
        wake_.wait_for(lock, std::chrono::duration<double>(route.delaySeconds), [this] { return stop_; });
    }
    if (!route.drop) {
      std::string out = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nContent-Type: application/json\r\n";
      if (route.sendLength) out += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
      out += "Connection: close\r\n\r\n" + route.body;
      size_t sent = 0;
      while (sent < out.size()) {
        ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the client went away
        sent += static_cast<size_t>(n);
      }
    }
    close(fd);
  }

  int listen_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;  // touched by the acceptor only, joined after it
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> requests_;
};

}  // namespace device_test
