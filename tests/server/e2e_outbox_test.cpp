// A level played while the server is down: its scores and achievement steps
// wait in the profile's outbox through a restart of the game, and reach the
// server once each when it is back.
#include "tests/server/e2e_fixture.h"

#include <algorithm>
#include <set>

namespace {

using namespace e2e;

TEST(E2eOutbox, ChangesMadeOfflineSurviveARestartAndArriveExactlyOnce) {
  ServerProcess server;
  TempDir dir;
  Game ann(server, dir / "ann", "Ann");
  ann.SetProgress(4, 0);
  ASSERT_TRUE(ann.Play("Common", "", kSettle).dump.is_object());  // registered while the server is up
  const std::string player = ann.PlayerId();
  ASSERT_FALSE(player.empty());
  const std::string keysOnServer = "SELECT key FROM idempotency WHERE player_id = '" + player + "' ORDER BY key";
  const auto keysBefore = server.Sql(keysOnServer);

  server.Stop();
  const Game::Run offline = ann.ClearALevel();
  EXPECT_EQ(offline.dump["popup"], "clear") << offline.log;
  const std::vector<std::string> queued = ann.OutboxKeys();
  // A score per freed crab and one for the level, and the achievements' steps.
  ASSERT_GE(queued.size(), static_cast<size_t>(kCrabsOfTheSmallMap + 1));
  EXPECT_EQ(std::set<std::string>(queued.begin(), queued.end()).size(), queued.size()) << "a key each";

  // The game starts again, the server still down: nothing is lost or made twice.
  ASSERT_TRUE(ann.Play("Common", "", kSettle).dump.is_object());
  EXPECT_EQ(ann.OutboxKeys(), queued);

  server.Start();
  const Game::Run back = ann.Play("Common", "", kSettle);
  EXPECT_TRUE(ann.OutboxKeys().empty()) << back.log;
  // On the server: exactly the queued changes, each applied once.
  std::vector<std::string> applied;
  for (const auto& row : server.Sql(keysOnServer))
    if (std::find(keysBefore.begin(), keysBefore.end(), row) == keysBefore.end()) applied.push_back(row[0]);
  std::vector<std::string> sorted = queued;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(applied, sorted);
  EXPECT_EQ(server.SqlValue("SELECT string_agg(board || '=' || score, ' ' ORDER BY board) FROM scores WHERE "
                            "period = 0 AND player_id = '" + player + "'"),
            "CgkIreefpop0EAIQAQ=5 CgkIreefpop0EAIQBQ=" + std::to_string(kCrabsOfTheSmallMap));

  // Another start sends nothing again, and its ranking has the level's count.
  const Game::Run again = ann.Play("Common", "", kSettle);
  EXPECT_EQ(again.dump["texts"]["txtUserScore"], "5 pts");
  EXPECT_EQ(server.Sql(keysOnServer).size(), keysBefore.size() + queued.size());
}

}  // namespace
