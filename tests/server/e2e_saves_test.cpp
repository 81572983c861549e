// Saved games between machines through the server, by the game's own
// screens: a save made on one machine loads on a second one linked to the
// same player by a code.
#include "tests/server/e2e_fixture.h"

namespace {

using namespace e2e;

// Game time for the server's replies to arrive (a headless run is not slowed down).
constexpr double kReplies = 600;

// The keypad presses of a code shown as "ABCD-EFGH".
std::vector<std::string> Keys(const std::string& shown) {
  std::vector<std::string> keys;
  for (char c : shown)
    if (c != '-') keys.push_back(std::string("Type:") + c);
  return keys;
}

TEST(E2eSaves, ASaveMadeOnOneMachineLoadsOnASecondLinkedByACode) {
  ServerProcess server;
  TempDir dir;
  Game ann(server, dir / "ann", "Ann");
  ann.SetProgress(6, 40);
  ASSERT_EQ(ann.ClearALevel().dump["popup"], "clear");
  ASSERT_EQ(ann.Pref("miUserLevel"), 7);
  const Game::Run saved = ann.Press({{{"BtnRanking"}}, {{"BtnSavedGames"}}, {{"ButtonSave"}, kReplies}});
  const std::string player = ann.PlayerId();
  EXPECT_EQ(server.SqlValue("SELECT count(*) FROM saves WHERE player_id = '" + player + "'"), "1") << saved.log;

  const Game::Run shown = ann.Press({{{"BtnRanking"}}, {{"BtnLink"}}, {{"BtnShowCode"}}});
  // "My code: ABCD-EFGH" and a line on how to use it.
  std::smatch found;
  const std::string shownText = shown.dump["texts"].value("txtLinkCode", "");
  ASSERT_TRUE(std::regex_search(shownText, found, std::regex("[A-Z2-9]{4}-[A-Z2-9]{4}"))) << shownText;
  const std::string code = found[0];

  // A second machine, a player of its own until it uses the code.
  Game bea(server, dir / "bea", "Bea");
  bea.SetProgress(0, 0);
  ASSERT_TRUE(bea.Play("Common", "", 300).dump.is_object());  // registered
  const std::string own = bea.PlayerId();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own, player);
  std::vector<std::string> typing = Keys(code);
  typing.push_back("BtnUseCode");
  const Game::Run linked = bea.Press({{{"BtnRanking"}}, {{"BtnLink"}}, {typing}});
  EXPECT_EQ(bea.PlayerId(), player) << linked.dump.dump() << linked.log;
  EXPECT_EQ(bea.Pref("miUserLevel"), 0) << "nothing of the save until it is loaded";

  const Game::Run loaded = bea.Press({{{"BtnRanking"}}, {{"BtnSavedGames"}}, {{"ButtonLoad"}, kReplies}});
  EXPECT_EQ(bea.Pref("miUserLevel"), 7) << loaded.log;
  EXPECT_EQ(bea.Pref("miFish"), kCrabsOfTheSmallMap);
  // The save carried Ann's minutes played (40 and those of her runs since); Bea's count on from them.
  const int64_t savedMinutes =
      std::stoll(server.SqlValue("SELECT play_time_ms FROM saves WHERE player_id = '" + player + "'")) / 60000;
  EXPECT_GE(savedMinutes, 40);
  EXPECT_GE(bea.Pref("totalPlayTimeMinutes"), savedMinutes);
}

}  // namespace
