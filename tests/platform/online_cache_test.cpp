// What the game reads while the server is away: the last page of each board,
// marked offline, with this machine's own scores; and the saved games'
// versions, conflicts and checksums.
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "tests/platform/online_fixture.h"

using namespace online_test;
using nlohmann::json;

namespace {

// Asks for ten rows of the board and plays the frames by hand until the callback has run. An empty
// result means no answer came within 4000 rounds of 2 ms, about eight seconds; a page that is not
// Valid() means the client did answer, but had nothing to show.
std::optional<ScorePage> Load(OnlineTest& t, OnlineGamesServices& c, ScoreStart start,
                              bool (OnlineTest::*)(GamesServices&) = nullptr) {
  (void)t;
  std::optional<ScorePage> page;
  c.LoadScores(kBoard, start, 10, [&](const ScorePage& p) { page = p; });
  for (int i = 0; i < 4000 && !page; ++i) {
    ++engine::Time::frameCount;
    c.DeliverDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return page;
}

// Goes through three states in order: offline with nothing cached, online, which fills the cache,
// and offline again, now served from that cache. The sign-in comes first because the offline steps
// need a known player.
TEST_F(OnlineTest, OfflinePagesComeFromTheCacheMarked) {
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  {
    // Signed in, but no board has been loaded yet, so the cache holds no page. The load must still
    // call back, with an invalid page, and not leave the caller waiting.
    server.Stop();
    auto none = Load(*this, *client, ScoreStart::Top);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Valid()) << "no page was ever cached";
    server.Start();
  }
  // This load also stores the top page that the offline checks below read, so it has to come
  // before the server stops.
  auto online = Load(*this, *client, ScoreStart::Top);
  ASSERT_TRUE(online && online->Valid());
  EXPECT_FALSE(online->offline);
  ASSERT_EQ(online->scores.size(), 3u);
  EXPECT_EQ(online->scores[2].rank, 2);

  server.Stop();
  client->SubmitScore(kBoard, 30, nullptr);  // made offline: the player's row shows it
  auto offline = Load(*this, *client, ScoreStart::Top);
  ASSERT_TRUE(offline && offline->Valid());
  EXPECT_TRUE(offline->offline);
  // Still three rows: the new score is shown in the player's existing row, the second, and does
  // not add a fourth.
  ASSERT_EQ(offline->scores.size(), 3u);
  EXPECT_EQ(offline->scores[0].playerId, "p-top");
  EXPECT_EQ(offline->scores[1].value, 30);
  ASSERT_TRUE(offline->playerScore);
  EXPECT_EQ(offline->playerScore->value, 30);
  EXPECT_EQ(offline->totalRows, 3);
  // With no token the caller has no further page to ask for, which could not be fetched offline
  // anyway.
  EXPECT_TRUE(offline->nextPageToken.empty());
  // The names on the cached page answer a profile query offline.
  std::optional<std::vector<PlayerProfile>> profiles;
  // Two ids are asked for and one comes back: an id without a cached name is left out of the list,
  // not returned as an empty profile.
  client->LoadProfiles({"p-low", "p-unknown"}, [&](const std::vector<PlayerProfile>& p) { profiles = p; });
  FramesUntil(*client, [&] { return profiles.has_value(); });
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].name, "Low");
  // A player-centred page was never cached: not the top one in its place.
  auto centred = Load(*this, *client, ScoreStart::PlayerCentered);
  ASSERT_TRUE(centred);
  EXPECT_FALSE(centred->Valid());
}

// The SHA-256 of the bytes as 64 lower-case hex digits, the high half of a byte first: 0xa7 gives
// "a7". The fake server's replies and the expected upload are both built with it.
std::string Hex(const std::string& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  std::string out;
  for (unsigned char c : d) {
    static const char* h = "0123456789abcdef";
    out += h[c >> 4];
    out += h[c & 15];
  }
  return out;
}

// Open takes the head with the longest play time and resolves the others;
// a commit is based on the version opened; a read checks the bytes' SHA-256.
TEST_F(OnlineTest, SavedGamesOpenTheLongestAndCommitOnIt) {
  const std::string good = "version five bytes";
  // The handler reads this by reference, so changing it later changes what the server sends for
  // version 5, while the head keeps the checksum of the good bytes.
  std::string served = good;
  auto meta = [](int version, int64_t played, const std::string& bytes) {
    return json{{"name", "SAVED_GAMES"}, {"version", version}, {"play_time_ms", played}, {"description", "d"},
                {"modified_ms", 5}, {"size", bytes.size()}, {"sha256", Hex(bytes)}, {"conflict", true}};
  };
  // The heads are set so that play time alone picks version 5: it has 9000 ms against 1000 and
  // 3000, yet is neither the first in the list nor the highest version.
  server.SetHandler([&](const TestRequest& r) {
    const std::string base = "/v1/players/" + kPlayer + "/saves/SAVED_GAMES";
    if (r.method == "GET" && r.path == base)
      return TestReply{200, json{{"name", "SAVED_GAMES"},
                                 {"heads", json::array({meta(4, 1000, "other"), meta(5, 9000, good),
                                                        meta(6, 3000, "third")})}}.dump()};
    if (r.method == "GET" && r.path == base + "/versions/5")
      return TestReply{200, served, {{"X-Content-SHA256", Hex(served)}, {"Content-Type", "application/octet-stream"}}};
    if (r.method == "POST" && r.path == base + "/resolve") return TestReply{200, R"({"heads": []})"};
    if (r.method == "PUT" && r.path == base)
      return TestReply{200, json{{"version", 7}, {"conflict", false}, {"heads", json::array()}}.dump()};
    // All other requests, registering and signing in among them, get the fixture's usual replies.
    return Api(r);
  });
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  std::optional<SavedGameMeta> opened;
  client->OpenSavedGame("SAVED_GAMES", [&](RequestStatus s, const SavedGameMeta& m) {
    EXPECT_EQ(s, RequestStatus::Success);
    opened = m;
  });
  ASSERT_TRUE(FramesUntil(*client, [&] { return opened.has_value(); }));
  EXPECT_EQ(opened->totalTimePlayedMs, 9000);

  std::optional<std::vector<uint8_t>> read;
  client->ReadSavedGame(*opened, [&](RequestStatus s, const std::vector<uint8_t>& b) {
    EXPECT_EQ(s, RequestStatus::Success);
    read = b;
  });
  ASSERT_TRUE(FramesUntil(*client, [&] { return read.has_value(); }));
  EXPECT_EQ(std::string(read->begin(), read->end()), good);

  const std::string next = "the next save";
  std::optional<RequestStatus> committed;
  client->CommitSavedGame(*opened, std::vector<uint8_t>(next.begin(), next.end()), 9500, "Saved game at now",
                          [&](RequestStatus s, const SavedGameMeta&) { committed = s; });
  // Waits for both the empty queue and the callback, as the checks below need the upload finished
  // and its status delivered.
  ASSERT_TRUE(FramesUntil(*client, [&] { return client->queuedChanges() == 0 && committed.has_value(); }));
  EXPECT_EQ(committed, RequestStatus::Success);
  const auto resolves = server.To("/v1/players/" + kPlayer + "/saves/SAVED_GAMES/resolve");
  ASSERT_EQ(resolves.size(), 1u);
  EXPECT_EQ(json::parse(resolves[0].body)["keep"], 5);
  const auto puts = server.To("/v1/players/" + kPlayer + "/saves/SAVED_GAMES", "PUT");
  ASSERT_EQ(puts.size(), 1u);
  const json body = json::parse(puts[0].body);
  // The commit names the version that was opened, 5, and not the highest head, 6.
  EXPECT_EQ(body["based_on"], 5);
  EXPECT_EQ(body["play_time_ms"], 9500);
  EXPECT_EQ(body["sha256"], Hex(next));
  // The bytes travel as base64 inside the JSON. "the next save" is 13 bytes: four groups of three
  // and one byte over, hence the "==" at the end.
  EXPECT_EQ(body["data"], "dGhlIG5leHQgc2F2ZQ==");
  EXPECT_EQ(client->cache().GetSavedGame("SAVED_GAMES")->version, 7) << "the next commit builds on the reply's";

  // A reopen finds version 5 again; its bytes now come back damaged.
  served = "version five bytez";
  // Cleared so that the wait below ends on the second open and not at once on the first one's
  // result.
  opened.reset();
  client->OpenSavedGame("SAVED_GAMES", [&](RequestStatus, const SavedGameMeta& m) { opened = m; });
  ASSERT_TRUE(FramesUntil(*client, [&] { return opened.has_value(); }));
  engine::LogCapture log;
  std::optional<RequestStatus> damaged;
  client->ReadSavedGame(*opened, [&](RequestStatus s, const std::vector<uint8_t>&) { damaged = s; });
  ASSERT_TRUE(FramesUntil(*client, [&] { return damaged.has_value(); }));
  EXPECT_EQ(damaged, RequestStatus::InternalError);
  EXPECT_TRUE(log.Contains("do not match their SHA-256"));
}

// Achievement steps count in the cache at once, as the server counts them
// (whole steps; only 100 % unlocks), and the list shows the higher of the
// server's steps and this machine's.
TEST_F(OnlineTest, AchievementStepsCountAtOnceAsTheServerCountsThem) {
  int serverSteps = 0;
  server.SetHandler([&](const TestRequest& r) {
    if (r.method == "GET" && r.path.ends_with("/achievements"))
      return TestReply{200, json{{"achievements", json::array({{{"achievement_id", "ach1"}, {"name", "First"},
                                                                 {"description", "the first"}, {"total_steps", 10},
                                                                 {"current_steps", serverSteps}, {"unlocked", false}}})}}
                                .dump()};
    return Api(r);
  });
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  // Loads the list anew and returns its one achievement. If none arrives in time, a default state
  // comes back and the checks on it fail.
  auto steps = [&]() {
    std::optional<AchievementState> got;
    client->LoadAchievements([&](bool ok, const std::vector<AchievementState>& list) {
      EXPECT_TRUE(ok);
      if (!list.empty()) got = list[0];
    });
    FramesUntil(*client, [&] { return got.has_value(); });
    return got.value_or(AchievementState{});
  };
  serverSteps = 2;  // made on another machine
  EXPECT_EQ(steps().currentSteps, 2);
  server.Stop();
  EXPECT_EQ(steps().currentSteps, 2) << "kept for offline";
  // 59 % of 10 steps is 5.9, which counts as 5 whole steps; that is more than the server's 2, so 5
  // is shown.
  client->ReportAchievementProgress("ach1", 59.0, nullptr);
  AchievementState a = steps();
  EXPECT_EQ(a.currentSteps, 5);
  EXPECT_FALSE(a.unlocked);
  client->IncrementAchievement("ach1", 3, nullptr);
  EXPECT_EQ(steps().currentSteps, 8);
  // 8 + 30 would be 38; the count stops at the total of 10, and reaching it unlocks the
  // achievement.
  client->IncrementAchievement("ach1", 30, nullptr);
  a = steps();
  EXPECT_EQ(a.currentSteps, 10) << "up to the total";
  EXPECT_TRUE(a.unlocked);
  // The server is still stopped, so the report and the two increments all wait, each as its own
  // entry.
  EXPECT_EQ(client->queuedChanges(), 3u);
}

// A save still waiting in the outbox is this machine's newest: an open that
// meanwhile finds the server's older head keeps it, and reads it back.
TEST_F(OnlineTest, AnOpenWhileACommitWaitsKeepsTheWaitingSave) {
  const std::string old = "the server's older save";
  auto head = json{{"name", "SAVED_GAMES"}, {"version", 3}, {"play_time_ms", 1000}, {"description", "old"},
                   {"modified_ms", 5}, {"size", old.size()}, {"sha256", Hex(old)}, {"conflict", false}};
  server.SetHandler([&](const TestRequest& r) {
    const std::string base = "/v1/players/" + kPlayer + "/saves/SAVED_GAMES";
    if (r.method == "GET" && r.path == base)
      return TestReply{200, json{{"name", "SAVED_GAMES"}, {"heads", json::array({head})}}.dump()};
    if (r.method == "GET" && r.path == base + "/versions/3")
      return TestReply{200, old, {{"X-Content-SHA256", Hex(old)}, {"Content-Type", "application/octet-stream"}}};
    // Every upload is answered with 503, so the commit stays in the queue for the rest of the
    // test.
    if (r.method == "PUT" && r.path == base) return TestReply{503, R"({"error": "unavailable", "message": "db"})"};
    return Api(r);
  });
  client = MakeClient();
  ASSERT_TRUE(SignIn(*client));
  auto open = [&] {
    std::optional<SavedGameMeta> opened;
    client->OpenSavedGame("SAVED_GAMES", [&](RequestStatus s, const SavedGameMeta& m) {
      EXPECT_EQ(s, RequestStatus::Success);
      opened = m;
    });
    EXPECT_TRUE(FramesUntil(*client, [&] { return opened.has_value(); }));
    return opened.value_or(SavedGameMeta{});
  };
  const SavedGameMeta first = open();
  const std::string mine = "my newer save";
  client->CommitSavedGame(first, std::vector<uint8_t>(mine.begin(), mine.end()), 5000, "Saved game at now", nullptr);
  // Once the PUT has reached the server, the save is known to have been tried and not merely
  // queued.
  ASSERT_TRUE(FramesUntil(*client, [&] { return !server.To("/v1/players/" + kPlayer + "/saves/SAVED_GAMES", "PUT").empty(); }));
  ASSERT_EQ(client->queuedChanges(), 1u) << "the 503 keeps the commit";

  // The server still offers version 3 with 1000 ms; the waiting save has 5000 ms and must win.
  const SavedGameMeta again = open();
  EXPECT_EQ(again.totalTimePlayedMs, 5000) << "the waiting save, not the server's older head";
  std::optional<std::vector<uint8_t>> read;
  client->ReadSavedGame(again, [&](RequestStatus s, const std::vector<uint8_t>& b) {
    EXPECT_EQ(s, RequestStatus::Success);
    read = b;
  });
  ASSERT_TRUE(FramesUntil(*client, [&] { return read.has_value(); }));
  // The server would send the old text for version 3, so these bytes can only come from this
  // machine's own copy.
  EXPECT_EQ(std::string(read->begin(), read->end()), mine);
}

}  // namespace
