// The popup stack: one press of the back key reaches the top screen alone,
// a popup over the pause never lets the level run, and the focus ring takes
// only the buttons a player can see.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/focus.h"
#include "engine/popup.h"
#include "game/dump/state_dump.h"
#include "game/title/ui_manager.h"
#include "game/game/game.h"
#include "platform/games_services.h"
#include "play_fixture.h"

using engine::GameObject;
using engine::Input;
using engine::KeyCode;
using engine::SceneManager;

namespace {

constexpr int R = enumType::RED;
constexpr int kAnchor = enumType::YELLOW;

class PopupStackTest : public PlayFixture {
 protected:
  void StartLevel() {
    WriteMap(0, Pattern({{0, 2, R}, {0, 7, kAnchor}}));
    StartGame(0);
    ASSERT_TRUE(RunUntilTargeting());
  }
  void Key(KeyCode k) {
    FrameFeeding([k] { Input::FeedKey(k, true); });
    FrameFeeding([k] { Input::FeedKey(k, false); });
  }
  // The all-boards panel, as the client opens it for the leaderboard button.
  void OpenLeaderboards() {
    GamesServices::Screens().leaderboards();
    Frame();
    ASSERT_NE(Panel(), nullptr);
  }
  static GameObject* Panel() { return SceneManager::GetActiveScene().Find("LeaderboardsScreen"); }
  static std::string DumpedPopup() { return nlohmann::json::parse(DumpStateJson())["popup"]; }
  static bool Held() { return engine::Popups::Holding(); }
};

// One press of the back key is handled once, by the screen on top: the
// leaderboards panel closes, and what is under it (the title that would end
// the app, the pause popup that would resume the level) stays.
TEST_F(PopupStackTest, OneBackKeyPressClosesOnlyTheScreenOnTop) {
  SCOPED_TRACE("over the pause popup");
  StartLevel();
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  OpenLeaderboards();
  EXPECT_EQ(DumpedPopup(), "leaderboards");
  BackKey();
  EXPECT_FALSE(Shown(Panel())) << "the panel on top closes";
  EXPECT_TRUE(Shown(game()->popPause)) << "the pause popup under it stays";
  EXPECT_TRUE(Held());
  EXPECT_FALSE(game()->Targetable());
  EXPECT_EQ(DumpedPopup(), "pause");
  BackKey();
  EXPECT_FALSE(Shown(game()->popPause)) << "the next press reaches the pause popup";
  EXPECT_TRUE(game()->Targetable());

  SCOPED_TRACE("over the title");
  SceneManager::LoadSceneNow("Title");
  Run(0.5f);
  OpenLeaderboards();
  BackKey();
  EXPECT_FALSE(Shown(Panel()));
  EXPECT_FALSE(engine::Application::quitRequested()) << "the same press does not also end the app";
  EXPECT_EQ(DumpedPopup(), "none");
  BackKey();
  EXPECT_TRUE(engine::Application::quitRequested()) << "on the title itself the back key ends the app";
}

// The exit question asked over the pause popup: whichever way it goes away
// (its resume button, the back key), the pause popup is still up and the
// level still held, a shot in flight included; the pause key does nothing
// while the question is up.
TEST_F(PopupStackTest, TheExitQuestionOverThePauseNeverLetsTheLevelRun) {
  struct Case {
    const char* name;
    bool resumeButton;
  };
  for (Case c : {Case{"the resume button", true}, Case{"the back key", false}}) {
    SCOPED_TRACE(c.name);
    StartLevel();
    auto shot = ShootAt(Cell(3, 2), enumType::SILVER);
    Run(0.1f);
    ASSERT_TRUE(shot.get());
    BackKey();
    ASSERT_TRUE(Shown(game()->popPause));
    const engine::Vector3 frozenAt = shot->transform().position();
    engine::Application::RequestClose();
    ASSERT_TRUE(Shown(game()->popExit));
    Key(KeyCode::P);
    EXPECT_TRUE(Shown(game()->popPause)) << "the pause key does not reach the pause under the question";
    EXPECT_FALSE(Shown(game()->objHurryUp));
    if (c.resumeButton) Tap({-1.25f, -0.7f});
    else BackKey();
    Run(1.f);
    EXPECT_FALSE(Shown(game()->popExit));
    EXPECT_TRUE(Shown(game()->popPause)) << "back to the pause popup, not to the level";
    EXPECT_TRUE(Held());
    ASSERT_TRUE(shot.get());
    EXPECT_EQ(shot->transform().position().y, frozenAt.y) << "the shot in flight stays where the pause caught it";
    Run(25.f);
    EXPECT_FALSE(Shown(game()->objHurryUp)) << "no hurry-up under the pause popup";
    engine::Runtime::Reset();
  }
}

// During the title's intro the menu waits off screen and the start button is
// not there yet: the keys reach nothing, and Return opens no panel.
TEST_F(PopupStackTest, TheFocusRingTakesOnlyButtonsOnScreen) {
  SceneManager::LoadSceneNow("Title");
  FrameFeeding([] { Input::FeedKey(KeyCode::Tab, true); });  // the keys are the last device
  FrameFeeding([] { Input::FeedKey(KeyCode::Tab, false); });
  Run(0.9f);
  auto* ui = SceneManager::GetActiveScene().FindObjectOfType<UIManager>();
  ASSERT_NE(ui, nullptr);
  ASSERT_FALSE(Shown(ui->objStartButton));
  for (engine::Button* b : engine::Focus::Ring())
    EXPECT_LT(std::fabs(b->transform().position().y), 6.4f) << b->operation << " is off screen";
  Key(KeyCode::Return);
  Frame();
  EXPECT_FALSE(Shown(Panel())) << "Return reached a menu button that was not on screen";
  EXPECT_EQ(DumpedPopup(), "none");
}

}  // namespace
