/*
 * Holds both lists in function-local statics, built on the first call and const from then on, so
 * threads can share them without a lock. The finders scan these lists in order.
 */
#include "server/store/catalogue.h"

#include "base/gpgs_ids.h"

namespace server {

const std::vector<BoardInfo>& GameBoards() {
  static const std::vector<BoardInfo> boards = {{std::string(GPGSIds::leaderboard_level), "Cleared levels"},
                                                {std::string(GPGSIds::leaderboard_rescue), "Rescued crabs"}};
  return boards;
}

const std::vector<AchievementInfo>& GameAchievements() {
  // The last number is totalSteps: "Ten levels" takes 10 steps, while "Deep reef" is a single step
  // although its text says 100.
  static const std::vector<AchievementInfo> list = {
      {std::string(GPGSIds::achievement_1), "First rescue", "Free your first baby crab", 1},
      {std::string(GPGSIds::achievement_2), "Ten levels", "Clear 10 levels", 10},
      {std::string(GPGSIds::achievement_3), "Crab keeper", "Free 100 baby crabs", 100},
      {std::string(GPGSIds::achievement_4), "Steady roof", "Clear a level before the roof comes down", 1},
      {std::string(GPGSIds::achievement_5), "Deep reef", "Reach level 100", 1},
  };
  return list;
}

// The pointer leads into the static list, so the caller does not own it; an unknown id gives null.
const BoardInfo* FindBoard(const std::string& id) {
  for (const auto& b : GameBoards())
    if (b.id == id) return &b;
  return nullptr;
}

const AchievementInfo* FindAchievement(const std::string& id) {
  for (const auto& a : GameAchievements())
    if (a.id == id) return &a;
  return nullptr;
}

}  // namespace server
