// The server over a real database of the test cluster, spoken to over
// loopback: the refusals of every kind, the reply shapes, the timeouts,
// /metrics, and a database that goes down and comes back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "server/http/codec.h"
#include "server/http/page_token.h"
#include "tests/server/http_client.h"

namespace {

using http_test::Bearer;
using http_test::Connect;
using http_test::Headers;
using http_test::LiveServer;
using http_test::Reply;
using nlohmann::json;

constexpr const char* kLevels = "CgkIreefpop0EAIQAQ";
constexpr const char* kRescue = "CgkIreefpop0EAIQBQ";

std::string SaveBody(const std::vector<uint8_t>& bytes, int64_t basedOn = 0, int64_t playTime = 1000) {
  return json{{"based_on", basedOn},
              {"play_time_ms", playTime},
              {"description", "Saved game at 2027-01-03 05:00:00"},
              {"data", server::Base64(bytes.data(), bytes.size(), false)},
              {"sha256", server::Sha256Hex(bytes.data(), bytes.size())}}
      .dump();
}

// Whether the server closed `fd` within `seconds` (poll says readable and recv reads the end).
bool ClosedWithin(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char c;
  return recv(fd, &c, 1, 0) <= 0;
}

// Sends `text` on a new connection and reads until the server closes it or
// `replies` whole replies of `{}` have come.
std::string Exchange(uint16_t port, const std::string& text, size_t replies) {
  const int fd = Connect(port);
  if (fd < 0) return {};
  send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  auto count = [&got] {
    size_t n = 0;
    for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos; at = got.find("HTTP/1.1 ", at + 1)) ++n;
    return n;
  };
  while (count() < replies || got.size() < 2 || got.substr(got.size() - 1) != "}") {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

TEST(HttpServer, AMissingBadOrUnknownTokenIs401) {
  LiveServer s;
  const auto a = s.Register("Ann");
  ASSERT_FALSE(a.token.empty());
  std::string wrongSecret = a.token;
  wrongSecret.back() = wrongSecret.back() == 'A' ? 'B' : 'A';
  std::string otherInstallation = a.token;
  otherInstallation[4] = otherInstallation[4] == 'a' ? 'b' : 'a';
  const std::string stats = "/v1/players/" + a.id + "/stats";
  struct Case {
    const char* what;
    Headers headers;
  };
  for (const Case& c : std::vector<Case>{
           {"no header", {}},
           {"another scheme", {{"Authorization", "Basic " + a.token}}},
           {"no token", {{"Authorization", "Bearer "}}},
           {"not a token", {{"Authorization", "Bearer hello"}}},
           {"a wrong secret", Bearer(wrongSecret)},
           {"an unknown installation", Bearer(otherInstallation)},
           {"a token with more after it", Bearer(a.token + "x")},
       }) {
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"GET", stats}, {"GET", "/v1/boards"}, {"GET", std::string("/v1/boards/") + kLevels + "/scores"}}) {
      const Reply r = s.Call(method, target, {}, c.headers);
      EXPECT_EQ(r.status, 401) << c.what << " " << target;
      EXPECT_EQ(r.Error(), "unauthorized") << c.what << " " << target;
    }
  }
  EXPECT_EQ(s.Call("GET", stats, {}, Bearer(a.token)).status, 200);
  EXPECT_EQ(s.Call("GET", stats, {}, {{"Authorization", "bearer " + a.token}}).status, 200);
}

TEST(HttpServer, AnotherPlayersResourcesAndAScoreInTheirNameAre403) {
  LiveServer s;
  const auto a = s.Register("Ann");
  const auto b = s.Register("Bob");
  const std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_EQ(s.Call("PUT", "/v1/players/" + b.id + "/saves/slot", SaveBody(bytes), Bearer(b.token)).status, 200);
  const std::string bob = "/v1/players/" + b.id;
  struct Case {
    std::string method;
    std::string target;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {"GET", bob + "/saves", ""},
           {"GET", bob + "/saves/slot", ""},
           {"GET", bob + "/saves/slot/versions/1", ""},
           {"PUT", bob + "/saves/slot", SaveBody(bytes, 1)},
           {"POST", bob + "/saves/slot/resolve", R"({"keep": 1})"},
           {"DELETE", bob + "/saves/slot", ""},
           {"GET", bob + "/stats", ""},
           {"PUT", bob + "/name", R"({"name": "Mallory"})"},
           {"POST", bob + "/link-codes", ""},
           {"POST", bob + "/sign-in", ""},
           {"GET", bob + "/achievements", ""},
           {"POST", std::string("/v1/boards/") + kLevels + "/scores", json{{"player_id", b.id}, {"score", 9}}.dump()},
       }) {
    const Reply r = s.Call(c.method, c.target, c.body, Bearer(a.token));
    EXPECT_EQ(r.status, 403) << c.method << " " << c.target;
    EXPECT_EQ(r.Error(), "forbidden") << c.method << " " << c.target;
  }
  // Bob's save is still his, whole; his board has no score from Ann's token.
  const Reply heads = s.Call("GET", bob + "/saves/slot", {}, Bearer(b.token));
  ASSERT_EQ(heads.status, 200);
  EXPECT_EQ(heads.Json()["heads"].size(), 1u);
  EXPECT_EQ(heads.Json()["heads"][0]["version"], 1);
  const Reply board = s.Call("GET", std::string("/v1/boards/") + kLevels + "/scores", {}, Bearer(b.token));
  EXPECT_EQ(board.Json()["total"], 0);
}

TEST(HttpServer, ABodyOverItsCapIs413) {
  server::Settings settings = http_test::TestSettings();
  settings.bodyCap = 1000;
  settings.saveBytesCap = 30000;
  LiveServer s(settings);
  const auto a = s.Register("Ann");
  const std::string slot = "/v1/players/" + a.id + "/saves/slot";
  const std::string over(1001, ' ');
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/v1/players"}, {"PUT", "/v1/players/" + a.id + "/name"}, {"POST", slot + "/resolve"}}) {
    const Reply r = s.Call(method, target, over + "{}", Bearer(a.token));
    EXPECT_EQ(r.status, 413) << target;
    EXPECT_EQ(r.Error(), "too_large") << target;
  }
  // A saved game at its cap goes in; one byte more does not, though its body
  // is within the body cap; a body beyond the body cap is refused unread.
  const std::vector<uint8_t> full(30000, 7);
  EXPECT_EQ(s.Call("PUT", slot, SaveBody(full), Bearer(a.token)).status, 200);
  const std::vector<uint8_t> more(30001, 7);
  const std::string moreBody = SaveBody(more, 1);
  ASSERT_LT(moreBody.size(), settings.SaveBodyCap());
  EXPECT_EQ(s.Call("PUT", slot, moreBody, Bearer(a.token)).Error(), "too_large");
  const Reply huge = s.Call("PUT", slot, SaveBody(std::vector<uint8_t>(40000, 7), 1), Bearer(a.token));
  EXPECT_EQ(huge.status, 413);
  // The refused ones left nothing behind.
  EXPECT_EQ(s.Call("GET", slot, {}, Bearer(a.token)).Json()["heads"][0]["version"], 1);
  // A chunked body is held to the cap as well.
  const std::string chunked =
      "POST /v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "3e9\r\n" +
      over + "\r\n0\r\n\r\n";
  EXPECT_EQ(Exchange(s.port(), chunked, 1).substr(0, 12), "HTTP/1.1 413");
}

TEST(HttpServer, ASavedGameOfOneMebibyteGoesInAndOneByteMoreDoesNot) {
  LiveServer s;  // the shipped caps
  const auto a = s.Register("Ann");
  const std::string slot = "/v1/players/" + a.id + "/saves/slot";
  std::vector<uint8_t> full(1024 * 1024);
  for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const Reply in = s.Call("PUT", slot, SaveBody(full), Bearer(a.token));
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_EQ(in.Json()["heads"][0]["size"], 1024 * 1024);
  const Reply back = s.Call("GET", slot + "/versions/1", {}, Bearer(a.token));
  EXPECT_TRUE(back.body == std::string(full.begin(), full.end()));
  full.push_back(0);
  EXPECT_EQ(s.Call("PUT", slot, SaveBody(full, 1), Bearer(a.token)).status, 413);
}

TEST(HttpServer, MalformedJsonAndWrongFieldsAre400NamingTheField) {
  LiveServer s;
  const auto a = s.Register("Ann");
  const std::string me = "/v1/players/" + a.id;
  const std::string scores = std::string("/v1/boards/") + kLevels + "/scores";
  const std::vector<uint8_t> bytes = {1, 2, 3};
  json badData = json::parse(SaveBody(bytes));
  badData["data"] = "AQID*";
  json badSha = json::parse(SaveBody(bytes));
  badSha["sha256"] = std::string(64, '0');
  json longDescription = json::parse(SaveBody(bytes));
  longDescription["description"] = std::string(257, 'x');
  const std::string otherBoardToken = server::MakePageToken("test key", kRescue, "all", 25);
  struct Case {
    std::string method;
    std::string target;
    std::string body;
    std::string error;
    std::string field;
  };
  for (const Case& c : std::vector<Case>{
           {"POST", "/v1/players", "{\"name\": ", "bad_json", ""},
           {"POST", "/v1/players", "[\"Ann\"]", "bad_json", ""},
           {"POST", "/v1/players", "", "bad_json", ""},
           {"POST", "/v1/players", "{\"name\": \"\xff\"}", "bad_json", ""},
           {"POST", "/v1/players", R"({"name": 5})", "bad_field", "name"},
           {"POST", "/v1/players", R"({})", "bad_field", "name"},
           {"POST", "/v1/players", R"({"name": ""})", "bad_field", "name"},
           {"POST", "/v1/players", json{{"name", std::string(33, 'a')}}.dump(), "bad_field", "name"},
           {"POST", "/v1/players", R"({"name": "a\u0007b"})", "bad_field", "name"},
           {"PUT", me + "/name", R"({"name": null})", "bad_field", "name"},
           {"POST", "/v1/links", R"({"code": 1234})", "bad_field", "code"},
           {"POST", scores, json{{"player_id", a.id}, {"score", "12"}}.dump(), "bad_field", "score"},
           {"POST", scores, json{{"player_id", a.id}, {"score", 1.5}}.dump(), "bad_field", "score"},
           {"POST", scores, json{{"player_id", a.id}, {"score", -1}}.dump(), "bad_field", "score"},
           {"POST", scores, json{{"player_id", a.id}, {"score", int64_t{1} << 53}}.dump(), "bad_field", "score"},
           {"POST", scores, json{{"score", 3}}.dump(), "bad_field", "player_id"},
           {"POST", me + "/achievements/CgkIreefpop0EAIQAg/progress", R"({"percent": 101})", "bad_field", "percent"},
           {"POST", me + "/achievements/CgkIreefpop0EAIQAg/progress", R"({"percent": "50"})", "bad_field", "percent"},
           {"POST", me + "/achievements/CgkIreefpop0EAIQAg/increment", R"({"steps": 0})", "bad_field", "steps"},
           {"POST", me + "/events/bad%20id/increment", R"({"steps": 1})", "bad_field", "event_id"},
           {"POST", me + "/events/shots/increment", R"({"steps": 10001})", "bad_field", "steps"},
           {"PUT", me + "/saves/slot", R"({"based_on": "0"})", "bad_field", "based_on"},
           {"PUT", me + "/saves/slot", badData.dump(), "bad_field", "data"},
           {"PUT", me + "/saves/slot", badSha.dump(), "bad_field", "sha256"},
           {"PUT", me + "/saves/slot", longDescription.dump(), "bad_field", "description"},
           {"PUT", me + "/saves/a%2Fb", SaveBody(bytes), "bad_field", "name"},
           {"GET", me + "/saves/slot/versions/first", "", "bad_field", "version"},
           {"POST", me + "/saves/slot/resolve", R"({"keep": true})", "bad_field", "keep"},
           {"GET", scores + "?count=0", "", "bad_field", "count"},
           {"GET", scores + "?count=101", "", "bad_field", "count"},
           {"GET", scores + "?count=5x", "", "bad_field", "count"},
           {"GET", scores + "?span=day", "", "bad_field", "span"},
           {"GET", scores + "?start=bottom", "", "bad_field", "start"},
           {"GET", scores + "?page_token=nonsense", "", "bad_field", "page_token"},
           {"GET", scores + "?page_token=" + otherBoardToken, "", "bad_field", "page_token"},
           {"GET", "/v1/profiles?ids=a;b", "", "bad_field", "ids"},
       }) {
    const Reply r = s.Call(c.method, c.target, c.body, Bearer(a.token));
    EXPECT_EQ(r.status, 400) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r.Error(), c.error) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(r.Field(), c.field) << c.method << " " << c.target << " " << c.body;
  }
  const Reply key = s.Call("POST", me + "/sign-in", {}, Bearer(a.token, {{"Idempotency-Key", "no spaces"}}));
  EXPECT_EQ(key.Field(), "Idempotency-Key");
}

TEST(HttpServer, UnknownRoutesBoardsAndMethodsAreTold) {
  LiveServer s;
  const auto a = s.Register("Ann");
  const Reply none = s.Call("GET", "/v1/nowhere", {}, Bearer(a.token));
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.Error(), "not_found");
  const Reply board = s.Call("GET", "/v1/boards/NoSuchBoard/scores", {}, Bearer(a.token));
  EXPECT_EQ(board.status, 404);
  EXPECT_EQ(board.Error(), "unknown_board");
  const Reply method = s.Call("DELETE", "/v1/boards", {}, Bearer(a.token));
  EXPECT_EQ(method.status, 405);
  EXPECT_EQ(method.Error(), "method_not_allowed");
  EXPECT_EQ(method.Header("allow"), "GET");
  EXPECT_EQ(s.Call("PATCH", "/v1/players/" + a.id + "/saves/slot", "{}", Bearer(a.token)).Header("allow"),
            "GET, PUT, DELETE");
  EXPECT_EQ(s.Call("GET", "/v1/players/" + a.id + "/saves/none", {}, Bearer(a.token)).status, 404);
  EXPECT_EQ(s.Call("POST", "/v1/links", R"({"code": "ABCD-EFGH"})").Error(), "unknown_code");
  EXPECT_EQ(
      s.Call("POST", "/v1/players/" + a.id + "/achievements/nope/increment", R"({"steps": 1})", Bearer(a.token)).status,
      404);
}

TEST(HttpServer, EveryRouteAnswersInTheDocumentsShape) {
  LiveServer s;
  const auto a = s.Register("Ann");
  const auto b = s.Register("Bob");
  const std::string me = "/v1/players/" + a.id;
  const Headers auth = Bearer(a.token);

  Reply r = s.Call("POST", me + "/sign-in", {}, auth);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Json(), (json{{"player_id", a.id}, {"name", "Ann"}, {"days_since_last_played", nullptr}}));
  EXPECT_EQ(s.Call("PUT", me + "/name", R"({"name": "Ann B. 🦀"})", auth).Json(), (json{{"name", "Ann B. 🦀"}}));
  EXPECT_TRUE(s.Call("GET", me + "/stats", {}, auth).Json().contains("days_since_last_played"));

  r = s.Call("POST", me + "/link-codes", {}, auth);
  ASSERT_EQ(r.status, 201);
  EXPECT_EQ(r.Json()["expires_in_s"], 600);
  std::string code = r.Json()["code"];
  ASSERT_EQ(code.size(), 9u);
  for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  code.erase(4, 1);  // the dash and the case do not matter
  r = s.Call("POST", "/v1/links", json{{"code", code}}.dump());
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.Json()["player_id"], a.id);
  EXPECT_EQ(r.Json()["name"], "Ann B. 🦀");
  const std::string secondToken = r.Json()["token"];
  EXPECT_NE(secondToken, a.token);
  EXPECT_EQ(s.Call("GET", me + "/stats", {}, Bearer(secondToken)).status, 200);
  EXPECT_EQ(s.Call("POST", "/v1/links", json{{"code", code}}.dump()).Error(), "unknown_code");

  r = s.Call("GET", "/v1/profiles?ids=" + b.id + "%2Cunknown," + a.id, {}, auth);
  EXPECT_EQ(
      r.Json(),
      (json{{"players", {{{"player_id", b.id}, {"name", "Bob"}}, {{"player_id", a.id}, {"name", "Ann B. 🦀"}}}}}));

  r = s.Call("GET", "/v1/boards", {}, auth);
  ASSERT_EQ(r.Json()["boards"].size(), 2u);
  EXPECT_EQ(r.Json()["boards"][0]["board_id"], kLevels);
  EXPECT_EQ(r.Json()["week"], server::Store::CurrentWeek());

  // Scores: a best that only rises, shared ranks, pages by token.
  const std::string scores = std::string("/v1/boards/") + kLevels + "/scores";
  EXPECT_EQ(s.Call("POST", scores, json{{"player_id", a.id}, {"score", 40}}.dump(), auth).Json(),
            (json{{"best", 40}, {"week_best", 40}}));
  EXPECT_EQ(s.Call("POST", scores, json{{"player_id", a.id}, {"score", 12}}.dump(), auth).Json(),
            (json{{"best", 40}, {"week_best", 40}}));
  EXPECT_EQ(s.Call("POST", scores, json{{"player_id", b.id}, {"score", 40}}.dump(), Bearer(b.token)).status, 200);
  r = s.Call("GET", scores + "?count=1", {}, auth);
  ASSERT_EQ(r.status, 200) << r.body;
  json page = r.Json();
  EXPECT_EQ(page["board_id"], kLevels);
  EXPECT_EQ(page["title"], "Cleared levels");
  EXPECT_EQ(page["span"], "all");
  EXPECT_EQ(page["total"], 2);
  ASSERT_EQ(page["scores"].size(), 1u);
  EXPECT_EQ(page["scores"][0], (json{{"player_id", a.id}, {"name", "Ann B. 🦀"}, {"score", 40}, {"rank", 1}}));
  EXPECT_EQ(page["player"]["rank"], 1);
  const std::string next = page["next_page_token"];
  ASSERT_FALSE(next.empty());
  r = s.Call("GET", scores + "?count=1&page_token=" + next, {}, auth);
  page = r.Json();
  ASSERT_EQ(page["scores"].size(), 1u) << r.body;
  EXPECT_EQ(page["scores"][0]["player_id"], b.id);
  EXPECT_EQ(page["scores"][0]["rank"], 1);
  EXPECT_EQ(page["next_page_token"], "");
  EXPECT_EQ(s.Call("GET", scores + "?span=week&count=1&page_token=" + next, {}, auth).Field(), "page_token");
  r = s.Call("GET", std::string("/v1/boards/") + kRescue + "/scores?span=week&start=player", {}, auth);
  EXPECT_EQ(r.Json()["player"], nullptr);
  EXPECT_EQ(r.Json()["title"], "Rescued crabs");

  // Achievements and events.
  r = s.Call("GET", me + "/achievements", {}, auth);
  ASSERT_EQ(r.status, 200);
  ASSERT_FALSE(r.Json()["achievements"].empty());
  const json first = r.Json()["achievements"][0];
  for (const char* k : {"achievement_id", "name", "description", "total_steps", "current_steps", "unlocked"})
    EXPECT_TRUE(first.contains(k)) << k;
  const std::string achievement = first["achievement_id"];
  r = s.Call("POST", me + "/achievements/" + achievement + "/progress", R"({"percent": 100})", auth);
  EXPECT_EQ(r.Json()["unlocked"], true) << r.body;
  EXPECT_EQ(r.Json()["current_steps"], first["total_steps"]);
  EXPECT_EQ(s.Call("POST", me + "/events/shots.fired/increment", R"({"steps": 3})", auth).Json(), (json{{"count", 3}}));
  EXPECT_EQ(s.Call("POST", me + "/events/shots.fired/increment", R"({"steps": 2})", auth).Json(), (json{{"count", 5}}));

  // Saved games: commit, conflict, open, read, resolve, delete.
  const std::string slot = me + "/saves/slot";
  const std::vector<uint8_t> one = {1, 2, 3}, two = {4, 5}, three = {6};
  r = s.Call("PUT", slot, SaveBody(one, 0, 1000), auth);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Json()["version"], 1);
  EXPECT_EQ(r.Json()["conflict"], false);
  const json meta = r.Json()["heads"][0];
  for (const char* k : {"name", "version", "play_time_ms", "description", "modified_ms", "size", "sha256", "conflict"})
    EXPECT_TRUE(meta.contains(k)) << k;
  EXPECT_EQ(meta["size"], 3);
  EXPECT_EQ(meta["sha256"], server::Sha256Hex(one.data(), one.size()));
  EXPECT_EQ(s.Call("PUT", slot, SaveBody(two, 1, 2000), auth).Json()["conflict"], false);
  r = s.Call("PUT", slot, SaveBody(three, 1, 3000), auth);
  EXPECT_EQ(r.Json()["version"], 3);
  EXPECT_EQ(r.Json()["conflict"], true);
  r = s.Call("GET", slot, {}, auth);
  ASSERT_EQ(r.Json()["heads"].size(), 2u);
  EXPECT_EQ(r.Json()["heads"][0]["version"], 3);  // longest play time first
  r = s.Call("GET", slot + "/versions/2", {}, auth);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, std::string("\x04\x05", 2));
  EXPECT_EQ(r.Header("content-type"), "application/octet-stream");
  EXPECT_EQ(r.Header("x-content-sha256"), server::Sha256Hex(two.data(), two.size()));
  EXPECT_EQ(s.Call("GET", slot + "/versions/9", {}, auth).status, 404);
  EXPECT_EQ(s.Call("POST", slot + "/resolve", R"({"keep": 1})", auth).status, 404);
  r = s.Call("POST", slot + "/resolve", R"({"keep": 2})", auth);
  ASSERT_EQ(r.Json()["heads"].size(), 1u) << r.body;
  EXPECT_EQ(r.Json()["heads"][0]["version"], 2);
  r = s.Call("GET", me + "/saves", {}, auth);
  ASSERT_EQ(r.Json()["saves"].size(), 1u);
  EXPECT_EQ(r.Json()["saves"][0]["name"], "slot");
  r = s.Call("DELETE", slot, {}, auth);
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(s.Call("DELETE", slot, {}, auth).status, 204);
  EXPECT_EQ(s.Call("GET", slot, {}, auth).status, 404);
}

TEST(HttpServer, ARepeatedIdempotencyKeyGetsTheKeptReplyAndAppliesNothing) {
  LiveServer s;
  const auto a = s.Register("Ann");
  const std::string me = "/v1/players/" + a.id;
  const Headers once = Bearer(a.token, {{"Idempotency-Key", "evt-1"}});
  const Reply first = s.Call("POST", me + "/events/e/increment", R"({"steps": 4})", once);
  const Reply again = s.Call("POST", me + "/events/e/increment", R"({"steps": 4})", once);
  EXPECT_EQ(first.body, R"({"count":4})");
  EXPECT_EQ(again.body, first.body);
  EXPECT_EQ(s.Call("POST", me + "/events/e/increment", R"({"steps": 1})", Bearer(a.token)).body, R"({"count":5})");
  const Headers save = Bearer(a.token, {{"Idempotency-Key", "save-1"}});
  const Reply c1 = s.Call("PUT", me + "/saves/slot", SaveBody({9}), save);
  const Reply c2 = s.Call("PUT", me + "/saves/slot", SaveBody({9}), save);
  EXPECT_EQ(c1.Json()["version"], 1);
  EXPECT_EQ(c2.Json()["version"], 1);
}

TEST(HttpServer, TheRemoteConfigurationHasAnETagAndA304) {
  LiveServer s;
  Reply r = s.Call("GET", "/v1/config");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  const std::string emptyTag = r.Header("etag");
  EXPECT_EQ(emptyTag, "\"" + server::Sha256Hex(reinterpret_cast<const uint8_t*>("{}"), 2) + "\"");
  EXPECT_EQ(r.Header("cache-control"), "no-cache");
  s.store().SetRemoteConfig(R"({"FREQ": 5})");
  r = s.Call("GET", "/v1/config", {}, {{"If-None-Match", emptyTag}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"FREQ": 5})");
  const std::string tag = r.Header("etag");
  EXPECT_NE(tag, emptyTag);
  r = s.Call("GET", "/v1/config", {}, {{"If-None-Match", tag}});
  EXPECT_EQ(r.status, 304);
  EXPECT_EQ(r.body, "");
  EXPECT_EQ(r.Header("etag"), tag);
  EXPECT_EQ(s.Call("GET", "/v1/config", {}, {{"If-None-Match", "\"x\", W/" + tag}}).status, 304);
}

TEST(HttpServer, RateLimitsAnswer429WithRetryAfter) {
  server::Settings settings = http_test::TestSettings();
  settings.player = {0.5, 3};
  settings.registration = {0.01, 2};
  LiveServer s(settings);
  const auto a = s.Register("Ann");
  const auto b = s.Register("Bob");
  ASSERT_FALSE(b.token.empty());
  // The registrations' own bucket of the address is empty now.
  Reply third = s.Call("POST", "/v1/players", R"({"name": "Cid"})");
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.Error(), "rate_limited");
  EXPECT_GE(std::stoi(third.Header("retry-after")), 90);
  const std::string stats = "/v1/players/" + a.id + "/stats";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(s.Call("GET", stats, {}, Bearer(a.token)).status, 200) << i;
  const Reply limited = s.Call("GET", stats, {}, Bearer(a.token));
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.Header("retry-after"), "2");
  // Another player from the same address is not held back.
  EXPECT_EQ(s.Call("GET", "/v1/players/" + b.id + "/stats", {}, Bearer(b.token)).status, 200);
  const std::string metrics = s.Call("GET", "/metrics").body;
  EXPECT_NE(metrics.find("reefpop_rate_limited_total 2\n"), std::string::npos) << metrics;
}

TEST(HttpServer, AnAddressOverItsRateIs429) {
  server::Settings settings = http_test::TestSettings();
  settings.address = {0.5, 2};
  LiveServer s(settings);
  EXPECT_EQ(s.Call("GET", "/v1/config").status, 200);
  EXPECT_EQ(s.Call("GET", "/v1/config").status, 200);
  const Reply r = s.Call("GET", "/v1/config");
  EXPECT_EQ(r.status, 429);
  EXPECT_EQ(r.Header("retry-after"), "2");
  EXPECT_EQ(s.Call("GET", "/healthz").status, 200);  // operations are not limited
}

TEST(HttpServer, AConnectionThatSendsHalfItsHeadersIsClosedAfterTheTimeout) {
  server::Settings settings = http_test::TestSettings();
  settings.headerTimeoutS = 1;
  LiveServer s(settings);
  const int half = Connect(s.port());
  ASSERT_GE(half, 0);
  const std::string part = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ASSERT_EQ(send(half, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
  const int idle = Connect(s.port());  // says nothing at all
  ASSERT_GE(idle, 0);
  EXPECT_FALSE(ClosedWithin(half, 0.5));
  EXPECT_TRUE(ClosedWithin(half, 3));
  EXPECT_TRUE(ClosedWithin(idle, 1));
  close(half);
  close(idle);
  // A whole request is answered as before.
  EXPECT_EQ(s.Call("GET", "/healthz").status, 200);
}

TEST(HttpServer, KeepAliveServesManyRequestsOnOneConnection) {
  LiveServer s;
  std::string pipelined;
  for (int i = 0; i < 3; ++i) pipelined += "GET /v1/config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string got = Exchange(s.port(), pipelined, 3);
  size_t replies = 0;
  for (size_t at = got.find("HTTP/1.1 200 OK"); at != std::string::npos; at = got.find("HTTP/1.1 200 OK", at + 1))
    ++replies;
  EXPECT_EQ(replies, 3u) << got;
}

TEST(HttpServer, MetricsCountARequestByItsRoutePattern) {
  LiveServer s;
  const auto a = s.Register("Ann");
  EXPECT_EQ(s.Call("GET", std::string("/v1/boards/") + kLevels + "/scores", {}, Bearer(a.token)).status, 200);
  EXPECT_EQ(s.Call("GET", std::string("/v1/boards/") + kRescue + "/scores", {}, Bearer(a.token)).status, 200);
  EXPECT_EQ(s.Call("GET", "/v1/boards/Elsewhere/scores", {}, Bearer(a.token)).status, 404);
  EXPECT_EQ(s.Call("GET", "/v1/secret-path-xyz").status, 404);
  const Reply r = s.Call("GET", "/metrics");
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("content-type"), "text/plain; version=0.0.4");
  const std::string& m = r.body;
  EXPECT_NE(m.find("reefpop_http_requests_total{route=\"/v1/boards/{board_id}/scores\",status=\"200\"} 2\n"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("reefpop_http_requests_total{route=\"/v1/boards/{board_id}/scores\",status=\"404\"} 1\n"),
            std::string::npos);
  EXPECT_NE(m.find("reefpop_http_requests_total{route=\"/v1/players\",status=\"201\"} 1\n"), std::string::npos);
  EXPECT_NE(m.find("reefpop_http_requests_total{route=\"unmatched\",status=\"404\"} 1\n"), std::string::npos);
  EXPECT_NE(m.find("reefpop_http_request_duration_seconds_count{route=\"/v1/boards/{board_id}/scores\"} 3\n"),
            std::string::npos);
  EXPECT_NE(m.find("reefpop_db_pool_size 4\n"), std::string::npos);
  EXPECT_EQ(m.find("Elsewhere"), std::string::npos);
  EXPECT_EQ(m.find("secret-path-xyz"), std::string::npos);
  EXPECT_EQ(m.find(kLevels), std::string::npos);
}

TEST(HttpServer, WhileTheDatabaseIsDownItAnswers503WithRetryAfterAndThenHeals) {
  auto& cluster = test_support::SharedPgCluster();
  // The cluster comes back even when a check below fails, for the tests after this one.
  struct Restart {
    test_support::PgCluster& cluster;
    ~Restart() {
      if (!cluster.running()) cluster.Start();
    }
  } restart{cluster};
  LiveServer s;
  const auto a = s.Register("Ann");
  const std::string stats = "/v1/players/" + a.id + "/stats";
  ASSERT_EQ(s.Call("GET", stats, {}, Bearer(a.token)).status, 200);
  cluster.Stop();
  for (const std::string& target : {stats, std::string("/healthz"), std::string("/v1/config")}) {
    const Reply r = s.Call("GET", target, {}, Bearer(a.token));
    EXPECT_EQ(r.status, 503) << target << " " << r.body;
    EXPECT_EQ(r.Header("retry-after"), "2") << target;
  }
  EXPECT_EQ(s.Call("GET", stats, {}, Bearer(a.token)).Error(), "unavailable");
  EXPECT_EQ(s.Call("GET", "/healthz").Json(), (json{{"status", "unavailable"}}));
  // What needs no database is still told as it is: a malformed token is not worth a retry.
  EXPECT_EQ(s.Call("GET", stats, {}, Bearer("hello")).status, 401);
  EXPECT_EQ(s.Call("POST", "/v1/players", "{").status, 400);
  EXPECT_EQ(s.Call("GET", "/metrics").status, 200);
  cluster.Start();
  int status = 0;
  for (int i = 0; i < 50 && status != 200; ++i) {
    status = s.Call("GET", stats, {}, Bearer(a.token)).status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status, 200);
  EXPECT_EQ(s.Call("GET", "/healthz").Json()["status"], "ok");
}

}  // namespace
