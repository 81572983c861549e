// Resource ids that the games service issued for this app. Placeholders of this build: a
// publisher replaces them with the ids of its own games-services project.
#pragma once

#include <string_view>

struct GPGSIds {
  static constexpr std::string_view leaderboard_level = "CgkIreefpop0EAIQAQ";
  static constexpr std::string_view achievement_2 = "CgkIreefpop0EAIQAw";
  static constexpr std::string_view achievement_3 = "CgkIreefpop0EAIQBA";
  static constexpr std::string_view achievement_1 = "CgkIreefpop0EAIQAg";
  static constexpr std::string_view leaderboard_rescue = "CgkIreefpop0EAIQBQ";
  static constexpr std::string_view achievement_4 = "CgkIreefpop0EAIQBg";
  static constexpr std::string_view achievement_5 = "CgkIreefpop0EAIQBw";
};
