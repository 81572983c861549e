// What the online client's tests share: a loopback server that plays the
// games-services API for one player, a clock the test moves, and frames.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "engine/time.h"
#include "platform/online_games_services.h"
#include "tests/platform/online_test_server.h"

namespace online_test {

// Joins a real client to a real HTTP server inside one test process. Api answers on the server's
// own thread, while the client is driven from the test's thread, so a reply reaches a callback
// only while the test keeps calling Frame. MakeClient ties the client to the fixture's folder,
// server address and clock; calling it again after a reset acts as a restart on the same profile.
// A test usually signs in first, then swaps the handler or stops the server to make trouble.
inline const std::string kBoard = "CgkIreefpop0EAIQAQ";
inline const std::string kSecret = "S3cr3tS3cr3tS3cr3tS3cr3tS3cr3tS3cr3tS3cr3tX";
// Ends with kSecret, so a test can search a log for that part alone. kSecret must stay defined
// above, as this initializer reads it.
inline const std::string kToken = "rp1.0123456789abcdef0123456789abcdef." + kSecret;
inline const std::string kPlayer = "p-one";

// The server's answers for one player: registering, signing in, scores
// (accepted), a page of three rows, achievements. Other routes: 404.
inline TestReply Api(const TestRequest& r) {
  using nlohmann::json;
  if (r.method == "POST" && r.path == "/v1/players")
    return {201, json{{"player_id", kPlayer}, {"installation_id", "0123"}, {"token", kToken}, {"name", "Ann"}}.dump()};
  if (r.path.ends_with("/sign-in"))
    return {200, json{{"player_id", kPlayer}, {"name", "Ann"}, {"days_since_last_played", 3}}.dump()};
  if (r.method == "POST" && r.path.ends_with("/scores")) return {200, R"({"best": 1, "week_best": 1})"};
  if (r.method == "GET" && r.path.starts_with("/v1/boards/" + kBoard + "/scores")) {
    // The last two rows tie at 12 and share rank 2, so tests can tell a rank from a row's
    // position.
    json page = {{"board_id", kBoard}, {"title", "Level"}, {"span", "all"}, {"total", 3},
                 {"scores", json::array({{{"player_id", "p-top"}, {"name", "Top"}, {"score", 40}, {"rank", 1}},
                                         {{"player_id", kPlayer}, {"name", "Ann"}, {"score", 12}, {"rank", 2}},
                                         {{"player_id", "p-low"}, {"name", "Low"}, {"score", 12}, {"rank", 2}}})},
                 {"player", {{"player_id", kPlayer}, {"name", "Ann"}, {"score", 12}, {"rank", 2}}},
                 {"next_page_token", ""}};
    return {200, page.dump()};
  }
  if (r.method == "POST" && r.path.find("/achievements/") != std::string::npos)
    return {200, R"({"current_steps": 1, "unlocked": false})"};
  if (r.method == "POST" && r.path.find("/events/") != std::string::npos) return {200, R"({"count": 1})"};
  return {404, R"({"error": "not_found", "message": "no such route"})"};
}

class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("reefpop_online_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id and test name would bring its old
    // account and outbox along.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // The client goes before the folder that holds its profile.
    client.reset();
    std::filesystem::remove_all(dir);
  }

  std::unique_ptr<OnlineGamesServices> MakeClient(long timeoutMs = 5000, int waitForRepliesMs = 0) {
    OnlineServicesOptions o;
    o.waitForRepliesMs = waitForRepliesMs;
    o.url = server.url();
    o.profileDir = dir.string();
    o.playerName = "Ann";
    o.catalogue.boards = {{kBoard, "Level"}};
    o.catalogue.achievements = {{"ach1", "First", "the first", 10}};
    // Reads the fixture's clock at each call, so a backoff passes when a test adds to clockMs, not
    // by waiting. The client must not outlive the fixture.
    o.nowMs = [this] { return clockMs; };
    CurlHttpTransport::Options t;
    t.baseUrl = server.url();
    t.timeoutMs = timeoutMs;
    t.connectTimeoutMs = 1000;
    o.transport = std::make_shared<CurlHttpTransport>(t);
    return std::make_unique<OnlineGamesServices>(std::move(o));
  }

  // One frame of the game: the client's work and the replies that are due.
  void Frame(GamesServices& c) {
    ++engine::Time::frameCount;
    c.DeliverDue();
    // Real time for the server's thread and the transfers; without it the frames could run out
    // before a loopback reply came. 4000 frames sleep at least 8 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Frames until `done` holds (true) or about ten seconds have gone (false).
  template <class Pred>
  bool FramesUntil(GamesServices& c, Pred done, int maxFrames = 4000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frame(c);
    }
    // Looks once more, for a condition that the last frame made true.
    return done();
  }
  bool SignIn(OnlineGamesServices& c) {
    std::optional<bool> result;
    c.SignIn([&](bool ok) { result = ok; });
    FramesUntil(c, [&] { return result.has_value(); });
    // A refusal and no answer within the frames both give false.
    return result.value_or(false);
  }

  std::filesystem::path dir;
  int64_t clockMs = 1'000'000;
  TestServer server{Api};
  std::unique_ptr<OnlineGamesServices> client;
};

}  // namespace online_test
