// The player's account on this machine: registered once, its token kept for
// the owner alone and never logged; a link code moves the machine to
// another player.
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "tests/platform/online_fixture.h"

using namespace online_test;
using nlohmann::json;

namespace {

size_t Registrations(const TestServer& server) {
  size_t n = 0;
  for (const auto& r : server.requests()) n += r.method == "POST" && r.path == "/v1/players";
  return n;
}

mode_t ModeOf(const std::filesystem::path& file) {
  struct stat st{};
  if (stat(file.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Registers on the first sign-in only; a second client on the profile signs in
// with the kept token.
TEST_F(OnlineTest, RegistersOnceAndKeepsTheTokenForItsOwnerAlone) {
  const mode_t old = umask(0);  // the file's mode must not hang on the umask
  client = MakeClient();
  const bool signedIn = SignIn(*client);
  umask(old);
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(client->LocalPlayerId(), kPlayer);
  const auto file = dir / OnlineGamesServices::kAccountFile;
  EXPECT_EQ(ModeOf(file), 0600u);
  ASSERT_EQ(Registrations(server), 1u);
  EXPECT_EQ(json::parse(server.To("/v1/players", "POST")[0].body)["name"], "Ann");
  std::optional<int> days;
  client->LoadPlayerStats([&](const PlayerStats& s) { days = s.daysSinceLastPlayed; });
  FramesUntil(*client, [&] { return days.has_value(); });
  EXPECT_EQ(days, 3);

  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  EXPECT_EQ(Registrations(server), 1u) << "registered again";
  EXPECT_EQ(server.To("/v1/players/" + kPlayer + "/sign-in").back().Header("authorization"), "Bearer " + kToken);
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << "a temporary file left behind";
}

// A whole session, with refusals, failures and a link, says nothing of the secret.
TEST_F(OnlineTest, NoLogLineHoldsTheSecret) {
  engine::LogCapture log;
  int scores = 0;
  server.SetHandler([&](const TestRequest& r) {
    if (r.path.ends_with("/scores") && r.method == "POST" && ++scores <= 2)
      return TestReply{scores == 1 ? 500 : 400, R"({"error": "bad_field", "message": "x", "field": "score"})"};
    if (r.path.ends_with("/link-codes")) return TestReply{201, R"({"code": "ABCD-EFGH", "expires_in_s": 600})"};
    if (r.path == "/v1/links")
      return TestReply{201, json{{"player_id", "p-two"}, {"installation_id", "9"}, {"token", kToken + "2"},
                                 {"name", "Bo"}}.dump()};
    return Api(r);
  });
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  client->SubmitScore(kBoard, 3, nullptr);
  client->SubmitScore(kBoard, 4, nullptr);
  FramesUntil(*client, [&] { return scores >= 1 && client->requestsInFlight() == 0; });
  clockMs += 5000;
  ASSERT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0; }));
  std::string code;
  client->MakeLinkCode([&](RequestStatus, const std::string& c, int) { code = c; });
  FramesUntil(*client, [&] { return !code.empty(); });
  std::optional<bool> linked;
  client->RedeemLinkCode("abcd-efgh", [&](bool ok) { linked = ok; });
  FramesUntil(*client, [&] { return linked.has_value(); });
  EXPECT_EQ(linked, true);
  server.Stop();
  client->LoadScores(kBoard, ScoreStart::Top, 5, nullptr);
  client->SubmitScore(kBoard, 9, nullptr);
  FramesUntil(*client, [&] { return !client->reachable(); });
  client.reset();
  ASSERT_GT(log.Lines().size(), 3u);
  EXPECT_TRUE(log.Contains("refused a queued score")) << "the session had its refusal";
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("rp1."), std::string::npos) << line.text;
  }
}

// A redeemed code: the new token replaces the old one, the machine plays as
// the linked player, the old player's cache is gone, the queued changes go
// to the linked player.
TEST_F(OnlineTest, ALinkCodeSwitchesThePlayer) {
  server.SetHandler([&](const TestRequest& r) {
    if (r.path == "/v1/links" && json::parse(r.body)["code"] == "WXYZ-2345")
      return TestReply{201, json{{"player_id", "p-two"}, {"installation_id", "9"}, {"token", "rp1.two.secret2"},
                                 {"name", "Bo"}}.dump()};
    if (r.path == "/v1/links") return TestReply{404, R"({"error": "unknown_code", "message": "no"})"};
    if (r.path.ends_with("/sign-in"))
      return TestReply{200, json{{"player_id", r.path.find("p-two") != std::string::npos ? "p-two" : kPlayer},
                                 {"name", r.path.find("p-two") != std::string::npos ? "Bo" : "Ann"}}.dump()};
    return Api(r);
  });
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  client->LoadScores(kBoard, ScoreStart::Top, 5, nullptr);
  FramesUntil(*client, [&] { return client->cache().Page(kBoard, "top").has_value(); });

  std::optional<bool> wrong;
  client->RedeemLinkCode("AAAA-BBBB", [&](bool ok) { wrong = ok; });
  FramesUntil(*client, [&] { return wrong.has_value(); });
  EXPECT_EQ(wrong, false);
  EXPECT_EQ(client->LocalPlayerId(), kPlayer) << "a refused code changes nothing";

  server.Stop();
  client->SubmitScore(kBoard, 11, nullptr);
  FramesUntil(*client, [&] { return !client->reachable(); });
  server.Start();
  std::optional<bool> linked;
  client->RedeemLinkCode("WXYZ-2345", [&](bool ok) { linked = ok; });
  FramesUntil(*client, [&] { return linked.has_value(); });
  EXPECT_EQ(linked, true);
  EXPECT_EQ(client->LocalPlayerId(), "p-two");
  EXPECT_EQ(client->LocalPlayerName(), "Bo");
  EXPECT_FALSE(client->cache().Page(kBoard, "top").has_value()) << "the old player's page stayed";
  std::ifstream in(dir / OnlineGamesServices::kAccountFile);
  EXPECT_EQ(json::parse(in)["token"], "rp1.two.secret2");
  EXPECT_EQ(ModeOf(dir / OnlineGamesServices::kAccountFile), 0600u);
  clockMs += 60000;
  ASSERT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0; }));
  const auto posts = server.To("/v1/boards/" + kBoard + "/scores", "POST");
  ASSERT_EQ(posts.size() >= 1, true);
  EXPECT_EQ(json::parse(posts.back().body)["player_id"], "p-two");
  EXPECT_EQ(posts.back().Header("authorization"), "Bearer rp1.two.secret2");
}

// A first start without the server: the sign-in fails, and registering is
// tried again, later, until the server answers; then the player is signed in.
TEST_F(OnlineTest, AFirstStartOfflineRegistersOnceTheServerAnswers) {
  server.Stop();
  client = MakeClient();
  EXPECT_FALSE(SignIn(*client));
  EXPECT_FALSE(client->IsSignedIn());
  server.Start();
  for (int i = 0; i < 50; ++i) Frame(*client);
  EXPECT_EQ(Registrations(server), 0u) << "tried again before its backoff";
  clockMs += 60000;
  ASSERT_TRUE(FramesUntil(*client, [&] { return client->IsSignedIn(); }));
  EXPECT_EQ(client->LocalPlayerId(), kPlayer);
  EXPECT_EQ(Registrations(server), 1u);
}

// A game that quits while its registering is on the way waits a moment for
// it, so the next start does not register the machine again.
TEST_F(OnlineTest, QuittingWhileRegisteringKeepsTheAccount) {
  server.SetHandler([](const TestRequest& r) {
    if (r.path == "/v1/players") std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return Api(r);
  });
  client = MakeClient();
  client->SignIn(nullptr);
  Frame(*client);
  client.reset();
  EXPECT_TRUE(std::filesystem::exists(dir / OnlineGamesServices::kAccountFile));
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  EXPECT_EQ(Registrations(server), 1u);
}

// A token goes into a header: one from the server or the account file that
// could break it (a line break, a blank) is refused and never sent.
TEST_F(OnlineTest, ATokenThatCouldBreakAHeaderIsNeverUsed) {
  server.SetHandler([](const TestRequest& r) {
    if (r.path == "/v1/players")
      return TestReply{201, json{{"player_id", kPlayer}, {"token", "rp1.a.b\r\nX-Evil: 1"}, {"name", "Ann"}}.dump()};
    return Api(r);
  });
  client = MakeClient();
  EXPECT_FALSE(SignIn(*client));
  EXPECT_FALSE(std::filesystem::exists(dir / OnlineGamesServices::kAccountFile));
  client.reset();

  std::ofstream(dir / OnlineGamesServices::kAccountFile)
      << json{{"player_id", kPlayer}, {"name", "Ann"}, {"token", "rp1.a b"}}.dump();
  server.SetHandler(Api);
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  EXPECT_EQ(Registrations(server), 2u) << "the kept account was not used: registered anew";
  for (const auto& r : server.requests()) EXPECT_EQ(r.Header("authorization").find("rp1.a"), std::string::npos);
}

}  // namespace
