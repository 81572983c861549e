// reefpop-server as a program, run as a child: the schema check, migrate,
// admin set-config, a graceful stop on SIGTERM with a request in flight, and
// two servers on one database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/http_client.h"

namespace {

using http_test::Bearer;
using http_test::Connect;
using http_test::Reply;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The program with its stdout and stderr in one pipe.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      static std::string exe = REEFPOP_SERVER_EXE;
      argv.push_back(exe.data());
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // Reads output until `pattern` matches it (its first group returned) or the time is up.
  std::string WaitFor(const std::string& pattern, double seconds = 20) {
    const std::regex re(pattern);
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    std::smatch m;
    while (!std::regex_search(output_, m, re)) {
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0 || !ReadSome(left)) return {};
    }
    return m.size() > 1 ? m[1].str() : m[0].str();
  }
  uint16_t Port() { return static_cast<uint16_t>(std::stoi("0" + WaitFor(R"(serving .*port="(\d+)\")"))); }

  // The exit code, or -1 when it did not exit in time (or died of a signal).
  int Wait(double seconds = 20) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Clock::now() < end) {
      ReadSome(50);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        while (ReadSome(50)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }
  bool Running() { return !exited_ && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Signal(int sig) { kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  bool ReadSome(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  std::string output_;
};

std::string EmptyDatabase() {
  static int count = 0;
  return test_support::SharedPgCluster().CreateDatabase("proc_" + std::to_string(::getpid()) + "_" +
                                                        std::to_string(count++));
}

// The URL with a password the trust-auth cluster never asks for: it must not reach the log.
std::string WithPassword(const std::string& url) {
  const std::string plain = "postgresql://postgres@";
  return "postgresql://postgres:hunter2@" + url.substr(plain.size());
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::ofstream(path) << text;
  return path.string();
}

TEST(HttpProcess, RefusesAnUnmigratedSchemaMigratesAndSetsTheConfig) {
  const std::string url = WithPassword(EmptyDatabase());
  {
    Program serve({"serve", "--listen", "127.0.0.1:0", "--database-url", url});
    EXPECT_EQ(serve.Wait(), 1) << serve.output();
    EXPECT_NE(serve.output().find("schema_too_old"), std::string::npos) << serve.output();
    EXPECT_NE(serve.output().find("reefpop-server migrate"), std::string::npos);
    EXPECT_EQ(serve.output().find("hunter2"), std::string::npos) << serve.output();
  }
  {
    Program migrate({"migrate", "--database-url", url});
    EXPECT_EQ(migrate.Wait(), 0) << migrate.output();
    EXPECT_TRUE(std::regex_search(migrate.output(), std::regex(R"(Applied schema versions 1 to \d+\.)")))
        << migrate.output();
    Program again({"migrate", "--database-url", url});
    EXPECT_EQ(again.Wait(), 0);
    EXPECT_NE(again.output().find("nothing applied"), std::string::npos) << again.output();
    EXPECT_EQ(migrate.output().find("hunter2") + again.output().find("hunter2"), 2 * std::string::npos);
  }
  const std::string nested = WriteTemp("reefpop-nested.json", R"({"FREQ": {"v": 5}})");
  const std::string flat = WriteTemp("reefpop-flat.json", R"({"FREQ": 5, "NOTICE": false})");
  Program refused({"admin", "set-config", nested, "--database-url", url});
  EXPECT_EQ(refused.Wait(), 1);
  EXPECT_NE(refused.output().find("config_refused"), std::string::npos) << refused.output();
  EXPECT_NE(refused.output().find("FREQ"), std::string::npos);
  Program set({"admin", "set-config", flat, "--database-url", url});
  EXPECT_EQ(set.Wait(), 0) << set.output();
  std::filesystem::remove(nested);
  std::filesystem::remove(flat);

  Program serve({"--listen", "127.0.0.1:0", "--database-url", url});
  const uint16_t port = serve.Port();
  ASSERT_NE(port, 0) << serve.output();
  EXPECT_EQ(http_test::Request(port, "GET", "/v1/config").body, R"({"FREQ": 5, "NOTICE": false})");
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(), 0) << serve.output();
  EXPECT_EQ(serve.output().find("hunter2"), std::string::npos) << serve.output();
}

TEST(HttpProcess, RefusesASchemaNewerThanItKnows) {
  const std::string url = http_test::FreshDatabase();
  const std::string db = url.substr(url.rfind('/') + 1);
  test_support::SharedPgCluster().Psql("INSERT INTO schema_version (version) VALUES (999)", db);
  Program serve({"--listen", "127.0.0.1:0", "--database-url", url});
  EXPECT_EQ(serve.Wait(), 1) << serve.output();
  EXPECT_NE(serve.output().find("schema_unknown"), std::string::npos) << serve.output();
  EXPECT_EQ(serve.output().find("serving"), std::string::npos);
  Program migrate({"migrate", "--database-url", url});
  EXPECT_EQ(migrate.Wait(), 1) << migrate.output();
  EXPECT_NE(migrate.output().find("schema_unknown"), std::string::npos) << migrate.output();
}

TEST(HttpProcess, SigtermFinishesTheRequestInFlightAndExits0) {
  const std::string url = http_test::FreshDatabase();
  Program serve({"--listen", "127.0.0.1:0", "--database-url", url, "--stop-grace", "10"});
  const uint16_t port = serve.Port();
  ASSERT_NE(port, 0) << serve.output();
  // A slow client: its headers and half its body now, the rest after the signal.
  const std::string body = R"({"name": "Slow Sam"})";
  const std::string head =
      "POST /v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  const int slow = Connect(port);
  ASSERT_GE(slow, 0);
  const std::string first = head + body.substr(0, 8);
  ASSERT_EQ(send(slow, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
  const int idle = Connect(port);  // between requests: closed at once
  ASSERT_GE(idle, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  serve.Signal(SIGTERM);
  serve.WaitFor("stopping");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_TRUE(serve.Running()) << serve.output();
  pollfd p{idle, POLLIN, 0};
  char c;
  EXPECT_TRUE(poll(&p, 1, 2000) == 1 && recv(idle, &c, 1, 0) <= 0);
  close(idle);
  const std::string rest = body.substr(8);
  ASSERT_EQ(send(slow, rest.data(), rest.size(), 0), static_cast<ssize_t>(rest.size()));
  std::string got;
  char buf[4096];
  for (pollfd q{slow, POLLIN, 0}; poll(&q, 1, 5000) == 1;) {
    const ssize_t n = recv(slow, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(slow);
  EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 201") << got;
  EXPECT_NE(got.find("\"name\":\"Slow Sam\""), std::string::npos) << got;
  EXPECT_NE(got.find("Connection: close"), std::string::npos) << got;
  EXPECT_EQ(serve.Wait(), 0) << serve.output();
  EXPECT_NE(serve.output().find("stopped"), std::string::npos);
  // Nothing listens any more.
  EXPECT_EQ(Connect(port), -1);
}

TEST(HttpProcess, TwoServersOnOneDatabaseGiveTheSameAnswers) {
  const std::string url = http_test::FreshDatabase();
  const std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--database-url", url, "--page-token-key", "k"};
  Program one(args), two(args);
  const uint16_t p1 = one.Port(), p2 = two.Port();
  ASSERT_NE(p1, 0) << one.output();
  ASSERT_NE(p2, 0) << two.output();
  const std::string board = "/v1/boards/CgkIreefpop0EAIQAQ/scores";
  std::vector<std::pair<std::string, std::string>> players;  // id, token
  for (int i = 0; i < 6; ++i) {
    const uint16_t port = i % 2 ? p2 : p1;  // registered on either
    const Reply r = http_test::Request(port, "POST", "/v1/players", json{{"name", "P" + std::to_string(i)}}.dump());
    ASSERT_EQ(r.status, 201) << r.body;
    players.emplace_back(r.Json()["player_id"], r.Json()["token"]);
  }
  for (size_t i = 0; i < players.size(); ++i) {
    const auto& [id, token] = players[i];
    const uint16_t port = i % 3 ? p1 : p2;  // and sending to the other
    const Reply r =
        http_test::Request(port, "POST", board, json{{"player_id", id}, {"score", (i % 3) * 10}}.dump(), Bearer(token));
    ASSERT_EQ(r.status, 200) << r.body;
  }
  const std::string& token = players[0].second;
  for (const std::string query : {"?count=4", "?count=2&start=player", "?span=week&count=3"}) {
    const Reply a = http_test::Request(p1, "GET", board + query, {}, Bearer(token));
    const Reply b = http_test::Request(p2, "GET", board + query, {}, Bearer(token));
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, b.body) << query;
    // One server's next page is the other's too.
    const std::string next = a.Json()["next_page_token"];
    if (next.empty()) continue;
    const std::string count = query.find("count=4") != std::string::npos   ? "4"
                              : query.find("count=2") != std::string::npos ? "2"
                                                                           : "3";
    const std::string span = query.find("week") != std::string::npos ? "&span=week" : "";
    const Reply na =
        http_test::Request(p1, "GET", board + "?count=" + count + span + "&page_token=" + next, {}, Bearer(token));
    const Reply nb =
        http_test::Request(p2, "GET", board + "?count=" + count + span + "&page_token=" + next, {}, Bearer(token));
    EXPECT_EQ(na.status, 200) << na.body;
    EXPECT_EQ(na.body, nb.body) << query;
  }
  const Reply first = http_test::Request(p1, "GET", board + "?count=100", {}, Bearer(token));
  ASSERT_EQ(first.Json()["total"], 6);
  const json rows = first.Json()["scores"];
  EXPECT_EQ(rows[0]["score"], 20);
  EXPECT_EQ(rows[1]["rank"], 1);  // equal scores share a rank
  EXPECT_EQ(rows[2]["rank"], 3);
  one.Signal(SIGTERM);
  two.Signal(SIGTERM);
  EXPECT_EQ(one.Wait(), 0);
  EXPECT_EQ(two.Wait(), 0);
}

}  // namespace
