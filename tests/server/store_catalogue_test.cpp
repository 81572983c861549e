// The server keeps its own copy of the game's boards and achievements (the
// game's catalogue reaches platform/, which the server does not link); the
// copy must stay the game's.
#include <gtest/gtest.h>

#include "base/services_catalogue.h"
#include "server/store/catalogue.h"

namespace {

TEST(StoreCatalogue, IsTheGamesOwn) {
  const ServicesCatalogue game = GameServicesCatalogue();
  const auto& boards = server::GameBoards();
  ASSERT_EQ(boards.size(), game.boards.size());
  for (size_t i = 0; i < boards.size(); ++i) {
    EXPECT_EQ(boards[i].id, game.boards[i].id);
    EXPECT_EQ(boards[i].title, game.boards[i].title);
    EXPECT_EQ(server::FindBoard(game.boards[i].id), &boards[i]);
  }
  const auto& achievements = server::GameAchievements();
  ASSERT_EQ(achievements.size(), game.achievements.size());
  for (size_t i = 0; i < achievements.size(); ++i) {
    EXPECT_EQ(achievements[i].id, game.achievements[i].id);
    EXPECT_EQ(achievements[i].name, game.achievements[i].name);
    EXPECT_EQ(achievements[i].description, game.achievements[i].description);
    EXPECT_EQ(achievements[i].totalSteps, game.achievements[i].totalSteps);
    EXPECT_EQ(server::FindAchievement(game.achievements[i].id), &achievements[i]);
  }
  EXPECT_EQ(server::FindBoard("CgkIreefpop0EAIQZZ"), nullptr);
  EXPECT_EQ(server::FindAchievement(""), nullptr);
}

}  // namespace
