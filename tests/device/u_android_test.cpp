// The device bridge over the scripted device: toasts, dialogs, sharing with
// the permission routine, the update notice and promotions, reminders,
// vibration and the volume; and without a device, its log lines.
#include "base/u_android.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/usettings.h"
#include "device_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::LogCapture;
using device_test::ServicesTest;
using device_test::Texts;
using Promotion = FakeDevice::Promotion;
using Alarm = FakeDevice::Alarm;

// Gives each test a picture folder of its own and hands its path to the scripted device, so that a
// count from Pictures() covers just the screenshots taken since the last SetUp.
class UAndroidTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The process id and the test name keep test processes running side by side out of each
    // other's folder. The folder is emptied before it is created, since leftovers from an aborted
    // run would spoil the counts.
    pictures = fs::temp_directory_path() / ("reefpop-pictures-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(pictures);
    fs::create_directories(pictures);
    device->pictures = pictures.string();
  }
  // SetUp and TearDown must work as a repeatable pair: the update test below calls both by hand
  // between its cases.
  void TearDown() override {
    fs::remove_all(pictures);
    ServicesTest::TearDown();
  }
  // Tests that publish RemoteConfig call this once beforehand even though they drop the result,
  // because the bridge has to be listening before the event goes out.
  UAndroid& bridge() { return UAndroid::Instance(); }
  // The order is what the bridge relies on: notice flag, offered version, colon-separated app
  // list, then the dialog's message, yes label and no label. The texts are built as std::string
  // and the numbers as int32_t, so no element is left as a string literal.
  static EventManager::Objects Payload(bool notice, int32_t version, const std::string& inHouse) {
    return {notice,    version, inHouse, std::string("새 버전!"), std::string("업데이트"), std::string("나중에"),
            int32_t{2}};
  }
  // Counts the entries directly inside the folder; a default-made iterator is the end. The folder
  // must exist, as opening a missing one throws.
  size_t Pictures() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(pictures), fs::directory_iterator()));
  }
  fs::path pictures;
};

// The device keeps texts and positions in two parallel lists, so the third and fourth flags belong
// to "c" and "d".
TEST_F(UAndroidTest, EveryToastIsShortAndTheTopOnesShowAtTheTop) {
  bridge().ShowToastShort("a");
  bridge().ShowToastLong("b");
  bridge().ShowToastShortTop("c");
  bridge().ShowToastLongTop("d");
  EXPECT_EQ(device->toasts, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(device->toastTops, (std::vector<bool>{false, false, true, true}));
}

TEST_F(UAndroidTest, WithoutADeviceEveryOperationTakesItsNoDevicePath) {
  device->isPresent = false;
  // One flag serves all three callbacks, since none of them may run when there is no device to
  // show a dialog.
  bool called = false;
  LogCapture log;
  bridge().ShowToastShort("a");
  bridge().ShowDialog(
      "알림", "본문", "예", "아니오", [&] { called = true; }, [&] { called = true; });
  bridge().ShowNotice("알림", "본문", "확인", [&] { called = true; });
  bridge().ShareText("s", "m");
  bridge().ShareScreenShotWithPermission("subject", "message");
  // A list with an app that is not installed is set by hand, so that the missing device, and not a
  // missing list, is what keeps promotions empty.
  bridge().packages = std::vector<std::string>{"a.b.c"};
  bridge().ShowPromotion();
  bridge().SetAlarmRepeat("t", "m");
  bridge().SetAlarmRepeatTest("t", "m");
  bridge().CancelAlarm();
  bridge().StartVib(1);
  bridge().StartVib(std::vector<int64_t>{0, 100});
  EXPECT_EQ(bridge().GetMediaVolume(), 0.f);
  // Gives any routine started above time to run, so that a late log line or share would show up in
  // the checks below.
  Frames(60);
  // The comparison is exact, so the calls without a line here must stay silent. The dialog line
  // appears once although ShowDialog and ShowNotice got the same title and body.
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"Dialog : 알림 / 본문", "ShareText Called not in android",
                                                  "ShareScreenshot called not in android", "추천게임"}));
  // The texts are stored before the device is looked at, so they are kept even though nothing is
  // shared.
  EXPECT_EQ(bridge().shareSubject, "subject");
  EXPECT_EQ(bridge().shareMessage, "message");
  EXPECT_FALSE(called);
  EXPECT_TRUE(device->toasts.empty());
  EXPECT_TRUE(device->dialogs.empty());
  EXPECT_EQ(device->shares, 0);
  EXPECT_TRUE(device->promotions.empty());
  EXPECT_TRUE(device->alarms.empty());
  EXPECT_EQ(device->alarmCancels, 0);
  EXPECT_TRUE(device->vibrationPatterns.empty());
  EXPECT_TRUE(device->vibrationArrays.empty());
}

TEST_F(UAndroidTest, DialogButtonsCallTheActionsOfTheDialogShownLast) {
  std::vector<std::string> calls;
  bridge().ShowDialog(
      "t1", "m1", "y1", "n1", [&] { calls.push_back("p1"); }, [&] { calls.push_back("n1"); });
  ASSERT_EQ(device->dialogs.size(), 1u);
  EXPECT_EQ(device->dialogs[0].title, "t1");
  EXPECT_EQ(device->dialogs[0].yes, "y1");
  EXPECT_EQ(device->dialogs[0].no, "n1");
  // The device keeps the first dialog in its list, which lets its old buttons be pressed after the
  // second has replaced the stored actions.
  bridge().ShowDialog(
      "t2", "m2", "y2", "n2", [&] { calls.push_back("p2"); }, [&] { calls.push_back("n2"); });
  // The first dialog's buttons now call the second one's actions.
  device->dialogs[0].onYes();
  device->dialogs[0].onNo();
  EXPECT_EQ(calls, (std::vector<std::string>{"p2", "n2"}));

  // A notice replaces only the positive action.
  bridge().ShowNotice("t3", "m3", "ok", [&] { calls.push_back("p3"); });
  EXPECT_EQ(device->dialogs.back().no, "");
  UAndroid::PositiveButtonAction();
  // The notice brought no negative action, so the one from the second dialog is still stored and
  // "n2" is added again.
  UAndroid::NegativeButtonAction();
  EXPECT_EQ(calls, (std::vector<std::string>{"p2", "n2", "p3", "n2"}));
}

TEST_F(UAndroidTest, ShareTextGoesToTheDevice) {
  bridge().ShareText("Reef Pop", "come and play");
  EXPECT_EQ(device->shares, 1);
  EXPECT_EQ(device->lastSubject, "Reef Pop");
  EXPECT_EQ(device->lastBody, "come and play");
}

TEST_F(UAndroidTest, AGrantedPermissionSharesAScreenshotOnceAtATime) {
  LogCapture log;
  // The permission lookup runs inside this call: the flag is set and the log line written before a
  // single frame has passed.
  bridge().ShareScreenShotWithPermission("subject", "message");
  EXPECT_TRUE(bridge().isProcessing);
  EXPECT_EQ(Texts(log), std::vector<std::string>{"HasUserPermission: android.permission.WRITE_EXTERNAL_STORAGE"});
  bridge().ShareScreenShotWithPermission("other", "other");  // still running: ignored
  Frames(1);
  EXPECT_EQ(Pictures(), 0u);
  Frames(1);
  EXPECT_EQ(Pictures(), 1u) << "captured at the end of the second frame (each routine waits for one)";
  EXPECT_TRUE(device->sharedImages.empty());
  // Stops just short of the half second; the next step brings the total to about 0.55 s, by which
  // time the share must have happened.
  Seconds(0.45f);
  EXPECT_TRUE(device->sharedImages.empty()) << "the share waits half a second after the capture";
  Seconds(0.1f);
  ASSERT_EQ(device->sharedImages.size(), 1u);
  EXPECT_EQ(fs::path(device->sharedImages[0]).parent_path(), pictures);
  EXPECT_TRUE(fs::exists(device->sharedImages[0]));
  EXPECT_EQ(device->lastSubject, "other") << "the texts are stored by every request";
  EXPECT_TRUE(device->requests.empty()) << "no prompt when granted";
  // The flag outlives the share by a moment, as the routines need further frames to finish; until
  // it clears, new requests are ignored.
  Frames(3);
  EXPECT_FALSE(bridge().isProcessing);

  // A second share later gets a name of its own.
  bridge().ShareScreenShotWithPermission("subject", "message");
  // One second covers the frames before the capture and the half-second wait after it.
  Seconds(1.f);
  ASSERT_EQ(device->sharedImages.size(), 2u);
  EXPECT_NE(device->sharedImages[0], device->sharedImages[1]);
  EXPECT_EQ(Pictures(), 2u);
}

TEST_F(UAndroidTest, ARefusedPermissionOffersTheSettingsOrTheRefusalToast) {
  device->granted = false;
  // Running both answers in one test also shows that a refusal leaves the bridge ready: the second
  // pass needs its request to be accepted.
  for (bool openSettings : {true, false}) {
    SCOPED_TRACE(openSettings ? "settings" : "close");
    device->dialogs.clear();
    device->toasts.clear();
    bridge().ShareScreenShotWithPermission("s", "m");
    Frames(1);
    ASSERT_FALSE(device->requests.empty());
    EXPECT_EQ(device->requests.back(), std::make_pair(std::string(UAndroid::WRITE_EXTERNAL_STORAGE), 100));
    // While the focus is away the routine keeps waiting, however long that takes. Half a second
    // without a dialog shows that the returning focus, not elapsed time, lets it go on.
    engine::Application::SetFocused(false);  // the prompt has the focus
    Seconds(0.5f);
    EXPECT_TRUE(device->dialogs.empty());
    engine::Application::SetFocused(true);
    Frames(2);
    ASSERT_EQ(device->dialogs.size(), 1u);
    const auto& d = device->dialogs[0];
    EXPECT_EQ(d.title, "권한 필요");
    EXPECT_EQ(d.message, "스크린 샷을 저장하기 위해 저장소 권한이 필요합니다.");
    EXPECT_EQ(d.yes, "설정");
    EXPECT_EQ(d.no, "닫기");
    // The flag is already clear while the dialog is open, so an unanswered dialog does not block
    // the next request.
    EXPECT_FALSE(bridge().isProcessing);
    device->AnswerLast(openSettings);
    if (openSettings) {
      EXPECT_EQ(device->settingsOpened, 1);
    } else {
      EXPECT_EQ(device->toasts, std::vector<std::string>{"권한이 거절되어 해당기능을 수행할 수 없습니다."});
    }
  }
  EXPECT_TRUE(device->sharedImages.empty());
  EXPECT_EQ(Pictures(), 0u);

  // Granted at the prompt: the share goes on.
  device->grantOnRequest = true;
  // The permission is still refused when this call starts, so it passes through the prompt, and
  // the capture follows from the answer given there.
  bridge().ShareScreenShotWithPermission("s", "m");
  Seconds(1.f);
  EXPECT_EQ(device->sharedImages.size(), 1u);
}

TEST_F(UAndroidTest, AnUndeclaredPermissionEndsWithAToast) {
  // Three ways for the storage permission to be missing: a list without it, an empty list, and no
  // list at all, where the lookup fails and logs an exception. The lookup logs the names it walks
  // over, so the empty list logs nothing.
  struct Case {
    std::optional<std::vector<std::string>> declared;
    std::vector<std::string> log;
  } cases[] = {
      {std::vector<std::string>{"android.permission.INTERNET"}, {"HasUserPermission: android.permission.INTERNET"}},
      {std::vector<std::string>{}, {}},
      {std::nullopt, {"Exception Occurred > HasUserPermission"}},
  };
  for (const auto& c : cases) {
    device->declared = c.declared;
    device->toasts.clear();
    LogCapture log;
    bridge().ShareScreenShotWithPermission("s", "m");
    // No frame is run before these checks: the request ends within the call, and the flag must be
    // clear again for the next case to be accepted.
    EXPECT_EQ(Texts(log), c.log);
    EXPECT_EQ(device->toasts, std::vector<std::string>{"해당 기능을 이용할 수 없습니다."});
    EXPECT_FALSE(bridge().isProcessing);
  }
}

TEST_F(UAndroidTest, VersionNamesLoseTheirDots) {
  // The dots are dropped and the digits read as one number, so parts have no weight of their own:
  // "2.10" gives 210, just as "2.1.0" would.
  EXPECT_EQ(UAndroid::VersionNumber("1.0.5"), 105);
  EXPECT_EQ(UAndroid::VersionNumber("1.1.0"), 110);
  EXPECT_EQ(UAndroid::VersionNumber("2.10"), 210);
  EXPECT_EQ(UAndroid::VersionNumber("1.0.x"), std::nullopt);
  EXPECT_EQ(UAndroid::VersionNumber(""), std::nullopt);
  // Without dots this is 9999999999, above the 32-bit limit of 2147483647, so there is no result
  // rather than a wrapped one.
  EXPECT_EQ(UAndroid::VersionNumber("99.999.999.99"), std::nullopt) << "beyond 32 bits";
}

TEST_F(UAndroidTest, ANewerVersionOffersTheUpdateOtherwiseAPromotion) {
  // The dialog needs the notice flag and a strictly lower app version: 105 is below 106, while 106
  // and 110 are not. A name that gives no number, such as "1.0.x", counts as no update and leads
  // to the promotion.
  struct Case {
    const char* app;
    bool notice;
    int32_t version;
    bool dialog;
  } cases[] = {
      {"1.0.5", true, 106, true},   {"1.0.6", true, 106, false}, {"1.1.0", true, 106, false},
      {"1.0.5", false, 999, false}, {"1.0.x", true, 106, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.app) + " against " + std::to_string(c.version));
    // Rebuilds the fixture so that dialogs, promotions and the stored list of one case cannot
    // reach the next.
    TearDown();
    SetUp();
    // With the first app installed, the promotion has to move on to "d.e.f", whose picture name is
    // its last piece, "f".
    device->installed = {"a.b.c"};
    UAndroid::versionNameOverride = c.app;
    bridge();  // listening, as from the start of the app
    EventManager::PublishFunc(EventType::RemoteConfig, Payload(c.notice, c.version, "a.b.c:d.e.f"));
    if (c.dialog) {
      ASSERT_EQ(device->dialogs.size(), 1u);
      EXPECT_EQ(device->dialogs[0].title, "알림");
      EXPECT_EQ(device->dialogs[0].message, "새 버전!");
      EXPECT_EQ(device->dialogs[0].yes, "업데이트");
      EXPECT_EQ(device->dialogs[0].no, "나중에");
      EXPECT_TRUE(device->promotions.empty());
      EXPECT_FALSE(bridge().packages) << "the list is not taken on this path";
      LogCapture log;
      device->AnswerLast(true);
      EXPECT_TRUE(log.Contains("OpenURL: " + std::string(USettings::URL_MARKET_WEB)));
      device->AnswerLast(false);  // "later": a promotion from an earlier list, none here
      EXPECT_TRUE(device->promotions.empty());
    } else {
      EXPECT_TRUE(device->dialogs.empty());
      EXPECT_EQ(device->promotions, (std::vector<Promotion>{{"d.e.f", "추천 게임", "f"}}));
    }
  }
}

TEST_F(UAndroidTest, TheBuildsOwnVersionDecides) {
  const auto own = UAndroid::VersionNumber(engine::Application::version());
  // Stops the test here if the build's version gives no number, since it is dereferenced below.
  ASSERT_TRUE(own) << engine::Application::version();
  bridge();
  // An equal version must not offer the update; one higher must. The app list is empty, as only
  // the dialog matters here.
  EventManager::PublishFunc(EventType::RemoteConfig, Payload(true, *own, ""));
  EXPECT_TRUE(device->dialogs.empty());
  EventManager::PublishFunc(EventType::RemoteConfig, Payload(true, *own + 1, ""));
  EXPECT_EQ(device->dialogs.size(), 1u);
}

TEST_F(UAndroidTest, ThePromotionTakesTheFirstAppThatIsNotInstalled) {
  // The language picks the title, and the picture is normally the piece after the last dot;
  // PROMOTION_PACKAGE has a picture name set apart in USettings. With all apps installed nothing
  // is shown.
  struct Case {
    std::string inHouse;
    std::vector<std::string> installed;
    engine::SystemLanguage language;
    std::vector<Promotion> shown;
  } cases[] = {
      {"a.b.c:d.e.f", {}, engine::SystemLanguage::Korean, {{"a.b.c", "추천 게임", "c"}}},
      {"a.b.c:d.e.f", {"a.b.c"}, engine::SystemLanguage::English, {{"d.e.f", "Featured Games", "f"}}},
      {"a.b.c:d.e.f", {"a.b.c", "d.e.f"}, engine::SystemLanguage::Korean, {}},
      // An empty piece stays in the list and is never installed.
      {"a.b.c::d.e.f", {"a.b.c"}, engine::SystemLanguage::Korean, {{"", "추천 게임", ""}}},
      {std::string(USettings::PROMOTION_PACKAGE),
       {},
       engine::SystemLanguage::Korean,
       {{std::string(USettings::PROMOTION_PACKAGE), "추천 게임", std::string(USettings::PROMOTION_IMAGE)}}},
      {"short.id", {}, engine::SystemLanguage::Korean, {{"short.id", "추천 게임", "id"}}},
  };
  bridge();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inHouse);
    device->promotions.clear();
    device->installed = c.installed;
    engine::Application::OverrideLanguage(c.language);
    EventManager::PublishFunc(EventType::RemoteConfig, Payload(false, 1, c.inHouse));
    EXPECT_EQ(device->promotions, c.shown);
  }
  // An empty list keeps the one before; the Promotion topic promotes from it.
  device->promotions.clear();
  // The last case left "short.id" as the stored list, so with nothing installed both the empty
  // payload and the Promotion topic must come back to it.
  device->installed = {};
  EventManager::PublishFunc(EventType::RemoteConfig, Payload(false, 1, ""));
  ASSERT_EQ(device->promotions.size(), 1u);
  EXPECT_EQ(device->promotions[0].id, "short.id");
  EventManager::Publish(EventType::Promotion);
  EXPECT_EQ(device->promotions.size(), 2u);
}

// Every game of ours that a promotion may show (the build's list) has a card
// text and a picture of its own, an SVG under the name the bridge passes on;
// a house ad of one of them shows that picture too.
TEST(OurGamesTest, EveryPromotionOfOursHasAPictureOfItsOwn) {
  std::vector<std::string> ids;
  for (std::string_view rest = USettings::DEFAULT_INHOUSE; !rest.empty();) {
    // Clamping handles the last id, which has no colon after it: npos becomes the size, and the
    // prefix removed below never exceeds what is left. For "a:b" the first turn takes "a" and
    // leaves "b"; the second takes "b" and leaves nothing. Unclamped, npos + 1 would wrap to 0 and
    // the loop would not end.
    const size_t colon = std::min(rest.find(':'), rest.size());
    ids.emplace_back(rest.substr(0, colon));
    rest.remove_prefix(std::min(colon + 1, rest.size()));
  }
  // Equal counts, together with each id being found and no picture repeated below, mean that both
  // lists name the same games.
  ASSERT_EQ(ids.size(), USettings::OUR_GAMES.size());
  std::set<std::string> pictures;
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const auto game = std::find_if(USettings::OUR_GAMES.begin(), USettings::OUR_GAMES.end(),
                                   [&id](const USettings::OurGame& g) { return g.id == id; });
    ASSERT_NE(game, USettings::OUR_GAMES.end()) << "no card text";
    EXPECT_FALSE(game->ko.empty());
    EXPECT_FALSE(game->en.empty());
    const std::string image = UAndroid::PromotionImage(id);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(REEFPOP_SPRITES_DIR) / (image + ".svg")))
        << image;
    // insert reports false when the name is already in the set, which also catches an id listed
    // twice.
    EXPECT_TRUE(pictures.insert(image).second) << "shares its picture";
    for (const auto& ad : USettings::HOUSE_ADS) {
      // Ads are matched by the game's name, not its id; a game without a house ad passes
      // unchecked.
      if (ad.title == game->name) {
        EXPECT_EQ(ad.picture, "Sprites/" + image);
      }
    }
  }
}

TEST_F(UAndroidTest, RemindersVibrationAndVolumeGoToTheDevice) {
  bridge().SetAlarmRepeat("Reef Pop", "come back");
  bridge().SetAlarmRepeatTest("Reef Pop", "test");
  bridge().CancelAlarm();
  // Both alarms are still listed after CancelAlarm, because the device counts cancels instead of
  // erasing entries.
  EXPECT_EQ(device->alarms,
            (std::vector<Alarm>{{"Reef Pop", "come back", 24 * 60, UAndroid::DAY}, {"Reef Pop", "test", 1, 120000}}));
  EXPECT_EQ(device->alarmCancels, 1);
  bridge().StartVib(3);
  // The argument type picks the overload: a number is recorded as a pattern, a vector as an array
  // passed on unchanged.
  bridge().StartVib(std::vector<int64_t>{0, 200, 100, 200});
  EXPECT_EQ(device->vibrationPatterns, std::vector<int32_t>{3});
  EXPECT_EQ(device->vibrationArrays, (std::vector<std::vector<int64_t>>{{0, 200, 100, 200}}));
  // 0.25 has an exact float value, so the plain equality check holds.
  device->volume = 0.25f;
  EXPECT_EQ(bridge().GetMediaVolume(), 0.25f);
}

}  // namespace
