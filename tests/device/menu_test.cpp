// The service test menu scene: thirteen buttons in a two-column grid, each
// logging its entry and calling its operation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/u_menu.h"
#include "base/usettings.h"
#include "game/data/trans_loader.h"
#include "game/progress/data_manager.h"
#include "platform/games_services.h"
#include "scenes/scenes.h"
#include "device_fixture.h"

namespace {

using engine::LogCapture;
using device_test::ServicesTest;
using device_test::Texts;

// A folder of the test's own for the shared screenshot.
struct Pictures {
  // The body can use path although it is declared further down: default member initializers run
  // before the constructor body. The process id in the name keeps two runs at the same time out of
  // each other's folder.
  Pictures() { std::filesystem::create_directories(path); }
  ~Pictures() { std::filesystem::remove_all(path); }
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("reefpop-menu-pictures-" + std::to_string(getpid()));
};

class MenuTest : public ServicesTest {
 protected:
  // A member, so the folder is there before SetUp runs and goes after TearDown, once for each
  // test.
  Pictures pictures;
  void SetUp() override {
    ServicesTest::SetUp();
    // Only after the base SetUp, which creates the FakeDevice; until then device is null.
    device->pictures = pictures.path.string();
    GamesServices::SetCurrent(std::make_unique<FakeGamesServices>());
    RegisterScenes();
    engine::SceneManager::LoadSceneNow("Menu");
    Frames(2);
  }
  // The buttons in the order of the Menu object's children. Press and the table comparison below
  // both use that order as the index, and the Menu scene has to be loaded first.
  std::vector<engine::Button*> Buttons() {
    std::vector<engine::Button*> out;
    for (engine::Transform* child : engine::SceneManager::GetActiveScene().Find("Menu")->transform().children())
      if (auto* b = child->gameObject().GetComponent<engine::Button>()) out.push_back(b);
    return out;
  }
  // Looks the buttons up afresh on each call and taps the centre of one, which takes two frames:
  // down, then up. An index past the end makes at() throw.
  void Press(int i) {
    auto buttons = Buttons();
    Tap(buttons.at(static_cast<size_t>(i))->transform().position().xy());
  }
};

TEST_F(MenuTest, ThirteenButtonsInTwoColumnsInTheTablesOrder) {
  auto buttons = Buttons();
  ASSERT_EQ(buttons.size(), 13u);
  UMenu* menu = engine::SceneManager::GetActiveScene().FindObjectOfType<UMenu>();
  ASSERT_TRUE(menu);
  // Two cells and the gap between them take 2 * 331.2 + 14.4 = 676.8 of the 720.
  EXPECT_FLOAT_EQ(menu->cellSize.x, 720.f * 0.46f);
  EXPECT_FLOAT_EQ(menu->cellSize.y, 720.f * 0.15f);
  EXPECT_FLOAT_EQ(menu->spacing.x, 720.f * 0.02f);
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(i);
    const engine::Vector3 at = buttons[i]->transform().position();
    // The left button of the same row: i = 5 gives 4, i = 4 gives itself. The thirteenth, i = 12,
    // stands alone in its row.
    const engine::Vector3 first = buttons[i - i % 2]->transform().position();
    EXPECT_FLOAT_EQ(at.y, first.y) << "two per row";
    if (i >= 2) {
      EXPECT_LT(at.y, buttons[i - 2]->transform().position().y) << "rows go down";
    }
    if (i % 2 == 1) {
      EXPECT_GT(at.x, first.x);
    }
    std::string label;
    for (auto* child : buttons[i]->transform().children())
      if (auto* l = child->gameObject().GetComponent<engine::TextLabel>()) label = l->text;
    EXPECT_EQ(label, menu->strMenu[i]);
    // Inside the 7.2-unit-wide view.
    EXPECT_LE(std::fabs(at.x) + buttons[i]->size.x / 2.f, 3.6f);
  }
  EXPECT_EQ(menu->strMenu[0], "전면광고");
  EXPECT_EQ(menu->strMenu[12], "Exit");
}

TEST_F(MenuTest, EveryEntryLogsItsNameAndCallsItsOperation) {
  // The controller has its ads: the first interstitial request shows one.
  Frames(3);
  auto* games = dynamic_cast<FakeGamesServices*>(&GamesServices::Current());
  games->signedIn = true;
  const std::string product(USettings::PRODUCT_NAME), message(USettings::ALARM_MESSAGE1);
  // The entries run in one scene without a reset, so the checks after the loop see the sum of them
  // all. Exit comes last in the table, so its quit request follows the other operations.
  for (int i = 0; i < UMenu::kCount; ++i) {
    SCOPED_TRACE(i);
    LogCapture log;
    Press(i);
    // Lines of an earlier entry's routine (the screenshot) may come first.
    auto texts = Texts(log);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        std::string("ButtonMenu : ") + UMenu::ToString(static_cast<UMenu::BaseMenu>(i))),
              texts.end());
  }
  Seconds(1.f);  // the screenshot share's waits
  EXPECT_NE(ads->Shown(AdClient::Kind::Interstitial), 0u);
  EXPECT_NE(ads->Shown(AdClient::Kind::Rewarded), 0u);
  ASSERT_EQ(device->sharedImages.size(), 1u);
  EXPECT_EQ(std::filesystem::path(device->sharedImages[0]).parent_path(), pictures.path);
  ASSERT_GE(device->toasts.size(), 1u);
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(device->toasts[0].rfind("Toast message align test.", 0), 0u);
  ASSERT_EQ(device->dialogs.size(), 2u);
  EXPECT_EQ(device->dialogs[0].yes, "업데이트");
  EXPECT_EQ(device->dialogs[1].message, "단순 알림을 위한 함수 호출입니다..");
  EXPECT_EQ(games->boardShows, std::vector<std::string>{std::string(USettings::GOOGLE_LEADERBOARD1)});
  EXPECT_EQ(games->achievementShows, 1);
  EXPECT_EQ(device->shares, 1);
  EXPECT_EQ(device->lastSubject, product);
  // The recorded alarm is still listed though one cancel was counted: the fake keeps the two
  // apart.
  EXPECT_EQ(device->alarms, (std::vector<FakeDevice::Alarm>{{product, message, 1, 120000}}));
  EXPECT_EQ(device->alarmCancels, 1);
  EXPECT_TRUE(engine::Application::quitRequested());
}

TEST_F(MenuTest, TheDialogsSecondButtonOnlyClosesIt) {
  Press(3);
  ASSERT_EQ(device->dialogs.size(), 1u);
  LogCapture log;
  // The same dialog is answered twice. The no must leave the log empty, even two frames later, so
  // the address found after the yes can come only from that second answer.
  device->AnswerLast(false);
  Frames(2);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(engine::Application::quitRequested());
  device->AnswerLast(true);
  EXPECT_TRUE(log.Contains("OpenURL: " + std::string(USettings::URL_MARKET_WEB)));
}

TEST_F(MenuTest, AnIndexOutsideTheTableOnlyLogs) {
  UMenu* menu = engine::SceneManager::GetActiveScene().FindObjectOfType<UMenu>();
  LogCapture log;
  // Valid indices are 0 to 12, so these are the first value beyond each end. The log shows the
  // bare number instead of an entry's name, and the exact comparison proves that nothing else was
  // logged.
  menu->ButtonMenu(13);
  menu->ButtonMenu(-1);
  EXPECT_EQ(Texts(log), (std::vector<std::string>{"ButtonMenu : 13", "ButtonMenu : -1"}));
}

}  // namespace
