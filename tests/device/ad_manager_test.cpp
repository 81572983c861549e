// The advertising controller over the scripted advertising client.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/ad_manager.h"
#include "base/usettings.h"
#include "device_fixture.h"

namespace {

using device_test::ServicesTest;
using device_test::Texts;
using engine::LogCapture;
using engine::LogLevel;
using Kind = AdClient::Kind;

// Runs the controller against a scripted client, reached through ads. Its switches decide how the
// client answers, and its lists of loads, shows and destroyed ads record what the controller asked
// of it.
class ADManagerTest : public ServicesTest {
 protected:
  // The controller after its start: the client initialised and both ads loaded.
  ADManager& Started() {
    ADManager& ad = ADManager::Instance();
    Frames(2);  // Start asks; the next Update applies the answers
    // Applying the initialisation answer starts the two loads, so their answers need one more
    // frame.
    Frames(1);
    return ad;
  }
  // Counts over the whole test, so callers compare the value before and after a request. Rewarded
  // shows are in the same list and are left out by kind.
  int InterstitialShows() const {
    int n = 0;
    for (auto id : ads->shows)
      if (ads->Find(id)->kind == Kind::Interstitial) ++n;
    return n;
  }
};

TEST_F(ADManagerTest, StartInitialisesAndLoadsBothKinds) {
  // Created before the start so that it catches the lines logged during it.
  LogCapture log;
  ADManager& ad = Started();
  EXPECT_EQ(ads->initializations, 1);
  ASSERT_EQ(ads->loads.size(), 2u);
  EXPECT_EQ(ads->loads[0], std::make_pair(Kind::Interstitial, std::string(USettings::ADMOB_INTERSTITIAL)));
  EXPECT_EQ(ads->loads[1], std::make_pair(Kind::Rewarded, std::string(USettings::ADMOB_REWARD_ID)));
  EXPECT_TRUE(ad.HasInterstitial());
  EXPECT_TRUE(ad.HasRewardVideo());
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"MobileAds Initialize : Ready",
                                                  "Interstitial ad loaded with response : fake response 1",
                                                  "Rewarded ad loaded with response : fake response 2"}));
}

TEST_F(ADManagerTest, TheFrequencyRuleShowsEveryNthReadyRequest) {
  // An interstitial is shown when the counter before the request divides by the frequency without
  // remainder. With 3 the counter runs 0, 1, 2, 3, 4, so the first and fourth requests show.
  struct Case {
    int frequency;
    std::vector<bool> shown;  // per ready request, in order
  } cases[] = {
      {2, {true, false, true, false, true}},
      {1, {true, true, true, true}},
      {-1, {true, true, true, true}},
      {3, {true, false, false, true, false}},
      {-2, {true, false, true, false}},  // the remainder's sign follows the
                                         // counter
      {0, {true, false, false, false}},  // only while the counter is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("frequency " + std::to_string(c.frequency));
    // Rebuilds the fixture by hand so that each case starts with a fresh controller and a counter
    // of 0. The pair leaves the fixture set up, as the framework's own final TearDown expects.
    TearDown();
    SetUp();
    ADManager& ad = Started();
    ad.SetFrequency(c.frequency);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const int before = InterstitialShows();
      ad.Show();
      EXPECT_EQ(InterstitialShows() - before, c.shown[i] ? 1 : 0) << "request " << i + 1;
      // The counter rises for a ready request whether or not the ad was shown; otherwise a
      // frequency of 2 would stay stuck at 1.
      EXPECT_EQ(ad.RequestCount(), static_cast<int>(i) + 1);
    }
  }
}

TEST_F(ADManagerTest, ARequestWithoutAReadyAdLoadsAndDoesNotCount) {
  // Must be set before the start, because the first loads are asked for there.
  ads->loadSucceeds = false;
  LogCapture log;
  ADManager& ad = Started();
  EXPECT_EQ(Texts(log, LogLevel::Error),
            (std::vector<std::string>{"interstitial ad failed to load an ad with error : No fill",
                                      "Rewarded ad failed to load an ad with error : No fill"}));
  Frames(30);
  EXPECT_EQ(ads->loads.size(), 2u) << "a failed load is not retried by a timer";

  // With nothing ready, the request turns into a load of the interstitial alone and leaves the
  // counter as it was.
  ad.Show();
  EXPECT_EQ(ads->loads.size(), 3u);
  EXPECT_EQ(ads->loads.back().first, Kind::Interstitial);
  EXPECT_EQ(ad.RequestCount(), 0);

  // Loaded but not showable counts as not ready too.
  ads->loadSucceeds = true;
  // Takes in the answer to the load above. The next Show still finds nothing ready and asks again,
  // and the frame after it brings the ad in.
  Frames(1);
  ad.Show();
  Frames(1);
  ASSERT_TRUE(ad.HasInterstitial());
  ads->canShow = false;
  ad.Show();
  EXPECT_EQ(ad.RequestCount(), 0);
  EXPECT_TRUE(ads->shows.empty());
}

TEST_F(ADManagerTest, ARemoteFrequencyAppliesFromTheNextRequest) {
  ADManager& ad = Started();
  ad.Show();
  ad.Show();
  ASSERT_EQ(ad.RequestCount(), 2);
  // The frequency is the seventh entry, at index 6; the earlier entries only fill the places
  // before it.
  EventManager::Objects payload{
      true, int32_t{100}, std::string("a.b.c"), std::string("t"), std::string("y"), std::string("n"), int32_t{3}};
  EventManager::PublishFunc(EventType::RemoteConfig, payload);
  EXPECT_EQ(ad.Frequency(), 3);
  EXPECT_EQ(ad.RequestCount(), 2) << "the counter is not touched";
  const int before = InterstitialShows();
  // 2 % 3 is 2, so nothing is shown. Under the starting frequency of 2 this request would have
  // shown an ad, which proves the new value is in use.
  ad.Show();  // c = 2
  EXPECT_EQ(InterstitialShows(), before);
  ad.Show();  // c = 3
  EXPECT_EQ(InterstitialShows(), before + 1);
}

TEST_F(ADManagerTest, APayloadWithoutAnIntegerFrequencyKeepsTheCurrentOne) {
  ADManager& ad = Started();
  // A value different from the starting 2, so a fall back to the default would be noticed.
  ad.SetFrequency(4);
  // Too short to have an entry at index 6.
  EventManager::PublishFunc(EventType::RemoteConfig, {false, int32_t{1}});
  EXPECT_EQ(ad.Frequency(), 4);
  // Long enough, but the entry is text; it is not converted to a number.
  EventManager::PublishFunc(EventType::RemoteConfig, {false, int32_t{1}, std::string(), std::string(), std::string(),
                                                      std::string(), std::string("5")});
  EXPECT_EQ(ad.Frequency(), 4);
  EventManager::PublishFunc(EventType::RemoteConfig, {false, int32_t{1}, std::string(), std::string(), std::string(),
                                                      std::string(), int32_t{5}});
  EXPECT_EQ(ad.Frequency(), 5);
}

TEST_F(ADManagerTest, AClosedOrFailedInterstitialLoadsTheNextOne) {
  ADManager& ad = Started();
  ad.Show();
  // An id of 0 means that no ad of this kind is showing.
  const auto first = ads->Shown(Kind::Interstitial);
  ASSERT_NE(first, 0u);
  LogCapture log;
  ads->CloseShown(Kind::Interstitial);
  EXPECT_TRUE(log.Lines().empty()) << "nothing happens off the main thread's frame";
  // The first frame handles the close and starts a load, and the second takes in the loaded ad.
  Frames(2);
  EXPECT_EQ(Texts(log)[0], "Interstitial Ad full screen content closed.");
  EXPECT_NE(std::find(ads->destroyed.begin(), ads->destroyed.end(), first), ads->destroyed.end());
  EXPECT_EQ(ads->loads.back().first, Kind::Interstitial);
  EXPECT_TRUE(ad.HasInterstitial());

  // The counter went to 1 with the first Show, so one request has to be used up before the next
  // one shows.
  ad.Show();  // c = 1: not shown
  ad.Show();  // c = 2: shown
  log.Clear();
  ads->FailShown(Kind::Interstitial, "Already showing");
  Frames(2);
  EXPECT_EQ(
      Texts(log, LogLevel::Error),
      std::vector<std::string>{"Interstitial ad failed to open full screen content with error : Already showing"});
  // Two loads at the start, one after the close and one after the failure.
  EXPECT_EQ(ads->loads.size(), 4u);
}

TEST_F(ADManagerTest, TheRewardedVideoShowsOnlyWhenReadyAndPublishesItsReward) {
  ads->loadSucceeds = false;
  ADManager& ad = Started();
  const size_t loads = ads->loads.size();
  // Unlike Show for interstitials, asking for a video that is not ready does not start a load.
  ad.ShowVideo();
  EXPECT_TRUE(ads->shows.empty());
  EXPECT_EQ(ads->loads.size(), loads) << "no load is started";

  ads->loadSucceeds = true;
  ad.LoadRewardVideo();
  Frames(1);
  device_test::TopicCounter rewarded(EventType::Rewarded);
  ad.ShowVideo();
  ASSERT_NE(ads->Shown(Kind::Rewarded), 0u);
  LogCapture log;
  ads->RewardShown({"coins", 10});
  // The reward is held back until a frame runs, so subscribers are called on the main thread.
  EXPECT_EQ(rewarded.count, 0);
  Frames(1);
  EXPECT_EQ(rewarded.count, 1);
  EXPECT_TRUE(log.Contains("Rewarded ad rewarded the user. Type: coins, amount: 10."));
  ads->CloseShown(Kind::Rewarded);
  Frames(1);
  EXPECT_TRUE(log.Contains("Rewarded Ad full screen content closed."));
  // Closing the video starts the next rewarded load without another call from the game.
  EXPECT_EQ(ads->loads.back().first, Kind::Rewarded);
}

TEST_F(ADManagerTest, ClientExceptionsAreCaughtAndLogged) {
  ADManager& ad = Started();
  ads->throwOnShow = true;
  LogCapture log;
  ad.Show();
  ad.ShowVideo();
  // A show that throws is not counted, so the frequency rule carries on as if the request had not
  // been made.
  EXPECT_EQ(ad.RequestCount(), 0);
  EXPECT_EQ(Texts(log),
            (std::vector<std::string>{"AD is not initialized : the advertising client is not initialised",
                                      "AD is not initialized : the advertising client is not initialised"}));
  EXPECT_TRUE(ads->shows.empty());
}

TEST_F(ADManagerTest, AnswersFromAnotherThreadWaitForTheMainThread) {
  // Answers now stay queued in the client until DeliverReplies, which lets the test choose the
  // thread they arrive on.
  ads->replyAtOnce = false;
  ADManager& ad = Started();
  ASSERT_EQ(ads->pendingReplies(), 1u);  // the initialisation
  // Joining at once means the checks never run alongside the other thread; what is tested is that
  // an answer is stored there and acted on in a later frame.
  std::thread([this] { ads->DeliverReplies(); }).join();
  EXPECT_TRUE(ads->loads.empty()) << "the controller did nothing on the client's thread";
  Frames(1);
  ASSERT_EQ(ads->loads.size(), 2u);
  std::thread([this] { ads->DeliverReplies(); }).join();
  // The loads have been answered, but the ads do not count as ready until a frame has applied the
  // answers.
  EXPECT_FALSE(ad.HasInterstitial());
  Frames(1);
  EXPECT_TRUE(ad.HasInterstitial());
  EXPECT_TRUE(ad.HasRewardVideo());
}

TEST_F(ADManagerTest, TheBusTopicsReachTheControllerWhileItIsEnabled) {
  ADManager& ad = Started();
  EventManager::Publish(EventType::ShowAd);
  EXPECT_EQ(ad.RequestCount(), 1);
  ad.SetEnabled(false);
  // While disabled, the controller must ignore both topics: the count stays at 1 and the frequency
  // at its starting 2, not the 9 in the payload.
  EventManager::Publish(EventType::ShowAd);
  EventManager::PublishFunc(EventType::RemoteConfig, {false, int32_t{1}, std::string(), std::string(), std::string(),
                                                      std::string(), int32_t{9}});
  EXPECT_EQ(ad.RequestCount(), 1);
  EXPECT_EQ(ad.Frequency(), 2);
}

TEST_F(ADManagerTest, ExitQuitsWithoutAnAdvertisement) {
  ADManager& ad = Started();
  ad.ShowExit();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_TRUE(ads->shows.empty());
}

TEST_F(ADManagerTest, DestroyingTheControllerDestroysItsAds) {
  // The returned reference is not kept, because the reset below ends the life of the controller it
  // refers to.
  Started();
  engine::Runtime::Reset();
  // One interstitial and one rewarded ad were loaded at the start, and neither had been shown.
  EXPECT_EQ(ads->destroyed.size(), 2u);
}

}  // namespace
