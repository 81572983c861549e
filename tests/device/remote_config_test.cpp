// The remote configuration: the libcurl client against a real HTTP server
// of the test's own, and RemoteInfo over the scripted client.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <thread>

#include "base/ad_manager.h"
#include "base/remote_info.h"
#include "base/u_android.h"
#include "base/usettings.h"
#include "http_server.h"
#include "device_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using device_test::ServicesTest;
using device_test::TestHttpServer;
using device_test::Texts;
using Clock = std::chrono::steady_clock;
using Key = remote::Key;

// The values differ from the fallbacks the tests pass in (FREQ 3 against 2, VER 106 against 100,
// NOTICE true against false), so a read that fell back is noticed. The cache is compared with this
// text byte for byte.
const std::string kGood =
    R"({"FREQ": 3, "NOTICE": true, "VER": 106, "TITLE": "New!", "BTN_YES": "Go", "BTN_NO": "Later", "INHOUSE": "a.b.c:d.e.f"})";

// Gives each test a running server and an empty folder of its own. The clients are mostly locals
// of the test body, so they are gone before the folder and the server are.
class RemoteClientTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    ASSERT_TRUE(server.ok());
    dir = fs::temp_directory_path() / ("reefpop-remote-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A cache left in the folder by an earlier run with the same process id would turn an expected
    // Default answer into a Cached one.
    fs::remove_all(dir);
    fs::create_directories(dir);
    server.Set("/good", {200, kGood});
  }
  void TearDown() override {
    // The folder goes before the base resets the process state, so a test that installs its client
    // with SetCurrent has to drop that client itself before it ends.
    fs::remove_all(dir);
    ServicesTest::TearDown();
  }

  // Small limits keep the failures quick to provoke: 400 ms against a route that waits 5 s, 4096
  // bytes against a body of more than 10000. The clients of one test share the cache file, so a
  // later one finds what an earlier one stored.
  CurlRemoteConfigClient::Options Options(const std::string& url) const {
    CurlRemoteConfigClient::Options o;
    o.url = url;
    o.cacheFile = (dir / "remote_config.json").string();
    o.timeoutMs = 400;
    o.connectTimeoutMs = 400;
    o.maxBytes = 4096;
    return o;
  }

  // Polls as the frame loop does until the answer is there.
  static RemoteConfigResponse FetchNow(CurlRemoteConfigClient& client) {
    // The callback fills got during Fetch or a later Poll, and the loop stops at the first answer.
    // After 10 seconds without one the test is marked as failed, and the caller gets an empty
    // response of origin -1 so that it can run on.
    std::optional<RemoteConfigResponse> got;
    client.Fetch([&](const RemoteConfigResponse& r) { got = r; });
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!got && Clock::now() < until) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(got) << "no answer";
    return got.value_or(RemoteConfigResponse(-1, {}));
  }

  // Returns nothing when no answer came within 10 seconds, which is not the same as false: a
  // comparison with false passes only when the client really reported no connection.
  static std::optional<bool> CheckNow(CurlRemoteConfigClient& client) {
    std::optional<bool> got;
    client.CheckInternetConnection([&](bool c) { got = c; });
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!got && Clock::now() < until) {
      client.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  }

  std::string CacheFile() const { return (dir / "remote_config.json").string(); }
  // Read in binary, so the comparison is byte for byte. A missing file reads as an empty string.
  std::string ReadCache() const {
    std::ifstream in(CacheFile(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TestHttpServer server;
  fs::path dir;
};

TEST_F(RemoteClientTest, AGoodBodyIsRemoteAndCachedWhole) {
  CurlRemoteConfigClient client(Options(server.Url("/good")));
  LogCapture log;
  RemoteConfigResponse r = FetchNow(client);
  EXPECT_EQ(r.requestOrigin(), RemoteConfigResponse::Remote);
  EXPECT_EQ(r.GetInt("FREQ", 2), 3);
  EXPECT_TRUE(r.GetBool("NOTICE", false));
  EXPECT_EQ(r.GetInt("VER", 100), 106);
  EXPECT_EQ(r.GetString("TITLE", ""), "New!");
  EXPECT_EQ(r.GetString("INHOUSE", ""), "a.b.c:d.e.f");
  EXPECT_EQ(r.GetString("MISSING", "dflt"), "dflt");
  // The answer can arrive before the cache file is written, so reading the file without this wait
  // could find it missing or incomplete.
  client.WaitForCache();
  EXPECT_EQ(ReadCache(), kGood);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(client.running(), 0u);
}

// The limit is the largest body taken: a document of exactly that many bytes
// is read, one byte more is not, with or without a stated length.
TEST_F(RemoteClientTest, ABodyOfExactlyTheLimitIsTaken) {
  auto documentOf = [](size_t bytes) {
    // The empty frame is 13 bytes long, so 4096 bytes leave room for 4083 times x, the size
    // checked below. A request for fewer than 13 bytes would wrap around in the unsigned
    // subtraction.
    const std::string frame = R"({"TITLE": ""})";
    return std::string(R"({"TITLE": ")") + std::string(bytes - frame.size(), 'x') + "\"}";
  };
  const std::string atLimit = documentOf(4096), overLimit = documentOf(4097);
  ASSERT_EQ(atLimit.size(), 4096u);
  server.Set("/at", {200, atLimit});
  // The last three fields are no delay, no drop and no Content-Length. The body then ends where
  // the connection closes, so the client learns its size only by counting what arrives.
  server.Set("/at-unsized", {200, atLimit, 0, false, false});
  server.Set("/over", {200, overLimit});
  server.Set("/over-unsized", {200, overLimit, 0, false, false});
  for (const char* path : {"/at", "/at-unsized", "/over", "/over-unsized"}) {
    SCOPED_TRACE(path);
    // Without this, a refused body would fall back to the document cached by the round before and
    // come out as Cached, not Default.
    fs::remove(CacheFile());
    CurlRemoteConfigClient client(Options(server.Url(path)));
    const RemoteConfigResponse r = FetchNow(client);
    const bool over = std::string(path).starts_with("/over");
    EXPECT_EQ(r.requestOrigin(), over ? RemoteConfigResponse::Default : RemoteConfigResponse::Remote);
    EXPECT_EQ(r.GetString("TITLE", "").size(), over ? 0u : 4096u - 13u);
    // A write that finished late could put the cache file back after the next round has removed
    // it.
    client.WaitForCache();
  }
}

TEST_F(RemoteClientTest, EveryFailedFetchSaysWhyOnceAndFallsBackToTheCache) {
  // The delay is far beyond the client's 400 ms. It does not hold up the end of the test, since
  // the server's destructor wakes a waiting handler.
  server.Set("/slow", {200, kGood, 5.0});
  server.Set("/missing", {404, "{}"});
  server.Set("/broken", {500, "{}"});
  server.Set("/junk", {200, "<html>not json"});
  server.Set("/array", {200, "[1, 2, 3]"});
  server.Set("/huge", {200, "{\"TITLE\": \"" + std::string(10000, 'x') + "\"}"});
  server.Set("/huge-unsized", {200, "{\"TITLE\": \"" + std::string(10000, 'x') + "\"}", 0, false, false});
  server.Set("/dropped", {200, "", 0, true});
  struct Case {
    const char* path;
    const char* why;
  } cases[] = {
      {"/slow", "timed out"},
      {"/missing", "HTTP 404"},
      {"/broken", "HTTP 500"},
      {"/junk", "not JSON"},
      {"/array", "JSON array, not an object"},
      {"/huge", "over 4096 bytes"},
      {"/huge-unsized", "over 4096 bytes"},
      {"/dropped", "Empty reply"},
  };
  // Each failure runs twice, first with no cache to fall back to and then with the good document
  // in it. Only the origin and the values may differ; the single log line has to give the reason
  // and the address both times.
  for (bool cached : {false, true}) {
    fs::remove(CacheFile());
    if (cached) {
      // The cases below read the cache with clients of their own, so this client's document has to
      // be on disk by the time the block ends.
      CurlRemoteConfigClient first(Options(server.Url("/good")));
      ASSERT_EQ(FetchNow(first).requestOrigin(), RemoteConfigResponse::Remote);
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (cached ? " with a cache" : " without a cache"));
      CurlRemoteConfigClient client(Options(server.Url(c.path)));
      LogCapture log;
      RemoteConfigResponse r = FetchNow(client);
      EXPECT_EQ(r.requestOrigin(), cached ? RemoteConfigResponse::Cached : RemoteConfigResponse::Default);
      // 3 is the value in the cached kGood, 2 the fallback passed in here.
      EXPECT_EQ(r.GetInt("FREQ", 2), cached ? 3 : 2);
      ASSERT_EQ(log.Lines().size(), 1u);
      const std::string line = log.Lines()[0].text;
      EXPECT_NE(line.find(c.why), std::string::npos) << line;
      EXPECT_NE(line.find(server.Url(c.path)), std::string::npos) << line;
      if (cached) {
        EXPECT_EQ(ReadCache(), kGood) << "a failed fetch leaves the cache as it was";
      }
    }
  }
}

TEST_F(RemoteClientTest, ADamagedCacheCountsAsNone) {
  server.Set("/missing", {404, "{}"});
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // client looks. The closing brace is missing, so FREQ 7 must not be taken from it.
  std::ofstream(CacheFile()) << "{\"FREQ\": 7";
  CurlRemoteConfigClient client(Options(server.Url("/missing")));
  LogCapture log;
  EXPECT_EQ(FetchNow(client).requestOrigin(), RemoteConfigResponse::Default);
  EXPECT_TRUE(log.Contains("the cached document is unusable"));
}

TEST_F(RemoteClientTest, AValueOfTheWrongTypeReadsAsItsDefault) {
  // The document as a whole is valid and counts as Remote; each typed read then decides for its
  // own key. Nothing is converted: the text "3" is no integer, 1 is no boolean and 106.5 is not
  // rounded. BIG is 2 to the power of 32, which would turn into 0 if it were cut to 32 bits, so
  // the fallback of -1 tells a refusal from a cut.
  server.Set("/typed", {200, R"({"FREQ": "3", "NOTICE": 1, "VER": 106.5, "TITLE": 5, "BTN_YES": null,
                                 "BTN_NO": ["x"], "INHOUSE": {"a": 1}, "BIG": 4294967296})"});
  CurlRemoteConfigClient client(Options(server.Url("/typed")));
  RemoteConfigResponse r = FetchNow(client);
  ASSERT_EQ(r.requestOrigin(), RemoteConfigResponse::Remote);
  EXPECT_EQ(r.GetInt("FREQ", 2), 2);
  EXPECT_FALSE(r.GetBool("NOTICE", false));
  EXPECT_EQ(r.GetInt("VER", 100), 100);
  EXPECT_EQ(r.GetString("TITLE", "t"), "t");
  EXPECT_EQ(r.GetString("BTN_YES", "y"), "y");
  EXPECT_EQ(r.GetString("BTN_NO", "n"), "n");
  EXPECT_EQ(r.GetString("INHOUSE", "i"), "i");
  EXPECT_EQ(r.GetInt("BIG", -1), -1) << "beyond 32 bits";
}

// A number no double holds spoils only its own key: the document is taken,
// the other keys keep their values, and no typed read takes the huge one.
TEST(RemoteDocumentTest, AHugeNumberSpoilsOnlyItsOwnKey) {
  // A number too large for a double is held as the largest finite one with its sign, and one too
  // small as 0. The size of the value decides, not that of the exponent: 0.0001e311 is 1e307 and
  // is kept exactly, although 311 is beyond what a double's exponent reaches.
  const double largest = std::numeric_limits<double>::max();
  struct Case {
    const char* body;
    // A list has no value type of its own and is held as std::monostate. Digits inside a string
    // are text and stay untouched, even after an escaped quote.
    RemoteConfigResponse::Value freq;  // as the document gives it
  } cases[] = {
      {R"({"FREQ": 1e400, "VER": 106})", largest},
      {R"({"VER": 106, "FREQ": -1E+400})", -largest},
      {R"({"FREQ": 123.456e398, "VER": 106})", largest},
      {R"({"FREQ": 0.0001e311, "VER": 106})", 1e307},
      {R"({"FREQ":1e400,"VER":106})", largest},
      {R"({"FREQ": 1e-400, "VER": 106})", 0.0},
      {R"({"FREQ": 0e99999, "VER": 106})", 0.0},
      {R"({"FREQ": [1e400, {"x": -1e400}], "VER": 106})", std::monostate{}},
      {R"({"FREQ": "1e400", "VER": 106})", std::string("1e400")},
      {R"({"FREQ": "a \" 1e400", "VER": 106})", std::string("a \" 1e400")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string why;
    auto values = RemoteConfigResponse::Parse(c.body, &why);
    ASSERT_TRUE(values) << why;
    RemoteConfigResponse r(RemoteConfigResponse::Remote, *values);
    EXPECT_EQ(r.GetInt("VER", 100), 106);
    // The fallback in each case, also for 1e-400 and 0e99999: their 0.0 is held as a double, not
    // as an integer.
    EXPECT_EQ(r.GetInt("FREQ", 2), 2);
    ASSERT_TRUE(r.Find("FREQ"));
    EXPECT_EQ(*r.Find("FREQ"), c.freq);
  }
  // What is not JSON stays refused, huge numbers or not.
  for (const char* bad : {R"({"FREQ": 1e400,})", R"({"FREQ": 01e400})", R"({"FREQ": 1e400.5})", R"({"FREQ": 1e})",
                          R"({"FREQ": -})", R"({"FREQ": 1e400)", R"(1e400)"}) {
    SCOPED_TRACE(bad);
    std::string why;
    EXPECT_FALSE(RemoteConfigResponse::Parse(bad, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST_F(RemoteClientTest, AFileAddressWorksToo) {
  const fs::path doc = dir / "served.json";
  std::ofstream(doc) << R"({"FREQ": 4})";
  CurlRemoteConfigClient client(Options("file://" + doc.string()));
  EXPECT_EQ(CheckNow(client), true);
  RemoteConfigResponse r = FetchNow(client);
  EXPECT_EQ(r.requestOrigin(), RemoteConfigResponse::Remote);
  EXPECT_EQ(r.GetInt("FREQ", 2), 4);
  // The second client depends on this document being in the cache already.
  client.WaitForCache();

  CurlRemoteConfigClient missing(Options("file://" + (dir / "none.json").string()));
  EXPECT_EQ(FetchNow(missing).requestOrigin(), RemoteConfigResponse::Cached) << "the first fetch left its cache";
}

// A file address and the cache are read by the game's bounded reader: a FIFO
// is never opened (the frame would wait in open()), a file over the cap is
// refused by its size, and each failure says why.
TEST_F(RemoteClientTest, AFileThatIsNoDocumentFailsWithItsReasonWithoutWaiting) {
  const fs::path fifo = dir / "fifo.json", big = dir / "big.json", spaced = dir / "my config.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(big) << R"({"FREQ": 4})";
  // One byte over the limit of 4096. The file still begins with a readable document, so a reader
  // that skipped the size check could not pass unnoticed.
  fs::resize_file(big, 4097);
  std::ofstream(spaced) << R"({"FREQ": 6})";
  // Each address comes with the reason as it stands in brackets at the end of the log line. The
  // last one names a host between the slashes, where an address of this machine has none.
  const std::pair<std::string, std::string> failing[] = {
      {"file://" + fifo.string(), "(" + fifo.string() + ": not a regular file)"},
      {"file://" + dir.string(), "(" + dir.string() + ": it is a folder)"},
      {"file://" + big.string(), "(the body is over 4096 bytes)"},
      {"file://elsewhere" + big.string(), "(not a file address of this machine)"},
  };
  for (const auto& [url, why] : failing) {
    CurlRemoteConfigClient client(Options(url));
    LogCapture log;
    // Default each time, as no fetch has succeeded yet in this test and so there is no cache to
    // fall back to.
    EXPECT_EQ(FetchNow(client).requestOrigin(), RemoteConfigResponse::Default) << url;
    EXPECT_TRUE(log.Contains("RemoteConfig : fetching " + url + " failed " + why)) << url;
  }
  CurlRemoteConfigClient encoded(Options("file://" + dir.string() + "/my%20config.json"));
  RemoteConfigResponse r = FetchNow(encoded);
  EXPECT_EQ(r.requestOrigin(), RemoteConfigResponse::Remote) << "%20 is a blank";
  EXPECT_EQ(r.GetInt("FREQ", 2), 6);
  // The loop below puts files of its own in the cache's place, so the writer has to be done with
  // it first.
  encoded.WaitForCache();

  // Now the cache itself is the bad file, first a FIFO and then one byte too large. The address
  // names a missing file, so the fetch fails and the client has to turn to the cache.
  for (const bool asFifo : {true, false}) {
    // The fetch before has left a cache file, and mkfifo fails on a path that exists.
    fs::remove(CacheFile());
    if (asFifo) {
      ASSERT_EQ(mkfifo(CacheFile().c_str(), 0600), 0);
    } else {
      std::ofstream(CacheFile()) << R"({"FREQ": 3})";
      fs::resize_file(CacheFile(), 4097);
    }
    CurlRemoteConfigClient client(Options("file://" + (dir / "none.json").string()));
    LogCapture log;
    EXPECT_EQ(FetchNow(client).requestOrigin(), RemoteConfigResponse::Default);
    EXPECT_TRUE(log.Contains(asFifo ? "is unusable: not a regular file" : "the cached document is over 4096 bytes"))
        << ::testing::PrintToString(log.Lines().empty() ? std::string() : log.Lines().back().text);
  }
}

TEST_F(RemoteClientTest, TheConnectionTestReachesTheHost) {
  CurlRemoteConfigClient up(Options(server.Url("/good")));
  EXPECT_EQ(CheckNow(up), true);
  // The server counts a request only after a complete head has arrived, so a connection that is
  // opened and closed again leaves the count at 0.
  EXPECT_EQ(server.Requests("/good"), 0) << "the test connects and asks nothing";

  // A port nobody listens on: bind one, note it, close it.
  int port = 0;
  {
    TestHttpServer gone;
    port = gone.port();
  }
  CurlRemoteConfigClient down(Options("http://127.0.0.1:" + std::to_string(port) + "/good"));
  EXPECT_EQ(CheckNow(down), false);
}

TEST_F(RemoteClientTest, LeavingDoesNotWaitForAFetchInFlight) {
  // The server waits 30 seconds and the client would wait 60, so neither can end the fetch within
  // the 15 seconds allowed below. Only dropping the client can.
  server.Set("/slow", {200, kGood, 30.0});
  auto options = Options(server.Url("/slow"));
  options.timeoutMs = 60000;
  auto client = std::make_unique<CurlRemoteConfigClient>(options);
  bool answered = false;
  client->Fetch([&](const RemoteConfigResponse&) { answered = true; });
  // Waits up to about half a second until the server has counted the request. Without this the
  // client could be destroyed before anything was in flight, and the test would prove nothing.
  for (int i = 0; i < 100 && server.Requests("/slow") == 0; ++i) {
    client->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.Requests("/slow"), 1);
  const auto start = Clock::now();
  client.reset();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15)) << "the client waited for the server's answer";
  // Destroying the client must not run the callback either.
  EXPECT_FALSE(answered);
}

// ---- RemoteInfo over the scripted client --------------------------------------

class RemoteInfoTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    auto fake = std::make_unique<FakeRemoteConfigClient>();
    // The client belongs to RemoteConfigClient from the next line on. This plain pointer serves to
    // script it and to read its counts, and holds only until another client is installed.
    remote = fake.get();
    RemoteConfigClient::SetCurrent(std::move(fake));
    // Subscribed before RemoteInfo is started, so the first publication is recorded too.
    EventManager::SubscribeFunc(
        EventType::RemoteConfig,
        EventManager::FuncListener::Keyed(this, [this](const EventManager::Objects& o) { payloads.push_back(o); }));
  }
  // The frames carry the connection test, the initialisation and the fetch forward, so a test has
  // to script the client before it calls this.
  RemoteInfo& Started(int frames = 6) {
    RemoteInfo& info = RemoteInfo::Instance();
    Frames(frames);
    return info;
  }
  FakeRemoteConfigClient* remote = nullptr;
  std::vector<EventManager::Objects> payloads;
};

template <class T>
T At(const EventManager::Objects& o, size_t i) {
  // The pointer form gives null on a type mismatch instead of throwing, so the test can name the
  // element and go on with an empty T. The type has to match exactly: an int64_t is not read as an
  // int32_t. An index past the end still throws, from at().
  const T* v = std::any_cast<T>(&o.at(i));
  EXPECT_TRUE(v) << "element " << i << " has another type";
  return v ? *v : T{};
}

TEST_F(RemoteInfoTest, ARemoteAnswerIsPublishedWithDefaultsForMissingKeys) {
  // The answer holds integers as int64_t, while the settings and the payload carry int32_t. Only
  // FREQ is given, so the other six elements show the defaults.
  remote->response = RemoteConfigResponse(RemoteConfigResponse::Remote, {{"FREQ", int64_t{5}}});
  LogCapture log;
  RemoteInfo& info = Started();
  ASSERT_EQ(payloads.size(), 1u);
  const auto& p = payloads[0];
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(At<bool>(p, 0), false);
  EXPECT_EQ(At<int32_t>(p, 1), 100);
  EXPECT_EQ(At<std::string>(p, 2), std::string(USettings::DEFAULT_INHOUSE));
  EXPECT_EQ(At<std::string>(p, 3), "새로운 버전이 출시되었습니다.\n지금 업데이트 하시겠습니까?");
  EXPECT_EQ(At<std::string>(p, 4), "예");
  EXPECT_EQ(At<std::string>(p, 5), "나중에");
  EXPECT_EQ(At<int32_t>(p, 6), 5);
  EXPECT_EQ(info.Get<int32_t>(Key::Frequency), 5);
  // The whole update is one log entry, with line breaks inside it: one from the title and one
  // before the promotion list.
  EXPECT_EQ(Texts(log), std::vector<std::string>{
                            "RemoteUpdate : 100, 새로운 버전이 출시되었습니다.\n지금 업데이트 하시겠습니까?, 예, "
                            "나중에, 5\n" +
                            std::string(USettings::DEFAULT_INHOUSE)});
  EXPECT_EQ(remote->checks, 1);
  EXPECT_EQ(remote->initializations, 1);
  EXPECT_EQ(remote->fetches, 1);
  Frames(10);
  EXPECT_EQ(remote->fetches, 1) << "one fetch per object";
}

// Every setting through the typed getters: a value of its type and range is
// taken, anything else reads as the default, and a value that is there but
// unusable is logged.
TEST_F(RemoteInfoTest, EachSettingTakesAUsableValueAndOtherwiseItsDefault) {
  using Given = std::optional<RemoteConfigResponse::Value>;
  const std::string title = "새로운 버전이 출시되었습니다.\n지금 업데이트 하시겠습니까?";
  struct Case {
    const char* what;
    Key key;
    Given given;  // nothing: the answer lacks the key
    remote::Value expected;
    // The text of the one warning expected, or empty for none. The limits are those of int32_t:
    // 2147483647 is taken, and 2147483648 gives 2 with a warning. Within them there is no check of
    // the meaning, so 0 and -1 pass. An empty promotion list is a usable string and does not bring
    // the default back.
    std::string warning;
  } cases[] = {
      {"a frequency", Key::Frequency, int64_t{5}, int32_t{5}, ""},
      {"frequency 0", Key::Frequency, int64_t{0}, int32_t{0}, ""},
      {"a negative frequency", Key::Frequency, int64_t{-1}, int32_t{-1}, ""},
      {"the largest frequency", Key::Frequency, int64_t{2147483647}, int32_t{2147483647}, ""},
      {"a frequency beyond 32 bits", Key::Frequency, int64_t{2147483648}, int32_t{2},
       "RemoteInfo : FREQ 2147483648 is outside -2147483648..2147483647; using 2"},
      {"a frequency below 32 bits", Key::Frequency, int64_t{-2147483649}, int32_t{2},
       "RemoteInfo : FREQ -2147483649 is outside -2147483648..2147483647; using 2"},
      {"a frequency as text", Key::Frequency, std::string("3"), int32_t{2}, "RemoteInfo : FREQ is not an integer; using 2"},
      {"no frequency", Key::Frequency, std::nullopt, int32_t{2}, ""},
      {"a version", Key::Version, int64_t{106}, int32_t{106}, ""},
      {"a fractional version", Key::Version, 106.5, int32_t{100}, "RemoteInfo : VER is not an integer; using 100"},
      {"no version", Key::Version, std::nullopt, int32_t{100}, ""},
      {"a notice", Key::Notice, true, true, ""},
      {"a notice as a number", Key::Notice, int64_t{1}, false, "RemoteInfo : NOTICE is not a boolean; using false"},
      {"no notice", Key::Notice, std::nullopt, false, ""},
      {"a title", Key::Title, std::string("New!"), std::string("New!"), ""},
      {"no title", Key::Title, std::nullopt, title, ""},
      {"a yes button of null", Key::Yes, std::monostate{}, std::string("예"),
       "RemoteInfo : BTN_YES is not a string; using \"예\""},
      {"a later button as a number", Key::No, int64_t{7}, std::string("나중에"),
       "RemoteInfo : BTN_NO is not a string; using \"나중에\""},
      {"an empty promotion list", Key::InHouse, std::string(), std::string(), ""},
      {"no promotion list", Key::InHouse, std::nullopt, std::string(USettings::DEFAULT_INHOUSE), ""},
      {"the ad title, never read", Key::AdTitle, std::string("Ad!"), std::string(), ""},
  };
  // One object takes the cases in turn, so a refused value must also replace what the case before
  // left: 106.5 after version 106 has to read as 100.
  RemoteInfo& info = Started();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::string, RemoteConfigResponse::Value> values;
    if (c.given) values[std::string(remote::NameOf(c.key))] = *c.given;
    LogCapture log;
    info.ApplyRemoteConfig(RemoteConfigResponse(RemoteConfigResponse::Remote, values));
    // The type held in expected picks the getter's type. It has to be the setting's own, since Get
    // stops the program on any other.
    std::visit([&](const auto& expected) {
      EXPECT_EQ(info.Get<std::decay_t<decltype(expected)>>(c.key), expected);
    }, c.expected);
    // Only warnings are compared, because an applied answer also logs its RemoteUpdate line at
    // another level.
    EXPECT_EQ(Texts(log, engine::LogLevel::Warning),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
  }
}

// The payload is laid out by the table; the listeners read it at fixed
// places: the whole answer must reach the advertising controller, the update
// dialog and the promotion.
TEST_F(RemoteInfoTest, ThePayloadPutsEachSettingWhereItsListenerReadsIt) {
  std::map<std::string, RemoteConfigResponse::Value> values = {
      {"FREQ", int64_t{3}},          {"NOTICE", true},           {"VER", int64_t{106}},
      {"TITLE", std::string("New!")}, {"BTN_YES", std::string("Go")}, {"BTN_NO", std::string("Later")},
      {"INHOUSE", std::string("a.b.c:d.e.f")}};
  remote->response = RemoteConfigResponse(RemoteConfigResponse::Remote, values);
  // Both listeners have to exist before the answer is published, or they would miss it. The
  // version name is pinned at the same point, ahead of the update dialog expected for VER 106.
  ADManager& ad = ADManager::Instance();
  UAndroid::Instance();
  UAndroid::versionNameOverride = "1.0.5";
  Started();
  ASSERT_EQ(payloads.size(), 1u);
  const auto& p = payloads[0];
  ASSERT_EQ(p.size(), 7u);
  EXPECT_EQ(At<bool>(p, 0), true);
  EXPECT_EQ(At<int32_t>(p, 1), 106);
  EXPECT_EQ(At<std::string>(p, 2), "a.b.c:d.e.f");
  EXPECT_EQ(At<std::string>(p, 3), "New!");
  EXPECT_EQ(At<std::string>(p, 4), "Go");
  EXPECT_EQ(At<std::string>(p, 5), "Later");
  EXPECT_EQ(At<int32_t>(p, 6), 3);

  EXPECT_EQ(ad.Frequency(), 3);
  ASSERT_EQ(device->dialogs.size(), 1u);
  EXPECT_EQ(device->dialogs[0].message, "New!");
  EXPECT_EQ(device->dialogs[0].yes, "Go");
  EXPECT_EQ(device->dialogs[0].no, "Later");

  // Without the notice, the promotion list of the answer is shown.
  values["NOTICE"] = false;
  // The list is split at the colon and installed apps are passed over, so a.b.c:d.e.f leaves
  // d.e.f.
  device->installed = {"a.b.c"};
  RemoteInfo::Instance().ApplyRemoteConfig(RemoteConfigResponse(RemoteConfigResponse::Remote, values));
  // Still the dialog of the first answer; the second one opened none.
  EXPECT_EQ(device->dialogs.size(), 1u);
  ASSERT_EQ(device->promotions.size(), 1u);
  EXPECT_EQ(device->promotions[0].id, "d.e.f");
}

TEST_F(RemoteInfoTest, ASettingReadAsAnotherTypeStops) {
  RemoteInfo& info = Started();
  // The statement runs in a child process, so the stop ends that one and the test itself goes on.
  EXPECT_DEATH((void)info.Get<bool>(Key::Frequency), "the remote setting FREQ is read as another type");
}

TEST_F(RemoteInfoTest, CachedAndDefaultAnswersPublishNothing) {
  remote->response = RemoteConfigResponse(RemoteConfigResponse::Cached, {{"FREQ", int64_t{5}}});
  LogCapture log;
  RemoteInfo& cached = Started();
  EXPECT_TRUE(payloads.empty());
  // The answer's 5 is not taken over, and the default of 2 is not set either: the settings stay as
  // they were before any answer.
  EXPECT_EQ(cached.Get<int32_t>(Key::Frequency), 0);
  EXPECT_EQ(cached.Get<std::string>(Key::Title), "");
  EXPECT_EQ(Texts(log),
            std::vector<std::string>{
                "RemoteInfo : No settings loaded this session; using cached values from a previous session."});

  log.Clear();
  // A response built without arguments has the origin Default. It fills in the defaults, unlike
  // the cached one, but publishes nothing either.
  cached.ApplyRemoteConfig(RemoteConfigResponse());
  EXPECT_TRUE(payloads.empty());
  EXPECT_EQ(cached.Get<int32_t>(Key::Frequency), 2);
  EXPECT_EQ(cached.Get<int32_t>(Key::Version), 100);
  EXPECT_EQ(cached.Get<std::string>(Key::Yes), "예");
  EXPECT_EQ(cached.Get<std::string>(Key::InHouse), std::string(USettings::DEFAULT_INHOUSE));
  EXPECT_EQ(Texts(log),
            std::vector<std::string>{"RemoteInfo : No settings loaded this session; using default values."});

  log.Clear();
  cached.ApplyRemoteConfig(RemoteConfigResponse(7, {}));
  EXPECT_TRUE(log.Lines().empty()) << "an unknown origin does nothing";
}

TEST_F(RemoteInfoTest, WithoutAConnectionTheFetchIsStillMadeButNoSignIn) {
  remote->connected = false;
  Started();
  // Being offline skips the initialisation but not the fetch. A failed initialisation, tested
  // further down, does stop the fetch.
  EXPECT_EQ(remote->initializations, 0);
  EXPECT_EQ(remote->fetches, 1);
}

TEST_F(RemoteInfoTest, WithoutAnAddressNothingIsAskedOrSaid) {
  // Takes the place of the fake that remote points to, so this test leaves that pointer alone.
  RemoteConfigClient::SetCurrent(std::make_unique<NoRemoteConfigClient>());
  LogCapture log;
  RemoteInfo& info = Started();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(payloads.empty());
  EXPECT_EQ(info.Get<int32_t>(Key::Frequency), 0) << "no answer came";
}

TEST_F(RemoteInfoTest, AFailedStartEndsSilently) {
  remote->initializeSucceeds = false;
  LogCapture log;
  Started();
  EXPECT_EQ(remote->fetches, 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(payloads.empty());
}

TEST_F(RemoteInfoTest, TheFramesGoOnWhileTheAnswerIsAwaited) {
  // Replies are held back until DeliverReplies, so each of the three steps can be answered by
  // hand.
  remote->replyAtOnce = false;
  remote->response = RemoteConfigResponse(RemoteConfigResponse::Remote, {});
  RemoteInfo::Instance();
  Frames(20);
  // One poll for each of the 20 frames, with one frame of slack for the start.
  EXPECT_GE(remote->polls, 19);
  EXPECT_TRUE(payloads.empty());
  remote->DeliverReplies();  // the connection test
  // The next step has to send its request before the following DeliverReplies, or there would be
  // no reply to hand over.
  Frames(2);
  remote->DeliverReplies();  // the initialisation
  Frames(2);
  remote->DeliverReplies();  // the fetch
  Frames(2);
  EXPECT_EQ(payloads.size(), 1u);
}

// The whole path: a served document reaches the advertising controller.
TEST_F(RemoteClientTest, AServedFrequencyReachesTheAdvertisingController) {
  // Installed before RemoteInfo is first asked for, so that its requests go to the test's server.
  // The advertising controller also comes first, as it has to be listening when the answer is
  // published.
  RemoteConfigClient::SetCurrent(std::make_unique<CurlRemoteConfigClient>(Options(server.Url("/good"))));
  ADManager& ad = ADManager::Instance();
  RemoteInfo::Instance();
  const auto until = Clock::now() + std::chrono::seconds(10);
  // 2 is the frequency before the answer, so the loop ends as soon as the served 3 arrives. A
  // document serving 2 would run into the time limit instead.
  while (ad.Frequency() == 2 && Clock::now() < until) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ad.Frequency(), 3);
  // The client and its cache writer go before the fixture removes their folder.
  engine::Runtime::Reset();
  RemoteConfigClient::SetCurrent(nullptr);
}

// A served number beyond any double refuses its own key only: the rest of
// the document reaches the game, that key keeps its default and says so.
TEST_F(RemoteClientTest, AServedHugeNumberKeepsOnlyItsKeysDefault) {
  // The parser holds 1e400 as the largest double. That is no integer, which is why the warning
  // below speaks of the type and not of a range.
  server.Set("/huge-freq", {200, R"({"FREQ": 1e400, "VER": 107, "TITLE": "Big"})"});
  RemoteConfigClient::SetCurrent(std::make_unique<CurlRemoteConfigClient>(Options(server.Url("/huge-freq"))));
  std::vector<EventManager::Objects> payloads;
  // The listener writes to a vector local to this test, so it has to be removed again before the
  // test returns. The key, this, is what finds it then.
  EventManager::SubscribeFunc(
      EventType::RemoteConfig,
      EventManager::FuncListener::Keyed(this, [&payloads](const EventManager::Objects& o) { payloads.push_back(o); }));
  LogCapture log;
  RemoteInfo::Instance();
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (payloads.empty() && Clock::now() < until) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(payloads.size(), 1u);
  // The fixed places of the payload: 6 is the frequency, 1 the version and 3 the title.
  EXPECT_EQ(std::any_cast<int32_t>(payloads[0].at(6)), 2);
  EXPECT_EQ(std::any_cast<int32_t>(payloads[0].at(1)), 107);
  EXPECT_EQ(std::any_cast<std::string>(payloads[0].at(3)), "Big");
  EXPECT_EQ(Texts(log, engine::LogLevel::Warning),
            std::vector<std::string>{"RemoteInfo : FREQ is not an integer; using 2"});
  // The key alone identifies the listener, so no function is needed here.
  EventManager::UnsubscribeFunc(EventType::RemoteConfig, EventManager::FuncListener::Keyed(this, nullptr));
  // The runtime goes before the client, and the client before TearDown removes the folder its
  // cache is in.
  engine::Runtime::Reset();
  RemoteConfigClient::SetCurrent(nullptr);
}

}  // namespace
