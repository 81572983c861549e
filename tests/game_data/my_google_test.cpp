// The games-services wrapper over the scripted client and the desktop one.
#include <gtest/gtest.h>

#include "base/my_google.h"
#include "platform/ad_client.h"
#include "platform/device.h"
#include "platform/remote_config_client.h"
#include "support.h"

namespace {

using engine::LogCapture;
using test_support::GameDataTest;
using test_support::Texts;
using S = FakeGamesServices::Submission;

// Drives MyGoogle against a scripted games-services client and checks what reaches that client and
// what gets logged. A test sets the client's flags through the fixture's raw pointer games, calls
// the wrapper, then calls DeliverReplies, because answers queue up until they are delivered. An
// action started inside a reply queues its own answer for the next round, so the number of rounds
// matters. Tests that install another client also clear games. The last test puts four client
// slots through one shared check.
class MyGoogleTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
  }
};

TEST_F(MyGoogleTest, ReportsFollowTheSignInState) {
  struct Case {
    const char* name;
    bool signedIn, signInSucceeds, submitSucceeds;
    std::vector<S> submissions;
    int signIns;
    std::vector<std::string> log;
  } cases[] = {
      {"signed in", true, true, true, {{"board", 42}}, 0, {"MyGoogle : SetLeaderboard Success !! (board)"}},
      {"signed in, report refused", true, true, false, {{"board", 42}}, 0, {}},
      {"signed out, sign-in works", false, true, true, {{"board", 42}}, 1,
       {"MyGoogle : Score Update Success !! (board)"}},
      {"signed out, sign-in fails", false, false, true, {}, 1, {"Auth Failed !!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    games->signedIn = c.signedIn;
    games->signInSucceeds = c.signInSucceeds;
    games->submitSucceeds = c.submitSucceeds;
    games->submissions.clear();
    games->signInRequests = 0;
    LogCapture log;
    // CompleteAuth only answers here: in the signed-out rows the single expected sign-in request
    // belongs to SetLeaderboard below, so a request made by CompleteAuth would raise the count to
    // 2.
    EXPECT_EQ(MyGoogle::Instance().CompleteAuth(), c.signedIn);
    MyGoogle::Instance().SetLeaderboard("board", 42);
    // A signed-out report is submitted from inside the sign-in's reply, so its own answer needs
    // the second round. When signed in, the first round already answers the report.
    games->DeliverReplies();  // the sign-in
    games->DeliverReplies();  // the report it started
    EXPECT_EQ(games->submissions, c.submissions);
    EXPECT_EQ(games->signInRequests, c.signIns);
    EXPECT_EQ(Texts(log), c.log);
  }
}

// Any platform with a games-services client reports, the desktop too; one
// without a client does nothing at all.
TEST_F(MyGoogleTest, ReportsNeedAGamesServicesClientNotAndroid) {
  engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
  games->signedIn = true;
  MyGoogle::Instance().SetLeaderboard("board", 1);
  // The submission is recorded at the call itself, with no round of replies, since the player is
  // already signed in.
  EXPECT_EQ(games->submissions, (std::vector<S>{{"board", 1}}));

  GamesServices::SetCurrent(std::make_unique<NoGamesServices>());
  // Installing a client replaces the one games points to, so the pointer is cleared rather than
  // left for later use.
  games = nullptr;
  LogCapture log;
  MyGoogle::Instance().SetLeaderboard("board", 1);
  EXPECT_EQ(GamesServices::Current().pendingReplies(), 0u) << "no sign-in, no report";
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MyGoogleTest, TheLeaderboardScreenOpensOnlyOnceSignedIn) {
  games->signedIn = true;
  MyGoogle::Instance().OpenLeaderBoard();
  EXPECT_EQ(games->leaderboardShows, 1);
  EXPECT_EQ(games->signInRequests, 0);

  games->signedIn = false;
  MyGoogle::Instance().OpenLeaderBoard();
  EXPECT_EQ(games->leaderboardShows, 1) << "not before the sign-in answers";
  games->DeliverReplies();
  EXPECT_EQ(games->leaderboardShows, 2);
  EXPECT_EQ(games->signInRequests, 1);

  // Back to signed out, so that the third call has to ask again and this time is refused; the show
  // count must then stay at 2.
  games->signedIn = false;
  games->signInSucceeds = false;
  LogCapture log;
  MyGoogle::Instance().OpenLeaderBoard();
  games->DeliverReplies();
  EXPECT_EQ(games->leaderboardShows, 2);
  EXPECT_EQ(Texts(log), std::vector<std::string>{"MyGoogle : Auth Failed !!"});
}

TEST_F(MyGoogleTest, ALateReplyOutlivesTheWrapper) {
  MyGoogle::Instance().OpenLeaderBoard();
  MyGoogle::Instance().SetLeaderboard("board", 9);
  // One sign-in request per call: the second call does not join the one already waiting.
  EXPECT_EQ(games->pendingReplies(), 2u);
  engine::Runtime::Reset();  // the wrapper's object is gone before the client answers
  LogCapture log;
  games->DeliverReplies();  // the sign-ins succeed; the report they start waits in turn
  games->DeliverReplies();
  EXPECT_EQ(games->leaderboardShows, 1);
  EXPECT_EQ(games->submissions, (std::vector<S>{{"board", 9}}));
  EXPECT_EQ(Texts(log), std::vector<std::string>{"MyGoogle : Score Update Success !! (board)"});
}

TEST_F(MyGoogleTest, WithoutAClientNobodyIsSignedIn) {
  GamesServices::SetCurrent(std::make_unique<NoGamesServices>());
  games = nullptr;
  LogCapture log;
  EXPECT_FALSE(MyGoogle::Instance().CompleteAuth());
  MyGoogle::Instance().OpenLeaderBoard();
  GamesServices::Current().DeliverAll();
  // Starts as true so that only a callback that really ran, and was given false, can make the
  // check below pass.
  bool reported = true;
  GamesServices::Current().SubmitScore("board", 3, [&](bool ok) { reported = ok; });
  GamesServices::Current().DeliverAll();
  EXPECT_FALSE(reported);
  EXPECT_EQ(Texts(log), (std::vector<std::string>{
                            "GamesServices : no games-services client on this platform, sign-in failed",
                            "MyGoogle : Auth Failed !!",
                            "GamesServices : not signed in, score 3 for board not submitted"}));
}

// Every client slot: asking before an install stops with the slot's own name,
// an installed client is the one in use, and an empty slot says so.
template <class I, class Fake>
void CheckSlot(const char* stop) {
  I::SetCurrent(nullptr);
  EXPECT_FALSE(I::Installed());
  // The death check runs the call in a child process, so this process carries on with its slot
  // still empty.
  EXPECT_DEATH(I::Current(), stop);
  auto fake = std::make_unique<Fake>();
  // The address is taken before the move, which leaves fake null.
  Fake* installed = fake.get();
  I::SetCurrent(std::move(fake));
  EXPECT_TRUE(I::Installed());
  EXPECT_EQ(&I::Current(), installed) << "an installed one is the one in use";
  I::SetCurrent(nullptr);
  EXPECT_FALSE(I::Installed());
}

TEST(PlatformClientsDeathTest, AskingBeforeAClientIsInstalledStopsWithAMessage) {
  // The expected text is a regular expression, hence the escaped parentheses.
  CheckSlot<GamesServices, FakeGamesServices>("GamesServices::Current\\(\\) with no client installed");
  CheckSlot<Device, FakeDevice>("Device::Current\\(\\) with no client installed");
  CheckSlot<AdClient, FakeAdClient>("AdClient::Current\\(\\) with no client installed");
  CheckSlot<RemoteConfigClient, FakeRemoteConfigClient>("RemoteConfigClient::Current\\(\\) with no client installed");
}

}  // namespace
