// Saved games between machines through the server, by the game's own
// screens: a save made on one machine loads on a second one linked to the
// same player by a code, and two saves based on one version both stay until
// an open chooses between them by play time.
#include "tests/server/e2e_fixture.h"

namespace {

using namespace e2e;

// Game time at the end of a run for the outbox to drain.
constexpr double kReplies = 600;

// The keypad presses of a code shown as "ABCD-EFGH".
std::vector<std::string> Keys(const std::string& shown) {
  std::vector<std::string> keys;
  for (char c : shown)
    if (c != '-') keys.push_back(std::string("Type:") + c);
  return keys;
}

// Shows `from`'s link code and types it on `to`, which then plays as `from`'s player.
void Link(Game& from, Game& to) {
  const Game::Run shown = from.Press({{{"BtnRanking"}}, {{"BtnLink"}}, {{"BtnShowCode"}}});
  // "My code: ABCD-EFGH" and a line on how to use it.
  std::smatch found;
  const std::string shownText = shown.dump["texts"].value("txtLinkCode", "");
  ASSERT_TRUE(std::regex_search(shownText, found, std::regex("[A-Z2-9]{4}-[A-Z2-9]{4}"))) << shownText;
  std::vector<std::string> typing = Keys(found[0]);
  typing.push_back("BtnUseCode");
  const Game::Run linked = to.Press({{{"BtnRanking"}}, {{"BtnLink"}}, {typing}});
  EXPECT_EQ(to.PlayerId(), from.PlayerId()) << linked.dump.dump() << linked.log;
}

const std::vector<Game::Screen> kSave = {{{"BtnRanking"}}, {{"BtnSavedGames"}}, {{"ButtonSave"}, kReplies}};
const std::vector<Game::Screen> kLoad = {{{"BtnRanking"}}, {{"BtnSavedGames"}}, {{"ButtonLoad"}, kReplies}};

TEST(E2eSaves, ASaveMadeOnOneMachineLoadsOnASecondLinkedByACode) {
  ServerProcess server;
  TempDir dir;
  Game ann(server, dir / "ann", "Ann");
  ann.SetProgress(6, 40);
  ASSERT_EQ(ann.ClearALevel().dump["popup"], "clear");
  ASSERT_EQ(ann.Pref("miUserLevel"), 7);
  const Game::Run saved = ann.Press(kSave);
  const std::string player = ann.PlayerId();
  EXPECT_EQ(server.SqlValue("SELECT count(*) FROM saves WHERE player_id = '" + player + "'"), "1") << saved.log;

  // A second machine, a player of its own until it uses the code.
  Game bea(server, dir / "bea", "Bea");
  bea.SetProgress(0, 0);
  ASSERT_TRUE(bea.Play("Common", "", kSettle).dump.is_object());  // registered
  const std::string own = bea.PlayerId();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own, player);
  Link(ann, bea);
  EXPECT_EQ(bea.Pref("miUserLevel"), 0) << "nothing of the save until it is loaded";

  const Game::Run loaded = bea.Press(kLoad);
  EXPECT_EQ(bea.Pref("miUserLevel"), 7) << loaded.log;
  EXPECT_EQ(bea.Pref("miFish"), kCrabsOfTheSmallMap);
  // The save carried Ann's minutes played (40 and those of her runs since); Bea's count on from them.
  const int64_t savedMinutes =
      std::stoll(server.SqlValue("SELECT play_time_ms FROM saves WHERE player_id = '" + player + "'")) / 60000;
  EXPECT_GE(savedMinutes, 40);
  EXPECT_GE(bea.Pref("totalPlayTimeMinutes"), savedMinutes);
}

}  // namespace

namespace {

// Bea, linked to Ann's player, opens the save Ann made, then plays offline
// and saves over what she opened, while Ann saves again on her machine. Both
// saves were based on the one version: the server keeps both, and the next
// open takes the longer play (Ann's), whichever came last.
TEST(E2eSaves, TwoSavesBasedOnOneVersionStayBothAndTheLongestPlayIsLoaded) {
  ServerProcess server;
  TempDir dir;
  Game ann(server, dir / "ann", "Ann"), bea(server, dir / "bea", "Bea");
  ann.SetProgress(6, 500);
  ASSERT_EQ(ann.ClearALevel().dump["popup"], "clear");
  ann.Press(kSave);
  bea.SetProgress(2, 100);
  ASSERT_TRUE(bea.Play("Common", "", kSettle).dump.is_object());
  Link(ann, bea);
  const std::string player = ann.PlayerId();
  const std::string heads = "SELECT count(*) FROM saves WHERE player_id = '" + player + "'";
  bea.Press({{{"BtnRanking"}}, {{"BtnSavedGames"}, kReplies}});  // opens (and keeps) Ann's save

  ann.Press(kSave);  // based on her own last one: it replaces it
  EXPECT_EQ(server.SqlValue(heads), "1");

  server.Stop();
  bea.Press(kSave);  // offline: queued, based on what Bea opened
  server.Start();
  ASSERT_TRUE(bea.Play("Common", "", kSettle).dump.is_object());
  EXPECT_TRUE(bea.OutboxKeys().empty());
  EXPECT_EQ(server.SqlValue(heads), "2") << "a real conflict: neither overwrote the other";
  // The one sent last has the shorter play.
  EXPECT_EQ(server.SqlValue("SELECT play_time_ms < (SELECT max(play_time_ms) FROM saves WHERE player_id = '" +
                            player + "') FROM saves WHERE player_id = '" + player + "' ORDER BY version DESC LIMIT 1"),
            "t");

  EXPECT_EQ(bea.Pref("miUserLevel"), 2);
  bea.Press(kLoad);
  EXPECT_EQ(bea.Pref("miUserLevel"), 7) << "Ann's record, the longer play";
  EXPECT_GE(bea.Pref("totalPlayTimeMinutes"), 500);
  EXPECT_EQ(server.SqlValue(heads), "1") << "the open told the server which one it kept";
}

}  // namespace
