// The outbox: changes made while the server is away are kept in the profile,
// sent once, in order, with the key they were given, when it is back.
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "tests/platform/online_fixture.h"

using namespace online_test;
using nlohmann::json;

namespace {

// A score made while the server is down survives the client's end; a new
// client on the same profile sends it when the server is back, once, with
// the key it was queued with, also when the first attempt meets a 503.
TEST_F(OnlineTest, AScoreMadeOfflineIsSentOnceAfterARestartWithItsKey) {
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  server.Stop();
  std::optional<bool> kept;
  client->SubmitScore(kBoard, 7, [&](bool ok) { kept = ok; });
  ASSERT_EQ(client->queuedChanges(), 1u) << "queued in the call";
  FramesUntil(*client, [&] { return kept.has_value() && !client->reachable(); });
  EXPECT_TRUE(kept.value_or(false));
  const std::string key = client->cache().All().at(0).key;
  EXPECT_EQ(client->cache().All().at(0).attempts, 1) << "tried once while the server was down";
  client.reset();  // the game quits

  int scorePosts = 0;
  server.SetHandler([&](const TestRequest& r) {
    if (r.method == "POST" && r.path.ends_with("/scores") && ++scorePosts == 1)
      return TestReply{503, R"({"error": "unavailable", "message": "db"})"};
    return Api(r);
  });
  server.Start();
  client = MakeClient();
  EXPECT_EQ(client->queuedChanges(), 1u) << "the outbox was kept in the profile";
  ASSERT_TRUE(SignIn(*client));
  EXPECT_TRUE(FramesUntil(*client, [&] { return server.To("/v1/boards/").size() == 1; }));
  clockMs += 1000;  // past the first backoff
  EXPECT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0; }));
  for (int i = 0; i < 20; ++i) Frame(*client);

  const auto posts = server.To("/v1/boards/" + kBoard + "/scores", "POST");
  ASSERT_EQ(posts.size(), 2u) << "the 503, then the one that was taken; nothing after";
  for (const auto& p : posts) {
    EXPECT_EQ(p.Header("idempotency-key"), key);
    EXPECT_EQ(json::parse(p.body)["score"], 7);
    EXPECT_EQ(json::parse(p.body)["player_id"], kPlayer);
    EXPECT_EQ(p.Header("authorization"), "Bearer " + kToken);
  }
}

// Changes go in the order they were made, one at a time.
TEST_F(OnlineTest, QueuedChangesAreSentInOrder) {
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  server.Stop();
  client->SubmitScore(kBoard, 1, nullptr);
  client->IncrementAchievement("ach1", 2, nullptr);
  client->IncrementEvent("shots", 3);
  client->SubmitScore(kBoard, 5, nullptr);
  ASSERT_EQ(client->queuedChanges(), 4u);
  FramesUntil(*client, [&] { return !client->reachable(); });
  server.Start();
  clockMs += 60000;
  ASSERT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0; }));
  std::vector<std::string> paths;
  for (const auto& r : server.requests())
    if (r.method == "POST" && !r.path.ends_with("/sign-in") && r.path != "/v1/players") paths.push_back(r.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/v1/boards/" + kBoard + "/scores",
                                             "/v1/players/" + kPlayer + "/achievements/ach1/increment",
                                             "/v1/players/" + kPlayer + "/events/shots/increment",
                                             "/v1/boards/" + kBoard + "/scores"}));
  std::set<std::string> keys;
  for (const auto& r : server.requests())
    if (!r.Header("idempotency-key").empty()) keys.insert(r.Header("idempotency-key"));
  EXPECT_EQ(keys.size(), 4u) << "each change its own key";
}

// A 429 waits the seconds of its Retry-After, not the shorter backoff.
TEST_F(OnlineTest, A429WaitsForRetryAfter) {
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  int posts = 0;
  server.SetHandler([&](const TestRequest& r) {
    if (r.method == "POST" && r.path.ends_with("/scores") && ++posts == 1)
      return TestReply{429, R"({"error": "rate_limited", "message": "slow down"})", {{"Retry-After", "5"}}};
    return Api(r);
  });
  client->SubmitScore(kBoard, 9, nullptr);
  ASSERT_TRUE(FramesUntil(*client, [&] { return posts == 1 && !client->cache().All().empty() &&
                                                client->requestsInFlight() == 0; }));
  clockMs += 4900;
  for (int i = 0; i < 100; ++i) Frame(*client);
  EXPECT_EQ(posts, 1) << "sent again before Retry-After had passed";
  EXPECT_EQ(client->queuedChanges(), 1u);
  clockMs += 100;
  EXPECT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0; }));
  EXPECT_EQ(posts, 2);
}

// Which replies end a change and which keep it for another try.
TEST_F(OnlineTest, ARefusalDropsTheChangeAndSaysSoWhileTroubleKeepsIt) {
  struct Case {
    int status;
    bool dropped;
  };
  const Case cases[] = {{400, true}, {403, true}, {404, true}, {413, true}, {401, false},
                        {408, false}, {500, false}, {503, false}, {200, true}};
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    server.SetHandler([&](const TestRequest& r) {
      if (r.method == "POST" && r.path.ends_with("/scores"))
        return TestReply{c.status, R"({"error": "bad_field", "message": "no", "field": "score"})"};
      return Api(r);
    });
    engine::LogCapture log;
    const size_t before = server.To("/v1/boards/").size();
    client->SubmitScore(kBoard, 3, nullptr);
    ASSERT_TRUE(FramesUntil(*client, [&] { return server.To("/v1/boards/").size() == before + 1 &&
                                                  client->requestsInFlight() == 0; }));
    Frame(*client);
    EXPECT_EQ(client->queuedChanges(), c.dropped ? 0u : 1u);
    const bool refused = c.dropped && c.status != 200;
    EXPECT_EQ(log.Contains("the server refused a queued score (HTTP " + std::to_string(c.status) + " bad_field"),
              refused);
    // Clear what was kept before the next case.
    for (const auto& change : client->cache().All()) client->cache().Remove(change.seq);
    clockMs += 120000;
    Frame(*client);
  }
}

// A server that takes the requests and never answers: every call returns,
// the frames go on, the game hears its replies, the transfers wait.
TEST_F(OnlineTest, AServerThatNeverAnswersHoldsNoFrame) {
  client = MakeClient(/*timeoutMs=*/600000);
  ASSERT_TRUE(SignIn(*client));
  server.SetHandler([](const TestRequest&) { return TestReply{.hold = true}; });
  std::optional<bool> submitted;
  std::optional<ScorePage> page;
  client->SubmitScore(kBoard, 4, [&](bool ok) { submitted = ok; });
  client->LoadScores(kBoard, ScoreStart::Top, 10, [&](const ScorePage& p) { page = p; });
  client->LoadAchievements(nullptr);
  client->LoadProfiles({"a", "b"}, nullptr);
  client->OpenSavedGame("SAVED_GAMES", nullptr);
  client->IncrementEvent("shots", 1);
  ASSERT_TRUE(FramesUntil(*client, [&] { return server.held() >= 4; })) << "the requests reached the server";
  for (int i = 0; i < 50; ++i) Frame(*client);
  EXPECT_EQ(submitted, true) << "a score is taken once it is queued";
  EXPECT_FALSE(page.has_value()) << "the page waits for its reply";
  EXPECT_GE(client->requestsInFlight(), 5u) << "the transfers are still open, none was waited for";
  EXPECT_LE(server.held(), 4u) << "at most four requests at a time";
}

// A run that waits for its replies (a headless one) hears a slow server's
// answer at the next frame, whatever the server's pace; a window's frames
// never wait, so they are over before it comes.
TEST_F(OnlineTest, AWaitingRunHearsASlowReplyAtTheNextFrame) {
  for (const int waitMs : {0, 10000}) {
    SCOPED_TRACE(waitMs);
    client = MakeClient(5000, waitMs);
    ASSERT_TRUE(SignIn(*client));
    server.SetHandler([&](const TestRequest& r) {
      if (r.path.find("/scores") != std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return Api(r);
    });
    std::optional<ScorePage> page;
    client->LoadScores(kBoard, ScoreStart::Top, 10, [&](const ScorePage& p) { page = p; });
    Frame(*client);
    Frame(*client);
    EXPECT_EQ(page.has_value(), waitMs > 0) << "a waiting frame hears it; another is over before it comes";
    ASSERT_TRUE(FramesUntil(*client, [&] { return page.has_value(); }));
    client.reset();
    server.SetHandler([&](const TestRequest& r) { return Api(r); });
  }
}

}  // namespace
