// A small blocking HTTP/1.1 client for the server's tests (Beast), and a
// server of the tests' own over a fresh database of the shared test cluster.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/http/api.h"
#include "server/http/metrics.h"
#include "server/http/server.h"
#include "server/http/settings.h"
#include "server/store/store.h"
#include "tests/support/pg_cluster.h"

namespace http_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;                              // 0: no reply (the connection failed or closed)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
  std::string Header(const std::string& lowerName) const {
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
  std::string Error() const {
    const auto j = Json();
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : std::string();
  }
  std::string Field() const {
    const auto j = Json();
    return j.is_object() && j.contains("field") ? j["field"].get<std::string>() : std::string();
  }
};

inline Reply Request(uint16_t port, const std::string& method, const std::string& target, const std::string& body = {},
                     const Headers& headers = {}) {
  asio::io_context ioc;
  beast::tcp_stream stream(ioc);
  beast::error_code ec;
  stream.expires_after(std::chrono::seconds(30));
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return {};
  bhttp::request<bhttp::string_body> req{bhttp::string_to_verb(method), target, 11};
  if (req.method() == bhttp::verb::unknown) req.method_string(method);
  req.set(bhttp::field::host, "127.0.0.1");
  if (!body.empty()) req.set(bhttp::field::content_type, "application/json");
  for (const auto& [name, value] : headers) req.set(name, value);
  req.body() = body;
  req.prepare_payload();
  // The server may answer (413) and close before the whole body is sent: read anyway.
  bhttp::write(stream, req, ec);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  bhttp::read(stream, buffer, parser, ec);
  if (!parser.is_header_done()) return {};
  Reply r;
  const auto& res = parser.get();
  r.status = static_cast<int>(res.result_int());
  for (const auto& f : res) {
    std::string name(f.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  r.body = res.body();
  return r;
}

// A raw connection to the server (-1: refused), for the tests that send bytes by hand.
inline int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline Headers Bearer(const std::string& token, Headers more = {}) {
  more.emplace_back("Authorization", "Bearer " + token);
  return more;
}

// A fresh database of the shared cluster, at the server's schema.
inline std::string FreshDatabase() {
  static std::atomic<int> count{0};
  const std::string name = "http_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
  const std::string url = test_support::SharedPgCluster().CreateDatabase(name);
  server::Pool pool(url, 1);
  server::Migrate(pool);
  return url;
}

// The settings of a test server: a free port, no rate limits unless a test sets them.
inline server::Settings TestSettings() {
  server::Settings s;
  s.listen = "127.0.0.1:0";
  s.poolSize = 4;
  s.ioThreads = 2;
  s.player = {0, 0};
  s.address = {0, 0};
  s.registration = {0, 0};
  s.pageTokenKey = "test key";
  return s;
}

// reefpop-server's parts in this process, over their own database.
class LiveServer {
 public:
  explicit LiveServer(server::Settings settings = TestSettings(), std::string url = FreshDatabase())
      : settings_(std::move(settings)), url_(std::move(url)) {
    settings_.databaseUrl = url_;
    pool_ = std::make_unique<server::Pool>(url_, settings_.poolSize);
    store_ = std::make_unique<server::Store>(*pool_);
    api_ = std::make_unique<server::Api>(*store_, *pool_, settings_, metrics_);
    http_ = std::make_unique<server::HttpServer>(settings_, *api_, metrics_);
    http_->Start();
  }
  ~LiveServer() {
    http_->Stop();
    pool_->Close();
  }

  uint16_t port() const { return http_->port(); }
  const std::string& url() const { return url_; }
  server::Store& store() { return *store_; }
  server::Pool& pool() { return *pool_; }

  Reply Call(const std::string& method, const std::string& target, const std::string& body = {},
             const Headers& headers = {}) const {
    return Request(port(), method, target, body, headers);
  }

  struct Player {
    std::string id;
    std::string token;
  };
  // A new player through the API itself.
  Player Register(const std::string& name = "Reef") const {
    const Reply r = Call("POST", "/v1/players", nlohmann::json{{"name", name}}.dump());
    const auto j = r.Json();
    if (r.status != 201 || !j.is_object()) return {};
    return {j.value("player_id", ""), j.value("token", "")};
  }

 private:
  server::Settings settings_;
  std::string url_;
  server::Metrics metrics_;
  std::unique_ptr<server::Pool> pool_;
  std::unique_ptr<server::Store> store_;
  std::unique_ptr<server::Api> api_;
  std::unique_ptr<server::HttpServer> http_;
};

}  // namespace http_test
