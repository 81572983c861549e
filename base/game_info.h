// One field per build setting, for tools that carry a product's settings as a record. The game
// itself reads USettings and never makes one.
#pragma once

#include <string>

struct GameInfo {
  std::string company_name;
  std::string package_name;
  std::string url_app;
  std::string url_publisher;
  std::string email;
  std::string email_subject;
  std::string default_inhouse;
  std::string default_ad_title;
  std::string leaderboard_1;
  std::string leaderboard_2;
  std::string leaderboard_3;
  std::string leaderboard_4;
  std::string leaderboard_5;
  std::string admob_id;
  std::string admob_interstitial;
  std::string admob_reward;
  std::string admob_native;
  bool use_saved_games = false;
  bool use_reward_video = false;
  bool use_multiplay_game = false;
  std::string share_title;
  std::string msg_alarm_1;
  std::string msg_alarm_2;
};
