// Which route a request is for, its body's cap, and the /metrics text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/http/api.h"
#include "server/http/metrics.h"

namespace {

TEST(HttpRoutes, EveryRouteIsFoundByItsPattern) {
  const server::Settings settings;
  struct Case {
    const char* method;
    const char* target;
    const char* pattern;
  };
  for (const Case& c : std::vector<Case>{
           {"POST", "/v1/players", "/v1/players"},
           {"POST", "/v1/links", "/v1/links"},
           {"POST", "/v1/players/p1/link-codes", "/v1/players/{player_id}/link-codes"},
           {"POST", "/v1/players/p1/sign-in", "/v1/players/{player_id}/sign-in"},
           {"PUT", "/v1/players/p1/name", "/v1/players/{player_id}/name"},
           {"GET", "/v1/players/p1/stats", "/v1/players/{player_id}/stats"},
           {"GET", "/v1/profiles?ids=a,b", "/v1/profiles"},
           {"GET", "/v1/boards", "/v1/boards"},
           {"POST", "/v1/boards/B/scores", "/v1/boards/{board_id}/scores"},
           {"GET", "/v1/boards/B/scores?span=week&count=3", "/v1/boards/{board_id}/scores"},
           {"GET", "/v1/players/p1/achievements", "/v1/players/{player_id}/achievements"},
           {"POST", "/v1/players/p1/achievements/A/progress",
            "/v1/players/{player_id}/achievements/{achievement_id}/progress"},
           {"POST", "/v1/players/p1/achievements/A/increment",
            "/v1/players/{player_id}/achievements/{achievement_id}/increment"},
           {"POST", "/v1/players/p1/events/E/increment", "/v1/players/{player_id}/events/{event_id}/increment"},
           {"GET", "/v1/players/p1/saves", "/v1/players/{player_id}/saves"},
           {"GET", "/v1/players/p1/saves/slot", "/v1/players/{player_id}/saves/{name}"},
           {"GET", "/v1/players/p1/saves/slot/versions/3", "/v1/players/{player_id}/saves/{name}/versions/{version}"},
           {"PUT", "/v1/players/p1/saves/slot", "/v1/players/{player_id}/saves/{name}"},
           {"POST", "/v1/players/p1/saves/slot/resolve", "/v1/players/{player_id}/saves/{name}/resolve"},
           {"DELETE", "/v1/players/p1/saves/slot", "/v1/players/{player_id}/saves/{name}"},
           {"GET", "/v1/config", "/v1/config"},
           {"GET", "/healthz", "/healthz"},
           {"GET", "/metrics", "/metrics"},
       }) {
    const auto route = server::Api::Match(settings, c.method, c.target);
    EXPECT_GE(route.index, 0) << c.method << " " << c.target;
    EXPECT_EQ(route.pattern, c.pattern) << c.method << " " << c.target;
  }
}

TEST(HttpRoutes, UnknownPathsAndWrongMethodsAreTold) {
  const server::Settings settings;
  struct Case {
    const char* method;
    const char* target;
    int index;
    const char* pattern;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", "/v2/boards", -1, "unmatched"},
           {"GET", "/v1/boards/B", -1, "unmatched"},
           {"GET", "/v1/players/p1/saves/slot/extra", -1, "unmatched"},
           {"GET", "/", -1, "unmatched"},
           {"DELETE", "/v1/boards", -2, "/v1/boards"},
           {"GET", "/v1/players", -2, "/v1/players"},
           {"PATCH", "/v1/players/p1/saves/slot", -2, "/v1/players/{player_id}/saves/{name}"},
           {"POST", "/metrics", -2, "/metrics"},
       }) {
    const auto route = server::Api::Match(settings, c.method, c.target);
    EXPECT_EQ(route.index, c.index) << c.method << " " << c.target;
    EXPECT_EQ(route.pattern, c.pattern) << c.method << " " << c.target;
  }
}

TEST(HttpRoutes, OnlyASavedGamesPutHasTheLargeCap) {
  server::Settings settings;
  settings.bodyCap = 100;
  settings.saveBytesCap = 3000;
  EXPECT_EQ(server::Api::Match(settings, "PUT", "/v1/players/p/saves/s").bodyCap, settings.SaveBodyCap());
  EXPECT_GE(settings.SaveBodyCap(), 4000u);
  for (const char* target : {"/v1/players", "/v1/players/p/saves/s/resolve", "/v1/players/p/name", "/nowhere"})
    EXPECT_EQ(server::Api::Match(settings, "POST", target).bodyCap, 100u) << target;
  EXPECT_EQ(server::Api::Match(settings, "PUT", "/v1/players/p/name").bodyCap, 100u);
}

TEST(HttpMetrics, CountsByPatternAndStatusWithACumulativeHistogram) {
  server::Metrics metrics;
  metrics.CountRequest("/v1/boards/{board_id}/scores", 200, 0.0004);
  metrics.CountRequest("/v1/boards/{board_id}/scores", 200, 0.003);
  metrics.CountRequest("/v1/boards/{board_id}/scores", 401, 0.003);
  metrics.CountRequest("/v1/boards/{board_id}/scores", 200, 7.0);
  metrics.CountRateLimited();
  const std::string text = metrics.Render({8, 3, 5});
  auto has = [&text](const std::string& line) { return text.find(line + "\n") != std::string::npos; };
  EXPECT_TRUE(has("reefpop_http_requests_total{route=\"/v1/boards/{board_id}/scores\",status=\"200\"} 3")) << text;
  EXPECT_TRUE(has("reefpop_http_requests_total{route=\"/v1/boards/{board_id}/scores\",status=\"401\"} 1"));
  const std::string h = "reefpop_http_request_duration_seconds";
  const std::string r = "{route=\"/v1/boards/{board_id}/scores\"";
  EXPECT_TRUE(has(h + "_bucket" + r + ",le=\"0.0005\"} 1")) << text;
  EXPECT_TRUE(has(h + "_bucket" + r + ",le=\"0.005\"} 3"));
  EXPECT_TRUE(has(h + "_bucket" + r + ",le=\"2.5\"} 3"));
  EXPECT_TRUE(has(h + "_bucket" + r + ",le=\"+Inf\"} 4"));
  EXPECT_TRUE(has(h + "_count" + r + "} 4"));
  EXPECT_TRUE(has("reefpop_db_pool_connections{state=\"idle\"} 5"));
  EXPECT_TRUE(has("reefpop_db_pool_connections{state=\"busy\"} 3"));
  EXPECT_TRUE(has("reefpop_db_pool_size 8"));
  EXPECT_TRUE(has("reefpop_rate_limited_total 1"));
}

}  // namespace
