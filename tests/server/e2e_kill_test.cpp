// reefpop-server killed with SIGKILL while saved games of up to 1 MiB are being
// committed, again and again at random moments: after each restart every
// version it holds is whole (its bytes match their size and SHA-256, and are
// the bytes that commit sent), and no commit it acknowledged is gone.
#include "tests/server/e2e_fixture.h"

#include <atomic>
#include <mutex>

#include "server/http/codec.h"
#include "server/store/crypto.h"

namespace {

using namespace e2e;

// The bytes of the commit numbered `n`: a size and content of its own, a
// whole MiB (the most a save may hold) every fourth one.
std::vector<uint8_t> SaveBytes(int n) {
  std::vector<uint8_t> b(n % 4 == 0 ? (1u << 20) : (1u << 18) - static_cast<size_t>(n % 97) * 1000);
  std::mt19937 gen(static_cast<uint32_t>(n));
  for (auto& x : b) x = static_cast<uint8_t>(gen());
  return b;
}

TEST(E2eKill, AKilledServerLeavesEverySavedVersionWholeOrAbsent) {
  ServerProcess server;
  const http_test::Reply reg =
      http_test::Request(server.port(), "POST", "/v1/players", json{{"name", "Ann"}}.dump());
  ASSERT_EQ(reg.status, 201) << reg.body;
  const std::string id = reg.Json()["player_id"], token = reg.Json()["token"];
  const std::string target = "/v1/players/" + id + "/saves/SAVED_GAMES";

  std::mt19937 gen(11);
  std::uniform_int_distribution<int> wait(150, 900);
  int64_t acknowledged = 0;  // the last version a reply gave
  std::map<int64_t, int> sentAs;  // version -> the commit's number, from the replies
  int commits = 0, replies = 0;
  for (int round = 0; round < 6; ++round) {
    std::atomic<bool> stop{false};
    std::mutex m;
    std::thread writer([&] {
      while (!stop) {
        int n;
        int64_t based;
        {
          std::lock_guard lock(m);
          n = ++commits;
          based = acknowledged;
        }
        const auto bytes = SaveBytes(n);
        const json body = {{"based_on", based},
                           {"play_time_ms", n},
                           {"description", "commit " + std::to_string(n)},
                           {"data", server::Base64(bytes.data(), bytes.size(), false)},
                           {"sha256", server::detail::Hex(server::detail::Sha256(bytes.data(), bytes.size()))}};
        const http_test::Reply r = http_test::Request(server.port(), "PUT", target, body.dump(), http_test::Bearer(token));
        if (r.status != 200) break;  // the server is gone
        std::lock_guard lock(m);
        acknowledged = r.Json()["version"];
        sentAs[acknowledged] = n;
        ++replies;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(wait(gen)));
    server.Kill9();
    stop = true;
    writer.join();
    server.Start();

    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(server.SqlValue("SELECT count(*) FROM saves WHERE size <> length(data) OR sha256 <> sha256(data)"), "0");
    const http_test::Reply heads = http_test::Request(server.port(), "GET", target, "", http_test::Bearer(token));
    if (acknowledged == 0 && heads.status == 404) continue;  // killed before the first commit
    ASSERT_EQ(heads.status, 200) << heads.body;
    const json list = heads.Json()["heads"];
    ASSERT_EQ(list.size(), 1u) << "each commit was based on the last one acknowledged: " << heads.body;
    const int64_t version = list[0]["version"];
    EXPECT_GE(version, acknowledged) << "an acknowledged commit is never lost";
    // Its bytes are those of the commit that made it (one whose reply the kill cut off included).
    const http_test::Reply read = http_test::Request(server.port(), "GET", target + "/versions/" + std::to_string(version), "",
                                                     http_test::Bearer(token));
    ASSERT_EQ(read.status, 200);
    const int n = list[0]["play_time_ms"];
    const auto want = SaveBytes(n);
    EXPECT_EQ(read.body, std::string(want.begin(), want.end())) << "commit " << n;
    if (sentAs.count(version)) {
      EXPECT_EQ(sentAs[version], n);
    }
    acknowledged = version;  // the next round builds on what is there
  }
  // Commits went through between the kills, and the kills cut some off.
  EXPECT_GE(replies, 3);
  EXPECT_GT(commits, replies);
}

}  // namespace
