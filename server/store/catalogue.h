// The game's boards and achievements as the server offers them: the ids of
// base/gpgs_ids.h, the titles, names and sizes of base/services_catalogue.cpp
// (copied: that file reaches the desktop services of platform/, which the
// server does not link).
#pragma once

#include <string>
#include <vector>

namespace server {

struct BoardInfo {
  std::string id;
  std::string title;
};
struct AchievementInfo {
  std::string id;
  std::string name;
  std::string description;
  int totalSteps = 1;
};

const std::vector<BoardInfo>& GameBoards();
const std::vector<AchievementInfo>& GameAchievements();
const BoardInfo* FindBoard(const std::string& id);
const AchievementInfo* FindAchievement(const std::string& id);

}  // namespace server
