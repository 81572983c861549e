// What the desktop device draws: queued toasts that never take a press, and
// modal cards (dialogs, promotions) that only their buttons close.
#include "platform/device_overlay.h"

#include <gtest/gtest.h>

#include "base/ad_manager.h"
#include "base/u_android.h"
#include "device_fixture.h"
#include "engine/popup.h"
#include "engine/input.h"
#include "engine/time.h"
#include "platform/house_ads.h"

namespace {

using device_test::ServicesTest;
using engine::LogCapture;

class DesktopDeviceTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    DesktopDevice::Options options;
    options.installedApps = {"a.b.c"};
    options.promotionStoreUrl = "https://store.example/details?id=";
    Device::SetCurrent(std::make_unique<DesktopDevice>(options));
    device = nullptr;
  }
  DeviceOverlay& overlay() { return DeviceOverlay::Get(); }
  void PressButton(size_t i) {
    float x = 0, y = 0;
    ASSERT_TRUE(overlay().CardButtonPosition(i, &x, &y));
    Tap({x, y});
  }
};

TEST_F(DesktopDeviceTest, ToastsQueueAndShowOneAfterAnother) {
  UAndroid& bridge = UAndroid::Instance();
  bridge.ShowToastShort("one");
  bridge.ShowToastLongTop("two");
  bridge.ShowToastShort("three");
  ASSERT_TRUE(overlay().toastText());
  EXPECT_EQ(*overlay().toastText(), "one");
  EXPECT_FALSE(overlay().toastOnTop());
  EXPECT_EQ(overlay().queuedToasts(), 2u);
  Seconds(DeviceOverlay::kToastSeconds - 0.1f);
  EXPECT_EQ(*overlay().toastText(), "one");
  Seconds(0.2f);
  ASSERT_TRUE(overlay().toastText());
  EXPECT_EQ(*overlay().toastText(), "two") << "the Long variant is as short as the others";
  EXPECT_TRUE(overlay().toastOnTop());
  Seconds(DeviceOverlay::kToastSeconds);
  EXPECT_EQ(*overlay().toastText(), "three");
  Seconds(DeviceOverlay::kToastSeconds);
  EXPECT_FALSE(overlay().toastText());
}

TEST_F(DesktopDeviceTest, AToastTakesNoPress) {
  UAndroid::Instance().ShowToastShort("over the board");
  Frames(2);
  for (float y : {-4.9f, 4.9f}) {
    engine::Input::FeedWorldPointer(engine::PointerPhase::Move, {0.f, y});
    EXPECT_FALSE(engine::Input::IsPointerOverButton()) << y;
  }
}

TEST_F(DesktopDeviceTest, ADialogClosesOnlyByItsButtons) {
  std::vector<std::string> calls;
  UAndroid::Instance().ShowDialog(
      "알림", "본문", "예", "아니오", [&] { calls.push_back("yes"); }, [&] { calls.push_back("no"); });
  UAndroid::Instance().ShowNotice("알림", "두 번째", "확인", [&] { calls.push_back("ok"); });
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->message, "본문");
  EXPECT_EQ(overlay().queuedCards(), 1u);
  Frames(2);
  // A press beside the panel, on the dim layer, or the back key: nothing.
  Tap({0.f, -5.5f});
  Tap({3.f, 4.f});
  engine::Input::FeedKey(engine::KeyCode::Escape, true);
  Frames(1);
  ASSERT_TRUE(overlay().card());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(engine::Input::IsPointerOverButton()) << "the dim layer takes presses meant for the game";

  PressButton(1);
  EXPECT_EQ(calls, std::vector<std::string>{"no"}) << "the notice replaced only the positive action";
  calls.clear();
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->message, "두 번째");
  ASSERT_EQ(overlay().card()->buttons.size(), 1u);
  PressButton(0);
  EXPECT_EQ(calls, std::vector<std::string>{"ok"});
  EXPECT_FALSE(overlay().card());
}

TEST_F(DesktopDeviceTest, APromotionCardOpensTheStorePageOfItsId) {
  UAndroid& bridge = UAndroid::Instance();
  bridge.packages = std::vector<std::string>{"a.b.c", "d.e.f&x=1"};
  bridge.ShowPromotion();
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->title, "추천 게임");
  EXPECT_EQ(overlay().card()->message, "d.e.f&x=1") << "a.b.c is installed";
  EXPECT_EQ(overlay().card()->picture, "Sprites/baby_crab") << "no picture of that name: the default one";
  Frames(2);
  LogCapture log;
  PressButton(0);
  EXPECT_TRUE(log.Contains("OpenURL: https://store.example/details?id=d.e.f%26x%3D1"));
  EXPECT_FALSE(overlay().card());
}

TEST_F(DesktopDeviceTest, SharingSaysSoInAToast) {
  UAndroid::Instance().ShareText("Reef Pop", "come and play");
  ASSERT_TRUE(overlay().toastText());
  // The dummy video driver may or may not have a clipboard; either way a toast says what happened.
  EXPECT_NE(overlay().toastText()->find("클립보드"), std::string::npos) << *overlay().toastText();
}

TEST_F(DesktopDeviceTest, RumblePatternsFollowTheirOnOffTimes) {
  EXPECT_EQ(DesktopDevice::RumbleSteps(std::vector<int64_t>{0, 200, 100, 300}),
            (std::vector<std::pair<int, float>>{{0, 0.f}, {200, 1.f}, {100, 0.f}, {300, 1.f}}));
  for (int32_t p = 0; p < 5; ++p) {
    auto steps = DesktopDevice::RumbleSteps(p);
    ASSERT_FALSE(steps.empty());
    EXPECT_GT(steps[0].second, 0.f) << "pattern " << p << " starts at once";
  }
  LogCapture log;
  UAndroid::Instance().StartVib(1);  // no controller on a test machine
  EXPECT_TRUE(log.Contains("StartVib : no game controller"));
}

}  // namespace

namespace {

class HouseAdsTest : public DesktopDeviceTest {
 protected:
  void SetUp() override {
    DesktopDeviceTest::SetUp();
    DesktopAdClient::Options options;
    options.promos = {{"Tip", "Bank shots reach hidden bubbles.", "Sprites/bubble_blue"},
                      {"Tide Tiles", "Our other game.", "Sprites/shine"}};
    AdClient::SetCurrent(std::make_unique<DesktopAdClient>(options));
    ads = nullptr;
  }
  ADManager& Loaded() {
    ADManager& ad = ADManager::Instance();
    Seconds(0.6f);
    EXPECT_TRUE(ad.HasInterstitial());
    EXPECT_TRUE(ad.HasRewardVideo());
    return ad;
  }
};

TEST_F(HouseAdsTest, TheInterstitialClosesAfterItsCountdownAndTheNextOneLoads) {
  ADManager& ad = Loaded();
  engine::Time::timeScale = 1.f;
  ad.Show();
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->title, "Tip");
  EXPECT_TRUE(engine::Popups::Holding()) << "the game holds still under the advertisement";
  Frames(2);
  PressButton(0);
  ASSERT_TRUE(overlay().card()) << "not closable during the countdown";
  Seconds(3.f);
  LogCapture log;
  PressButton(0);
  EXPECT_FALSE(overlay().card());
  EXPECT_FALSE(engine::Popups::Holding());
  Seconds(0.6f);
  EXPECT_TRUE(log.Contains("Interstitial Ad full screen content closed."));
  EXPECT_TRUE(log.Contains("Interstitial ad loaded with response : "));
  ad.Show();  // the second ready request: counted, not shown
  EXPECT_FALSE(overlay().card());
  ad.Show();
  ASSERT_TRUE(overlay().card());
}

TEST_F(HouseAdsTest, TheRewardedCardRewardsOnlyWhenItCompletes) {
  ADManager& ad = Loaded();
  device_test::TopicCounter rewards(EventType::Rewarded);
  ad.ShowVideo();
  ASSERT_TRUE(overlay().card());
  Seconds(1.f);
  PressButton(0);  // closed early: no reward
  Seconds(0.7f);
  EXPECT_EQ(rewards.count, 0);
  ASSERT_TRUE(ad.HasRewardVideo()) << "the close loaded the next one";
  ad.ShowVideo();
  LogCapture log;
  Seconds(5.2f);
  EXPECT_EQ(rewards.count, 1);
  EXPECT_TRUE(log.Contains("Rewarded ad rewarded the user. Type: house, amount: 1."));
  PressButton(0);
  EXPECT_FALSE(overlay().card());
}

}  // namespace
