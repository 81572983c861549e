// What the desktop device draws: queued toasts that never take a press, and
// modal cards (dialogs, promotions, house ads) that their buttons close (the
// promotions and house ads the back key too), in the game's language, with
// any text from outside held within the card.
#include "platform/device_overlay.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/ad_manager.h"
#include "base/usettings.h"
#include "base/utf8.h"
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
    options.promotedApps = {{"a.b.c", "Abc", "에이비시", "Abc line"},
                            {"d.e.f&x=1", "Def", "디이에프 놀이", "A game of Def"}};
    options.english = [this] { return english; };
    Device::SetCurrent(std::make_unique<DesktopDevice>(options));
    device = nullptr;
  }
  // The back key pressed and let go, in frames of their own as the app feeds it.
  void Back() {
    for (bool down : {true, false}) {
      engine::Input::BeginFrame();
      engine::Input::FeedKey(engine::KeyCode::Escape, down);
      engine::Input::DispatchButtons();
      engine::Runtime::Get().Tick(kFrame);
    }
  }
  bool english = false;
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
  // The toast on show is not counted: three were requested, one is visible, two wait.
  EXPECT_EQ(overlay().queuedToasts(), 2u);
  // Stops 0.1 s short of the end of "one"; the next 0.2 s lands 0.1 s inside "two". The
  // full-length steps after that keep the 0.1 s margin, so each check falls just after a change
  // and never on it.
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
  // Probes near both the lower and the upper edge, since a toast can be shown at either.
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
  Back();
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
  EXPECT_EQ(overlay().card()->message, "Def\n디이에프 놀이") << "a.b.c is installed";
  EXPECT_EQ(overlay().card()->picture, "Sprites/baby_crab") << "no picture of that name: the default one";
  Frames(2);
  LogCapture log;
  PressButton(0);
  EXPECT_TRUE(log.Contains("OpenURL: https://store.example/details?id=d.e.f%26x%3D1"));
  EXPECT_FALSE(overlay().card());
}

// The bridge promotes the first listed app that is not installed, and an
// empty id counts as not installed: an empty or unknown id is chosen, and
// shows no card (no blank card, no store page of "id=").
TEST_F(DesktopDeviceTest, AnEmptyOrUnknownPromotionShowsNoCard) {
  struct Case {
    std::vector<std::string> packages;
    const char* id;  // the one chosen
  } cases[] = {
      {{""}, ""},
      {{"tidetiles", "", "kelpjump"}, "tidetiles"},
      {{"a.b.c", "", "d.e.f&x=1"}, ""},
      {{"com.other.game"}, "com.other.game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    UAndroid& bridge = UAndroid::Instance();
    bridge.packages = c.packages;
    LogCapture log;
    bridge.ShowPromotion();
    EXPECT_FALSE(overlay().card());
    EXPECT_TRUE(log.Contains(std::string("Promotion : \"") + c.id + "\" is none of our games; no card"));
  }
  // The same list from the remote configuration, "tidetiles::kelpjump".
  UAndroid::Instance().SetRemoteInfo({false, int32_t{100}, std::string("tidetiles::kelpjump"), std::string("t"),
                                      std::string("y"), std::string("n"), int32_t{2}});
  EXPECT_FALSE(overlay().card());
}

TEST_F(DesktopDeviceTest, APromotionSpeaksTheGamesLanguageAndTheBackKeyClosesIt) {
  for (bool inEnglish : {false, true}) {
    SCOPED_TRACE(inEnglish ? "English" : "Korean");
    english = inEnglish;
    UAndroid& bridge = UAndroid::Instance();
    bridge.packages = std::vector<std::string>{"d.e.f&x=1"};
    bridge.ShowPromotion();
    ASSERT_TRUE(overlay().card());
    EXPECT_EQ(overlay().card()->message, inEnglish ? "Def\nA game of Def" : "Def\n디이에프 놀이");
    ASSERT_EQ(overlay().card()->buttons.size(), 2u);
    EXPECT_EQ(overlay().card()->buttons[0].label, inEnglish ? "View in store" : "스토어에서 보기");
    EXPECT_EQ(overlay().card()->buttons[1].label, inEnglish ? "Close" : "닫기");
    Frames(2);
    LogCapture log;
    Back();
    EXPECT_FALSE(overlay().card());
    EXPECT_FALSE(log.Contains("OpenURL")) << "the back key closes; it opens no store page";
  }
}

// A remote title of 60 KB, thousands of lines, long button texts: every text
// of the card is clipped on a character boundary, wrapped within the card,
// capped in lines, and the message stays between the title and the buttons.
TEST_F(DesktopDeviceTest, LongTextsStayWithinTheCard) {
  std::string words, lines, glued;
  while (words.size() < 60000) words += "새 버전 ";
  while (lines.size() < 60000) lines += "줄\n";
  while (glued.size() < 60000) glued += "가";
  struct Case {
    const char* what;
    std::string title, message, button;
  } cases[] = {
      {"a long message of words", "알림", words, "예"},
      {"thousands of lines", "알림", lines, lines},
      {"one word of 60 KB everywhere", glued, glued, glued},
  };
  const std::string shot = (std::filesystem::temp_directory_path() /
                            ("reefpop-card-" + std::to_string(::getpid()) + ".png")).string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UAndroid::Instance().ShowDialog(c.title, c.message, c.button, c.button, {}, {});
    ASSERT_TRUE(overlay().card());
    Frames(1);
    ASSERT_TRUE(engine::Renderer::SaveScreenshot(shot));  // lays the labels out
    Frames(1);
    ASSERT_TRUE(engine::Renderer::SaveScreenshot(shot));  // after the message has moved
    const engine::Image* panel = overlay().cardPanel();
    ASSERT_TRUE(panel);
    const engine::Vector3 centre = panel->transform().position();
    const auto labels = overlay().cardLabels();
    ASSERT_GE(labels.size(), 5u);
    struct Box {
      float top, bottom;
    };
    std::vector<Box> boxes;
    for (const engine::TextLabel* label : labels) {
      EXPECT_LE(label->text.size(), DeviceOverlay::kMaxCardTextBytes + 3);
      EXPECT_TRUE(utf8::IsValid(label->text)) << "cut inside a character";
      EXPECT_GT(label->maxLines, 0);
      const engine::Vector2 size = label->MeasuredSize();
      const engine::Vector3 at = label->transform().position();
      EXPECT_LE(size.x, 6.0f) << label->gameObject().name;
      EXPECT_LE(at.y + size.y / 2.f, centre.y + panel->size.y / 2.f) << label->gameObject().name;
      EXPECT_GE(at.y - size.y / 2.f, centre.y - panel->size.y / 2.f) << label->gameObject().name;
      boxes.push_back({at.y + size.y / 2.f, at.y - size.y / 2.f});
    }
    EXPECT_LE(boxes[1].top, boxes[0].bottom) << "the message runs into the title";
    for (size_t b = 3; b < boxes.size(); ++b) EXPECT_LE(boxes[b].top, boxes[1].bottom) << "into button " << b - 3;
    overlay().PressCardButton(0);
    overlay().PressCardButton(0);
    EXPECT_FALSE(overlay().card());
  }
  std::filesystem::remove(shot);
}

TEST_F(DesktopDeviceTest, SharingSaysSoInAToast) {
  UAndroid::Instance().ShareText("Reef Pop", "come and play");
  ASSERT_TRUE(overlay().toastText());
  // The dummy video driver may or may not have a clipboard; either way a toast says what happened.
  EXPECT_NE(overlay().toastText()->find("클립보드"), std::string::npos) << *overlay().toastText();
}

TEST_F(DesktopDeviceTest, RumblePatternsFollowTheirOnOffTimes) {
  // Entries alternate off and on, starting with off: 0 ms off, 200 on, 100 off, 300 on. The second
  // member of each pair is the strength, 0 or 1.
  EXPECT_EQ(DesktopDevice::RumbleSteps(std::vector<int64_t>{0, 200, 100, 300}),
            (std::vector<std::pair<int, float>>{{0, 0.f}, {200, 1.f}, {100, 0.f}, {300, 1.f}}));
  // The numbered patterns use the other overload. Unlike the list above, they may not begin with a
  // silent step.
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
    options.promos = {{"팁", "벽에 튕겨 쏘세요.", "Tip", "Bank shots reach hidden bubbles.", "Sprites/bubble_blue"},
                      {"Tide Tiles", "우리의 다른 게임.", "", "", "Sprites/tidetiles"}};
    options.english = [this] { return english; };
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
  EXPECT_EQ(overlay().card()->title, "팁");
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

// In the English game the card is English, a promotion without English texts
// keeps its own; the back key does what the close button does, so it waits
// for the countdown.
TEST_F(HouseAdsTest, TheCardsSpeakTheGamesLanguageAndTheBackKeyClosesThemAfterTheCountdown) {
  english = true;
  ADManager& ad = Loaded();
  ad.Show();
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->title, "Tip");
  EXPECT_EQ(overlay().card()->message, "Bank shots reach hidden bubbles.");
  EXPECT_EQ(overlay().card()->footnote, "Ad");
  Frames(2);
  Back();
  ASSERT_TRUE(overlay().card()) << "the back key waits for the countdown";
  Seconds(3.f);
  const auto labels = overlay().cardLabels();
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[3]->text, "Close");
  LogCapture log;
  Back();
  EXPECT_FALSE(overlay().card());
  EXPECT_FALSE(engine::Popups::Holding());
  EXPECT_TRUE(log.Contains("Interstitial Ad full screen content closed."));

  // The rewarded ad loaded second, with the second promotion.
  ad.ShowVideo();
  ASSERT_TRUE(overlay().card());
  EXPECT_EQ(overlay().card()->title, "Tide Tiles");
  EXPECT_EQ(overlay().card()->message, "우리의 다른 게임.") << "no English text: its own";
  EXPECT_EQ(overlay().card()->picture, "Sprites/tidetiles");
  EXPECT_EQ(overlay().card()->footnote, "Rewarded ad: watch to the end for your reward");
  Frames(2);
  Back();
  EXPECT_FALSE(overlay().card()) << "the rewarded card closes at once, as its button does";
}

TEST_F(HouseAdsTest, TheRewardedCardRewardsOnlyWhenItCompletes) {
  ADManager& ad = Loaded();
  // Counts from before the first video, so the total covers both the abandoned and the completed
  // one.
  device_test::TopicCounter rewards(EventType::Rewarded);
  ad.ShowVideo();
  ASSERT_TRUE(overlay().card());
  Seconds(1.f);
  // Unlike the interstitial, this card can be closed while it still runs, at the price of the
  // reward.
  PressButton(0);  // closed early: no reward
  Seconds(0.7f);
  EXPECT_EQ(rewards.count, 0);
  ASSERT_TRUE(ad.HasRewardVideo()) << "the close loaded the next one";
  ad.ShowVideo();
  LogCapture log;
  // The reward is due when the running time ends, before the close button is pressed.
  Seconds(5.2f);
  EXPECT_EQ(rewards.count, 1);
  EXPECT_TRUE(log.Contains("Rewarded ad rewarded the user. Type: house, amount: 1."));
  PressButton(0);
  EXPECT_FALSE(overlay().card());
}

}  // namespace
