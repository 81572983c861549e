// Three machines' games on one server: each plays a level through, and the
// ranking scene of each shows all three in order, equal scores sharing a rank.
#include "tests/server/e2e_fixture.h"

namespace {

using namespace e2e;

TEST(E2eRanking, ThreeProfilesRankAgainstEachOtherWithSharedRanks) {
  ServerProcess server;
  TempDir dir;
  // Ann has cleared four levels before, Ben and Cat two: after this level 5, 3 and 3.
  Game ann(server, dir / "ann", "Ann"), ben(server, dir / "ben", "Ben"), cat(server, dir / "cat", "Cat");
  ann.SetProgress(4, 0);
  ben.SetProgress(2, 0);
  cat.SetProgress(2, 0);
  for (Game* g : {&ben, &ann, &cat}) {
    const Game::Run run = g->ClearALevel();
    ASSERT_TRUE(run.dump.is_object()) << run.log;
    EXPECT_EQ(run.dump["popup"], "clear") << run.log;
  }
  EXPECT_EQ(ann.Pref("miUserLevel"), 5);
  EXPECT_EQ(cat.Pref("miFish"), kCrabsOfTheSmallMap);

  // What the server holds: every player's best, reported by the game itself.
  const std::string board = "CgkIreefpop0EAIQAQ";
  EXPECT_EQ(server.SqlValue("SELECT score FROM scores WHERE period = 0 AND board = '" + board +
                            "' AND player_id = '" + ann.PlayerId() + "'"),
            "5");

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Ann", "No. 1"}, {"Ben", "No. 2"}, {"Cat", "No. 2"}};
  const std::map<std::string, std::string> score = {{"Ann", "5 pts"}, {"Ben", "3 pts"}, {"Cat", "3 pts"}};
  for (Game* g : {&ann, &cat}) {
    const Game::Run run = g->Play("Common", "", kSettle);
    ASSERT_TRUE(run.dump.is_object()) << run.log;
    const json& texts = run.dump["texts"];
    EXPECT_EQ(run.dump["ranking"]["offline"], false);
    // Ben cleared his level before Cat: of equal scores the earlier comes first.
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::string at = "[" + std::to_string(i) + "]";
      EXPECT_EQ(texts["txtRankerName" + at], expected[i].first) << run.dump.dump();
      EXPECT_EQ(texts["txtRankerRank" + at], expected[i].second);
      EXPECT_EQ(texts["txtRankerScore" + at], score.at(expected[i].first));
    }
    EXPECT_EQ(texts["txtRankerName[3]"], "") << "three players, three rows";
  }
  EXPECT_EQ(cat.Play("Common", "", kSettle).dump["texts"]["txtUserRank"], "No. 2") << "Cat's own row";
}

}  // namespace
