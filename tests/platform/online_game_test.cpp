// The whole game, in an off-screen window, against the loopback server: the first start
// registers this profile and the ranking scene shows the server's rows; with
// the server gone the same scene shows the cached rows with the offline mark.
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/platform/online_fixture.h"

using namespace online_test;
using nlohmann::json;

namespace {

json RunRanking(const std::string& url, const std::filesystem::path& dir, const std::string& lang) {
  const auto dump = dir / "dump.json";
  std::filesystem::remove(dump);
  // An off-screen window keeps real time (a headless run would be over
  // before the network had answered).
  const std::string cmd = "SDL_VIDEODRIVER=offscreen " + std::string(REEFPOP_EXE) +
                          " --scene Common --fps 60 --seconds 1.5 --lang " + lang +
                          " --player Ann --services " + url + " --profile " + (dir / "profile").string() +
                          " --dump-state " + dump.string() + " --log " + (dir / "game.log").string() +
                          " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
  std::ifstream in(dump);
  return json::parse(in, nullptr, false);
}

TEST_F(OnlineTest, TheGameRanksWithTheServerAndMarksTheCachedRowsOffline) {
  json online = RunRanking(server.url(), dir, "en");
  ASSERT_TRUE(online.is_object());
  size_t registrations = 0;
  for (const auto& r : server.requests()) registrations += r.method == "POST" && r.path == "/v1/players";
  EXPECT_EQ(registrations, 1u);
  EXPECT_EQ(online["texts"]["txtRankerName[0]"], "Top");
  EXPECT_EQ(online["texts"]["txtRankerRank[2]"], "No. 2") << "a shared rank";
  EXPECT_EQ(online["ranking"]["offline"], false);
  EXPECT_FALSE(online["texts"].contains("txtOffline"));

  server.Stop();
  json offline = RunRanking(server.url(), dir, "ko");
  ASSERT_TRUE(offline.is_object());
  EXPECT_EQ(offline["ranking"]["offline"], true);
  EXPECT_EQ(offline["texts"]["txtOffline"], "오프라인");
  EXPECT_EQ(offline["texts"]["txtRankerName[0]"], "Top") << "the cached rows, names too";
  EXPECT_EQ(offline["texts"]["txtRankerName[2]"], "Low");
  std::ifstream log(dir / "game.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str().find(kSecret), std::string::npos);
}

}  // namespace
