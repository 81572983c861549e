// The popups over a level: pause (back key, freezing, resume, home), the
// clear popup with its reveal, stored progress and review question, the
// fail popup, the settings switches, and the one stack of popups that takes
// the back key, holds the time and keeps the focus.
#include <array>

#include <nlohmann/json.hpp>
#include <set>

#include "engine/application.h"
#include "engine/focus.h"
#include "engine/popup.h"
#include "engine/prefs.h"
#include "game/dump/state_dump.h"
#include "game/game/game.h"
#include "game/popup/popups.h"
#include "game/sound/sound_manager.h"
#include "game/title/ui_manager.h"
#include "platform/games_services.h"
#include "play_fixture.h"

using engine::Input;
using engine::KeyCode;
using engine::PointerPhase;
using engine::SceneManager;
using engine::Vector2;

namespace {

constexpr int kAnchor = enumType::F_YELLOW;
constexpr int R = enumType::RED;

class PopupFlowTest : public PlayFixture {
 protected:
  void Start(const std::vector<std::tuple<int, int, int>>& cells, int map = 0) {
    WriteMap(map, Pattern(cells));
    StartGame(map);
    ASSERT_TRUE(RunUntilTargeting());
  }
  bool LeftForTitle() const { return engine::SceneManager::GetActiveScene().name() == "Title"; }
  // Closes and reopens the store, as the next start of the app would read it.
  int Stored(const std::string& key) {
    engine::PlayerPrefs::Close();
    EXPECT_TRUE(engine::PlayerPrefs::Open((root_ / "profile").string()));
    return engine::PlayerPrefs::GetInt(key, -1);
  }
  // Game time stands still: a popup holds it (or a behaviour set the scale to 0).
  bool TimeFrozen() const { return engine::Popups::Holding() || engine::Time::timeScale == 0.f; }

  // A level without trapped crabs is cleared at the end of its first turn.
  void ClearWithOneShot() {
    Start({{0, 0, enumType::GREEN}, {0, 5, enumType::BLUE}});
    auto shot = ShootAt(Cell(0, 3), enumType::SILVER);
    ASSERT_TRUE(RunUntilPlaced(shot));
    ASSERT_TRUE(RunUntil([&] { return Shown(game()->popClear); }, 2.f));
  }
  // A bubble put at the loss line loses the level at the end of the turn.
  void LoseWithOneShot(const std::vector<std::tuple<int, int, int>>& cells) {
    Start(cells);
    LoseNow();
  }
  // The level over, with the clear popup up or the fail popup.
  void EndWith(bool clear) {
    if (clear) {
      ClearWithOneShot();
    } else {
      LoseWithOneShot({{0, 0, enumType::GREEN}, {0, 7, kAnchor}});
    }
  }
  // When each of the named objects first showed, from now.
  std::map<std::string, double> RevealTimes(const std::vector<std::pair<std::string, GameObject*>>& parts,
                                            float seconds) {
    std::map<std::string, double> out;
    const double t0 = engine::Time::time;
    for (int i = 0, n = static_cast<int>(seconds / kFrame); i < n; ++i) {
      for (auto& [name, obj] : parts)
        if (obj && obj->activeSelf() && !out.count(name)) out[name] = engine::Time::time - t0;
      Frame();
    }
    return out;
  }
};

// ---- pause ----------------------------------------------------------------------

// The back key opens the pause popup; it closes again by the back key, at
// once and silently, or by the resume button, which clicks and waits 0.3 s
// with the game running.
TEST_F(PopupFlowTest, TheTwoWaysOutOfThePausePopup) {
  struct Case {
    const char* name;
    bool resumeButton;
    double closesAfter;
    int clicks;
  };
  for (Case c : {Case{"the back key", false, 0.0, 0}, Case{"the resume button", true, 0.3, 1}}) {
    SCOPED_TRACE(c.name);
    Start({{0, 2, R}, {0, 7, kAnchor}});
    sounds_.clear();
    BackKey();
    ASSERT_TRUE(Shown(game()->popPause));
    EXPECT_TRUE(TimeFrozen());
    EXPECT_EQ(Played("Sounds/POPUP"), 1);
    EXPECT_FALSE(game()->Targetable());
    EXPECT_EQ(game()->popPause->GetComponent<PopPause>()->txtButton5->text, "Home");
    sounds_.clear();
    if (c.resumeButton) {
      Tap({0.f, 2.05f});
      EXPECT_FALSE(TimeFrozen()) << "the game runs during the wait";
      EXPECT_TRUE(Shown(game()->popPause));
    } else {
      BackKey();
    }
    const double t0 = engine::Time::time;
    ASSERT_TRUE(RunUntil([&] { return !Shown(game()->popPause); }, 1.f));
    EXPECT_NEAR(engine::Time::time - t0, c.closesAfter, 2 * kFrame);
    EXPECT_FALSE(TimeFrozen());
    EXPECT_EQ(Played("Sounds/BUTTON"), c.clicks) << "only the button clicks";
    EXPECT_TRUE(game()->Targetable());
    engine::Runtime::Reset();
  }
}

// Whatever is under way stands still while the popup is up, and carries on
// from there afterwards.
TEST_F(PopupFlowTest, ThePauseFreezesAShotAPopAndARoofDescentMidWay) {
  struct Case {
    const char* name;
    int shotsBefore;                  // shots at the anchor's far side first
    std::function<bool()> pauseWhen;  // the moment to pause
    std::function<float()> probe;     // something that must not change while paused
  };
  engine::Ref<GameObject> shot;
  size_t popsFrom = 0;
  auto pops = [&] {
    int n = 0;
    for (auto& h : HeardSince(popsFrom)) n += h.clip.rfind("Sounds/BUBBLE_POP", 0) == 0;
    return n;
  };
  const Case cases[] = {
      {"a shot in flight", 0, [&] { return shot && shot->transform().position().y > 0.f; },
       [&] { return shot ? shot->transform().position().y : -99.f; }},
      {"a group popping", 0, [&] { return pops() >= 2; }, [&] { return static_cast<float>(pops()); }},
      {"the roof coming down", 4, [&] { return RoofY() < G::START_Y + G::DIST_FROM_ROOF - 0.1f; },
       [&] { return RoofY(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({{0, 0, R}, {0, 1, R}, {0, 2, R}, {0, 3, R}, {0, 4, R}, {0, 7, kAnchor}});
    // Shots that hang on below the anchor, away from the reds.
    const enumType colours[] = {enumType::SILVER, enumType::BROWN, enumType::GREEN, enumType::BLUE};
    for (int i = 0; i < c.shotsBefore; ++i) {
      auto s = ShootAt({2.59f, 4.f}, colours[i % 4]);
      ASSERT_TRUE(RunUntilPlaced(s));
      ASSERT_TRUE(RunUntilTurnEnds());
    }
    const float roof = RoofY();
    const size_t boardBefore = Board().size();
    popsFrom = heard_.size();
    shot = ShootAt(Cell(0, 5), enumType::RED);  // pops the five reds, the fifth shot brings the roof down
    ASSERT_TRUE(RunUntil(c.pauseWhen, 3.f));
    BackKey();
    ASSERT_TRUE(Shown(game()->popPause));
    const float held = c.probe();
    const double gameTime = engine::Time::time;
    Run(2.f);
    EXPECT_EQ(c.probe(), held) << "moved while paused";
    EXPECT_EQ(engine::Time::time, gameTime) << "game time stood still";
    BackKey();
    ASSERT_FALSE(Shown(game()->popPause));
    ASSERT_TRUE(RunUntilTurnEnds());
    EXPECT_TRUE(game()->Targetable()) << "the turn finished";
    EXPECT_EQ(pops(), 6) << "the whole group popped";
    EXPECT_NEAR(RoofY(), roof - (c.shotsBefore == 4 ? G::INTERVAL_Y : 0.f), 1e-5f);
    EXPECT_EQ(Board().size(), boardBefore - 5) << "the five reds left, nothing else";
    engine::Runtime::Reset();
  }
}

TEST_F(PopupFlowTest, NoPauseOverAResultPopup) {
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear" : "fail");
    EndWith(clear);
    BackKey();
    EXPECT_FALSE(Shown(game()->popPause));
    game()->ShowPause();
    EXPECT_FALSE(Shown(game()->popPause));
    EXPECT_FALSE(TimeFrozen());
    engine::Runtime::Reset();
  }
}

TEST_F(PopupFlowTest, HomeLeavesTheLevelWithoutAResult) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  BackKey();
  sounds_.clear();
  Tap({0.f, -2.47f});  // the home button
  Frame();
  EXPECT_TRUE(LeftForTitle());
  EXPECT_EQ(Played("Sounds/BUTTON"), 0) << "home makes no button sound";
  EXPECT_FALSE(TimeFrozen());
  EXPECT_EQ(DataManager::miUserLevel, 0) << "the level is not raised";
  EXPECT_LE(Stored("miUserLevel"), 0) << "nothing stored, or still 0";
  if (engine::SceneManager::GetActiveScene().name() == "Game") {
    EXPECT_EQ(log_.Count("SetNext : INIT"), 2) << "a fresh level run";
    EXPECT_FALSE(Shown(game()->popClear));
    EXPECT_FALSE(Shown(game()->popFail));
  }
}

TEST_F(PopupFlowTest, InputUnderAPopupNeverShoots) {
  for (bool tutorial : {false, true}) {
    SCOPED_TRACE(tutorial ? "tutorial" : "pause");
    WriteMap(0, Pattern({{0, 2, R}, {0, 7, kAnchor}}));
    StartGame(0, /*tutorialSeen=*/!tutorial);
    if (tutorial) {
      ASSERT_TRUE(RunUntil([&] { return Shown(game()->popTutorial); }, 5.f));
    } else {
      ASSERT_TRUE(RunUntilTargeting());
      BackKey();
    }
    // Drags over the board, away from the popup's buttons.
    Drag({-2.f, -2.f}, {-2.5f, 4.f});
    Drag({2.5f, -3.f}, {2.5f, 5.f});
    Run(1.f);
    EXPECT_EQ(game()->miTurnCount, 0);
    EXPECT_EQ(Played("Sounds/BUBBLE_SHOOT"), 0);
    engine::Runtime::Reset();
  }
}

// ---- the clear popup --------------------------------------------------------------

// A clear hides the level's bars and empties their counts: the crab of the
// running total on the sea floor goes with them, not left without its number.
TEST_F(PopupFlowTest, AClearLeavesNoCrabIconWithoutItsCount) {
  Start({{0, 0, enumType::GREEN}, {0, 5, enumType::BLUE}});
  GameObject* icon = engine::SceneManager::GetActiveScene().Find("TotalIcon");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->activeInHierarchy()) << "beside the total while the level runs";
  auto shot = ShootAt(Cell(0, 3), enumType::SILVER);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popClear); }, 2.f));
  EXPECT_EQ(game()->txtTotalCrab->text, "");
  EXPECT_FALSE(icon->activeInHierarchy());
}

TEST_F(PopupFlowTest, TheClearPopupRevealsItselfStoresTheProgressAndWaitsForATouch) {
  ClearWithOneShot();
  GameObject* pop = game()->popClear.get();
  auto& clear = *pop->GetComponent<PopClear>();
  // Stored on entry, before anything is touched: one more level, map 0 used,
  // the next map chosen after it was marked.
  EXPECT_EQ(Played("Sounds/POPUP"), 1);
  EXPECT_EQ(Played("Music/WIN"), 1);
  EXPECT_EQ(Stored("miUserLevel"), 1);
  EXPECT_EQ(Stored("used0"), 1);
  EXPECT_EQ(Stored("used1"), 0);
  EXPECT_EQ(Stored("miCurrentMap"), 1);
  EXPECT_EQ(clear.txtCount->text, "Baby crabs: 0");
  EXPECT_EQ(clear.txtResultUp->text, "Hooray! Set free this time");

  // A touch during the slide does nothing.
  const size_t yeahBefore = static_cast<size_t>(Played("Sounds/YEAH"));
  Tap({0.f, -3.f});
  Game* g = game();
  auto times = RevealTimes(
      {{"crab", clear.objCrab}, {"shine", clear.objBright}, {"title", clear.objTitle}, {"touch", clear.objTouch}}, 2.f);
  EXPECT_EQ(game(), g);
  EXPECT_FALSE(LeftForTitle());
  const double tapped = 2 * kFrame;  // the tap took two frames of the slide
  const std::map<std::string, double> want = {{"crab", 0.5}, {"shine", 0.7}, {"title", 0.9}, {"touch", 1.1}};
  for (auto& [name, at] : want) {
    ASSERT_TRUE(times.count(name)) << name << " never showed";
    EXPECT_NEAR(times[name] + tapped, at, 2 * kFrame + 1e-6) << name;
  }
  EXPECT_NEAR(pop->transform().position().x, 0.f, 1e-4f) << "slid to the middle";
  EXPECT_EQ(static_cast<size_t>(Played("Sounds/YEAH")), yeahBefore + 1);
  EXPECT_FALSE(clear.objReview->activeSelf());
}

TEST_F(PopupFlowTest, TheReviewQuestionComesOnEveryTenthPlayUntilRated) {
  struct Case {
    int playCountBefore;  // the level run adds one
    bool reviewed;
    bool asks;
  };
  for (Case c : {Case{9, false, true}, Case{19, false, true}, Case{10, false, false}, Case{14, false, false},
                 Case{9, true, false}}) {
    SCOPED_TRACE(std::to_string(c.playCountBefore + 1) + (c.reviewed ? " rated" : ""));
    // The app's counter is not stored; the level run raises it.
    DataManager::miPlayCount = c.playCountBefore;
    if (c.reviewed) {
      DataManager::mbReviewed = true;
      DataManager::Instance().SavePref();
    }
    ClearWithOneShot();
    ASSERT_EQ(DataManager::miPlayCount, c.playCountBefore + 1);
    auto& clear = *game()->popClear->GetComponent<PopClear>();
    ASSERT_TRUE(RunUntil([&] { return clear.objTouch->activeSelf(); }, 2.f));
    sounds_.clear();
    log_.Clear();
    Tap({0.f, -3.f});
    EXPECT_EQ(Played("Sounds/BUTTON"), 1);
    if (c.asks) {
      EXPECT_FALSE(LeftForTitle());
      EXPECT_TRUE(clear.objReview->activeSelf());
      EXPECT_FALSE(clear.objTitle->activeSelf());
      EXPECT_EQ(Played("Sounds/HELPME"), 1);
      Tap({0.f, -3.f});  // the continue control again, beside the panel
    }
    Frame();
    EXPECT_TRUE(LeftForTitle());
    engine::Runtime::Reset();
    DataManager::mbReviewed = false;
  }
}

TEST_F(PopupFlowTest, RatingFromTheReviewPanelIsRememberedAndLeaves) {
  DataManager::miPlayCount = 9;
  ClearWithOneShot();
  auto& clear = *game()->popClear->GetComponent<PopClear>();
  ASSERT_TRUE(RunUntil([&] { return clear.objTouch->activeSelf(); }, 2.f));
  Tap({0.f, -3.f});
  ASSERT_TRUE(clear.objReview->activeSelf());
  log_.Clear();
  Tap({-1.3f, 1.25f});  // rate
  Frame();
  EXPECT_TRUE(DataManager::mbReviewed);
  EXPECT_TRUE(log_.Contains("OpenURL: ")) << "the store page opens";
  EXPECT_TRUE(LeftForTitle());
  EXPECT_EQ(Stored("mbReviewed"), 1);
}

// ---- the fail popup ---------------------------------------------------------------

// The fail popup counts the crabs still trapped: the map's fish bubbles less
// those freed before the loss, which stay in the rescue total.
TEST_F(PopupFlowTest, TheFailPopupCountsTheCrabsStillTrappedAndRecordsNothing) {
  struct Case {
    const char* name;
    std::vector<std::tuple<int, int, int>> cells;
    int fish;
    bool popRedFirst;  // a red shot at row 0 column 4 pops the red crab free first
    const char* count;
  };
  const Case cases[] = {
      {"none freed",
       {{0, 0, enumType::GREEN}, {0, 2, enumType::F_RED}, {0, 4, enumType::F_BLUE}, {0, 7, kAnchor}},
       3,
       false,
       "Baby crabs: 3"},
      {"one freed before the loss",
       {{0, 0, enumType::GREEN}, {0, 2, enumType::F_RED}, {0, 3, R}, {0, 7, kAnchor}},
       2,
       true,
       "Baby crabs: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.cells);
    ASSERT_EQ(game()->miFishCount, c.fish);
    const int freed = c.popRedFirst ? 1 : 0;
    if (c.popRedFirst) {
      auto pop = ShootAt(Cell(0, 4), enumType::RED);
      ASSERT_TRUE(RunUntilPlaced(pop));
      ASSERT_TRUE(RunUntilTurnEnds());
      ASSERT_EQ(game()->miFreeFishCount, 1);
    }
    LoseNow();
    GameObject* pop = game()->popFail.get();
    auto& fail = *pop->GetComponent<PopFail>();
    EXPECT_EQ(fail.txtCount->text, c.count);
    EXPECT_EQ(fail.txtResultUp->text, "Oh no! Still in the bubbles");
    EXPECT_EQ(DataManager::miFish, freed) << "the rescue total keeps the freed crabs";
    EXPECT_EQ(Played("Music/LOSE"), 1);
    EXPECT_EQ(Played("Sounds/POPUP"), 1);
    auto times = RevealTimes({{"crab", fail.objCrab}, {"title", fail.objTitle}, {"touch", fail.objTouch}}, 1.5f);
    const std::map<std::string, double> want = {{"crab", 0.5}, {"title", 0.7}, {"touch", 0.9}};
    for (auto& [name, at] : want) {
      ASSERT_TRUE(times.count(name)) << name << " never showed";
      EXPECT_NEAR(times[name], at, 2 * kFrame + 1e-6) << name;
    }
    // Nothing stored, or still 0.
    EXPECT_LE(Stored("miUserLevel"), 0);
    EXPECT_LE(Stored("used0"), 0);
    EXPECT_LE(Stored("miCurrentMap"), 0);
    EXPECT_EQ(DataManager::miUserLevel, 0);
    Tap({0.f, -3.f});
    Frame();
    EXPECT_TRUE(LeftForTitle());
    engine::Runtime::Reset();
    sounds_.clear();
  }
}

// ---- settings -------------------------------------------------------------------

TEST_F(PopupFlowTest, TheSettingsSwitchesFlipShowAndSaveEachChange) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  BackKey();
  Tap({2.2f, 3.05f});  // the settings button of the pause popup
  GameObject* popObj = engine::SceneManager::GetActiveScene().Find("PopSetting");
  ASSERT_NE(popObj, nullptr);
  auto& pop = *popObj->GetComponent<PopSetting>();
  struct Case {
    const char* key;
    bool* flag;
    engine::SpriteRenderer* picture;
    Vector2 at;
  };
  auto at = [](engine::SpriteRenderer* switchPicture) { return switchPicture->transform().position().xy(); };
  const Case cases[] = {{"mbMusic", &DataManager::mbMusic, pop.btnMusic, at(pop.btnMusic)},
                        {"mbEffect", &DataManager::mbEffect, pop.btnEffect, at(pop.btnEffect)},
                        {"mbAiming", &DataManager::mbAiming, pop.btnAiming, at(pop.btnAiming)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(*c.flag);
    EXPECT_EQ(c.picture->sprite, pop.spriteOn);
    for (bool on : {false, true}) {
      sounds_.clear();
      Tap(c.at);
      EXPECT_EQ(*c.flag, on);
      EXPECT_EQ(c.picture->sprite, on ? pop.spriteOn : pop.spriteOff);
      EXPECT_EQ(Stored(c.key), on ? 1 : 0) << "saved at once";
      // The click sounds before the switch: switching effects off still
      // clicks, switching them on is silent.
      const bool clicks = std::string(c.key) != "mbEffect" || !on;
      EXPECT_EQ(Played("Sounds/BUTTON"), clicks ? 1 : 0);
    }
  }
}

// The music switch in a level acts on the music now playing: off silences
// the level's track at once, on starts it again from its beginning.
TEST_F(PopupFlowTest, TheMusicSwitchSilencesAndRestartsTheLevelsTrack) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  engine::AudioSource* music = SoundManager::Instance().audioBGM;
  ASSERT_TRUE(music && music->isPlaying());
  BackKey();
  Tap({2.2f, 3.05f});  // the settings button of the pause popup
  auto& pop = *engine::SceneManager::GetActiveScene().Find("PopSetting")->GetComponent<PopSetting>();
  const Vector2 at = pop.btnMusic->transform().position().xy();
  Tap(at);
  ASSERT_FALSE(DataManager::mbMusic);
  EXPECT_FALSE(music->isPlaying()) << "silent at once, not at the next track";
  sounds_.clear();
  Tap(at);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(Played("Music/GAME"), 1);
}

// The back key closes the top-most popup first: the settings over the pause
// popup go, the pause popup stays and the game stays frozen; the next back
// key closes the pause popup too. Both close at once and silently.
TEST_F(PopupFlowTest, TheBackKeyClosesTheSettingsBeforeThePause) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  BackKey();
  Tap({2.2f, 3.05f});  // the settings button of the pause popup
  GameObject* setting = engine::SceneManager::GetActiveScene().Find("PopSetting");
  ASSERT_TRUE(Shown(setting));
  sounds_.clear();
  BackKey();
  EXPECT_FALSE(Shown(setting)) << "the top-most popup closes first";
  EXPECT_TRUE(Shown(game()->popPause)) << "the pause popup stays under it";
  EXPECT_TRUE(TimeFrozen());
  EXPECT_FALSE(game()->Targetable());
  const float elapsed = game()->mfElapsedTime;
  Run(25.f);
  EXPECT_FALSE(Shown(game()->objHurryUp)) << "no hurry-up behind the pause popup";
  EXPECT_EQ(game()->mfElapsedTime, elapsed);
  BackKey();
  EXPECT_FALSE(Shown(game()->popPause));
  EXPECT_FALSE(TimeFrozen());
  EXPECT_TRUE(game()->Targetable()) << "the game resumes once no popup is left";
  EXPECT_EQ(Played("Sounds/BUTTON"), 0) << "the back key closes without the button sound";
}

// Closing the window in a level asks first: resume returns to the level as
// it was, a second close or the exit button ends the app with the progress
// stored; once the level has ended the window closes at once.
TEST_F(PopupFlowTest, ClosingTheWindowInALevelAsksBeforeTheAppEnds) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  engine::PlayerPrefs::SetInt("miFish", 17);
  engine::PlayerPrefs::Save();
  engine::Application::RequestClose();
  ASSERT_TRUE(Shown(game()->popExit));
  EXPECT_FALSE(engine::Application::quitRequested());
  EXPECT_TRUE(TimeFrozen());
  nlohmann::json dump = nlohmann::json::parse(DumpStateJson());
  EXPECT_EQ(dump["popup"], "exit");
  EXPECT_EQ(dump["texts"]["txtPopTitle"], "Do you want to quit?");
  const float elapsed = game()->mfElapsedTime;
  Run(25.f);
  EXPECT_FALSE(Shown(game()->objHurryUp)) << "no hurry-up behind the question";
  EXPECT_EQ(game()->mfElapsedTime, elapsed);

  Tap({-1.25f, -0.7f});  // resume
  Run(0.4f);
  EXPECT_FALSE(Shown(game()->popExit));
  EXPECT_FALSE(TimeFrozen());
  EXPECT_TRUE(game()->Targetable()) << "back in the level";

  // The back key closes it like resume; a second close while it is up ends the app.
  engine::Application::RequestClose();
  BackKey();
  EXPECT_FALSE(Shown(game()->popExit));
  EXPECT_FALSE(Shown(game()->popPause)) << "the back key closed only the question";
  engine::Application::RequestClose();
  engine::Application::RequestClose();
  EXPECT_TRUE(engine::Application::quitRequested());
  engine::Application::ClearQuit();
  Tap({1.25f, -0.7f});  // exit
  EXPECT_TRUE(engine::Application::quitRequested());
  engine::Application::ClearQuit();
  EXPECT_EQ(Stored("miFish"), 17);
}

TEST_F(PopupFlowTest, AfterTheLevelEndedTheWindowClosesAtOnce) {
  ClearWithOneShot();
  engine::Application::RequestClose();
  EXPECT_TRUE(engine::Application::quitRequested());
  EXPECT_FALSE(Shown(game()->popExit));
  engine::Application::ClearQuit();
  engine::SceneManager::LoadSceneNow("Title");
  engine::Application::RequestClose();
  EXPECT_TRUE(engine::Application::quitRequested()) << "no question outside a level";
  engine::Application::ClearQuit();
}

TEST_F(PopupFlowTest, WithEffectsOffNothingSoundsButTheGamePlaysOn) {
  Start({{0, 2, R}, {0, 3, R}, {0, 7, kAnchor}});
  BackKey();
  Tap({2.2f, 3.05f});
  auto& setting = *game()->popSetting->GetComponent<PopSetting>();
  Tap(setting.btnEffect->transform().position().xy());  // effects off
  ASSERT_FALSE(DataManager::mbEffect);
  Tap(setting.btnClose->transform().position().xy());  // close the settings
  sounds_.clear();
  BackKey();
  ASSERT_FALSE(Shown(game()->popPause));
  auto shot = ShootAt(Cell(0, 4), enumType::RED);
  ASSERT_TRUE(RunUntilPlaced(shot));
  ASSERT_TRUE(RunUntilTurnEnds());
  EXPECT_EQ(game()->miTurnCount, 1);
  EXPECT_EQ(At(0, 2), nullptr) << "the reds popped";
  for (auto& s : sounds_) EXPECT_NE(s.rfind("Sounds/", 0), 0u) << s << " played with effects off";
}

}  // namespace

// ---- the state dump's labels and buttons ------------------------------------------

namespace {

using Json = nlohmann::json;

std::set<std::string> ButtonNames(const Json& dump) {
  std::set<std::string> out;
  for (const Json& b : dump["buttons"]) out.insert(b["name"].get<std::string>());
  return out;
}

// ---- the popup stack ----------------------------------------------------------------

// One screen on top decides: the back key, the held time, the focus ring.
class PopupStackTest : public PopupFlowTest {
 protected:
  void StartLevel() { Start({{0, 2, R}, {0, 7, kAnchor}}); }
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
  EXPECT_TRUE(TimeFrozen());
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
    EXPECT_TRUE(TimeFrozen());
    ASSERT_TRUE(shot.get());
    EXPECT_EQ(shot->transform().position().y, frozenAt.y) << "the shot in flight stays where the pause caught it";
    Run(25.f);
    EXPECT_FALSE(Shown(game()->objHurryUp)) << "no hurry-up under the pause popup";
    engine::Runtime::Reset();
  }
}

// A panel over the title closed by the keys hands the focus back to the
// button that was focused when it opened, whether its own close button
// (which takes the panel away with it) or the back key closed it; the
// frame goes round that button, and nowhere near the gone close button.
TEST_F(PopupStackTest, AClosedPanelGivesTheFocusBackToItsOpener) {
  for (bool byBackKey : {false, true}) {
    SCOPED_TRACE(byBackKey ? "the back key" : "its close button");
    SceneManager::LoadSceneNow("Title");
    Key(KeyCode::Return);  // skips the intro
    Key(KeyCode::Tab);     // round the ring: the map button, then the ranking button
    Key(KeyCode::Tab);
    ASSERT_NE(engine::Focus::current(), nullptr);
    ASSERT_EQ(engine::Focus::current()->operation, "BtnRanking");
    OpenLeaderboards();
    Frame();
    ASSERT_NE(engine::Focus::current(), nullptr);
    EXPECT_EQ(engine::Focus::current()->operation, "BtnClose");
    const engine::Vector2 closeAt = engine::Focus::current()->transform().position().xy();
    Key(byBackKey ? KeyCode::Escape : KeyCode::Return);
    Frame();
    ASSERT_FALSE(Shown(Panel()));
    ASSERT_NE(engine::Focus::current(), nullptr);
    EXPECT_EQ(engine::Focus::current()->operation, "BtnRanking");
    ASSERT_TRUE(engine::Focus::shown());
    GameObject* frame = SceneManager::GetActiveScene().Find("FocusRing");
    ASSERT_NE(frame, nullptr);
    const auto& points = frame->GetComponent<engine::LineRenderer>()->points;
    ASSERT_EQ(points.size(), 5u);
    const engine::Vector2 mid = (points[0].xy() + points[2].xy()) * 0.5f;
    const engine::Vector2 ranking = engine::Focus::current()->transform().position().xy();
    EXPECT_NEAR(mid.x, ranking.x, 1e-3f);
    EXPECT_NEAR(mid.y, ranking.y, 1e-3f);
    EXPECT_GT(engine::Vector2::Distance(mid, closeAt), 1.f);
    engine::Runtime::Reset();
  }
}

// A result popup is pressed anywhere; for the keys its frame goes round the
// "tap to continue" hint, not round the whole window, and Return moves on.
TEST_F(PopupStackTest, AResultPopupsFrameSurroundsItsHintNotTheWindow) {
  for (bool cleared : {true, false}) {
    SCOPED_TRACE(cleared ? "clear" : "fail");
    EndWith(cleared);
    GameObject* touch = cleared ? game()->popClear->GetComponent<PopClear>()->objTouch
                                : game()->popFail->GetComponent<PopFail>()->objTouch;
    ASSERT_TRUE(RunUntil([&] { return Shown(touch); }, 10.f));
    Key(KeyCode::Tab);  // the keys are the last device
    ASSERT_TRUE(engine::Focus::shown());
    ASSERT_NE(engine::Focus::current(), nullptr);
    EXPECT_EQ(engine::Focus::current()->operation, "ButtonMain");
    GameObject* frame = SceneManager::GetActiveScene().Find("FocusRing");
    ASSERT_NE(frame, nullptr);
    const auto& points = frame->GetComponent<engine::LineRenderer>()->points;
    ASSERT_EQ(points.size(), 5u);
    const engine::Vector2 lo = points[0].xy(), hi = points[2].xy();
    const engine::Transform* plate = touch->transform().Find("HintPlate");
    ASSERT_NE(plate, nullptr);
    const engine::Vector2 at = plate->position().xy();
    EXPECT_NEAR((lo.x + hi.x) / 2, at.x, 1e-3f);
    EXPECT_NEAR((lo.y + hi.y) / 2, at.y, 1e-3f);
    EXPECT_LT(hi.y - lo.y, 2.f) << "a frame the height of the window";
    EXPECT_LT(hi.x - lo.x, 6.5f);
    Key(KeyCode::Return);
    ASSERT_TRUE(RunUntil([] { return SceneManager::GetActiveScene().name() == "Title"; }, 3.f)) << "Return moves on";
    engine::Runtime::Reset();
    Restart();
  }
}

// During the title's intro the menu waits off screen and the start button is
// not there yet: with the keys used last (before the title opened) no frame
// shows anywhere and the ring holds none of the title's buttons; the Return
// that skips the intro opens no panel, and then the start button has the
// focus, framed.
TEST_F(PopupStackTest, TheFocusRingTakesNoButtonOfTheIntro) {
  FrameFeeding([] { Input::FeedKey(KeyCode::Tab, true); });  // the keys are the last device
  FrameFeeding([] { Input::FeedKey(KeyCode::Tab, false); });
  SceneManager::LoadSceneNow("Title");
  auto* ui = SceneManager::GetActiveScene().FindObjectOfType<UIManager>();
  ASSERT_NE(ui, nullptr);
  // Up to the title routine's middle: the practice button is up by then.
  for (int titleFrames = 0; titleFrames < 20;) {
    Frame();
    ASSERT_FALSE(Shown(ui->objStartButton));
    if (ui->state == UIManager::uiState::Title) ++titleFrames;
    EXPECT_TRUE(engine::Focus::Ring().empty()) << "in " << ToString(ui->state);
    EXPECT_FALSE(engine::Focus::shown()) << "a frame in " << ToString(ui->state);
  }
  Key(KeyCode::Return);
  EXPECT_TRUE(Shown(ui->objStartButton)) << "the key finished the intro";
  EXPECT_FALSE(Shown(Panel())) << "Return reached a button of the intro";
  EXPECT_EQ(DumpedPopup(), "none");
  Frame();
  ASSERT_NE(engine::Focus::current(), nullptr);
  EXPECT_EQ(engine::Focus::current()->operation, "BtnPlay");
  EXPECT_TRUE(engine::Focus::shown());
}

// A button another one covers (drawn above it, over its centre) cannot be
// pressed: it is neither reachable for the autoplay nor listed in the dump.
TEST_F(PopupStackTest, AButtonUnderAnotherIsNeitherReachableNorListed) {
  auto Listed = [] { return ButtonNames(Json::parse(DumpStateJson())); };
  StartLevel();
  engine::Button* pause = engine::Popups::Reachable("ShowPause");
  ASSERT_NE(pause, nullptr);
  GameObject& cover = SceneManager::GetActiveScene().CreateObject("Cover");
  cover.transform().SetPosition(pause->transform().position());
  engine::Button& over = cover.AddComponent<engine::Button>();
  over.size = {2.f, 2.f};
  over.sortingOrder = pause->Order() + 1;
  over.operation = "Cover";
  Frame();
  EXPECT_EQ(engine::Popups::Reachable("ShowPause"), nullptr);
  EXPECT_EQ(engine::Popups::Reachable("Cover"), &over);
  EXPECT_EQ(Listed().count("ShowPause"), 0u);
  over.sortingOrder = pause->Order() - 1;  // now under it
  Frame();
  EXPECT_EQ(engine::Popups::Reachable("ShowPause"), pause);
  EXPECT_EQ(Listed().count("ShowPause"), 1u);
}

}  // namespace

// Each icon of the pause popup sits inside its button's pill (the picture's
// rounded face: 0.9 of its height, 0.97 of its width), not over its edge.
TEST_F(PopupFlowTest, ThePausePopupsIconsStayInsideTheirButtons) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  BackKey();
  ASSERT_TRUE(Shown(game()->popPause));
  Run(0.5f);
  auto box = [](const GameObject& g, float wide, float high) {
    const engine::Vector2 size = g.GetComponent<engine::SpriteRenderer>()->DrawSize();
    const engine::Vector3 at = g.transform().position(), scale = g.transform().lossyScale();
    return std::array<float, 4>{at.x - size.x * scale.x * wide / 2, at.x + size.x * scale.x * wide / 2,
                                at.y - size.y * scale.y * high / 2, at.y + size.y * scale.y * high / 2};
  };
  for (const char* name : {"BtnRanking", "BtnRate", "BtnShare", "BtnOtherGames", "BtnHome"}) {
    SCOPED_TRACE(name);
    const engine::Transform* button = game()->popPause->transform().Find(name);
    const engine::Transform* icon = game()->popPause->transform().Find(std::string(name) + "Icon");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(icon, nullptr);
    const auto pill = box(button->gameObject(), 0.97f, 0.9f);
    const auto picture = box(icon->gameObject(), 1.f, 1.f);
    EXPECT_GE(picture[0], pill[0] + 0.1f) << "over the left end";
    EXPECT_GE(picture[2], pill[2]) << "over the bottom edge";
    EXPECT_LE(picture[3], pill[3]) << "over the top edge";
  }
}

TEST_F(PopupFlowTest, TheStateDumpNamesTheShownLabelsAndThePressableButtons) {
  Start({{0, 2, R}, {0, 7, kAnchor}});
  Json dump = Json::parse(DumpStateJson());
  EXPECT_EQ(dump["texts"], Json({{"txtLevel", "LEVEL 1"}, {"txtFish", "0/1"}, {"txtTotalCrab", "0x"}}));
  EXPECT_EQ(ButtonNames(dump), std::set<std::string>{"ShowPause"});
  const Json& pause = dump["buttons"][0];
  EXPECT_NEAR(pause["x"].get<double>(), 2.85, 1e-4);
  EXPECT_NEAR(pause["y"].get<double>(), 5.82, 1e-4);
  EXPECT_GT(pause["w"].get<double>(), 0.3);

  BackKey();
  dump = Json::parse(DumpStateJson());
  EXPECT_EQ(ButtonNames(dump), (std::set<std::string>{"BtnResume", "BtnRanking", "BtnRate", "BtnShare", "BtnOtherGames",
                                                      "BtnHome", "BtnSetting"}))
      << "the pause button under the popup cannot be pressed";
  EXPECT_EQ(dump["texts"]["txtButton5"], "Home");
  EXPECT_EQ(dump["texts"]["txtTitle"], "PAUSED");
  // Each listed box is where a press works: the home button's centre.
  for (const Json& b : dump["buttons"])
    if (b["name"] == "BtnHome") {
      EXPECT_NEAR(b["y"].get<double>(), -2.47, 0.01);
    }

  Tap({2.2f, 3.05f});  // the settings, over the pause popup
  dump = Json::parse(DumpStateJson());
  EXPECT_EQ(ButtonNames(dump), (std::set<std::string>{"BtnMusic", "BtnEffect", "BtnAiming", "BtnAimHelp", "BtnHighContrast", "BtnClose"}));
  EXPECT_EQ(dump["texts"]["PopSetting.txtTitle"], "SETTINGS") << "a shared member name is given with its owner";
  EXPECT_EQ(dump["texts"]["PopPause.txtTitle"], "PAUSED");
  EXPECT_FALSE(dump["texts"].contains("txtTitle"));
  EXPECT_EQ(dump["texts"]["txtMusic"], "Music");
}

TEST_F(PopupFlowTest, TheStateDumpOfTheLoadingSceneAndOfAResultPopup) {
  engine::SceneManager::LoadSceneNow("Loading");
  Json dump = Json::parse(DumpStateJson());
  EXPECT_EQ(dump["scene"], "Loading");
  EXPECT_EQ(dump["texts"], Json({{"txtLoading", "0%"}}));
  EXPECT_TRUE(dump["buttons"].empty());
  engine::Runtime::Reset();

  ClearWithOneShot();
  auto& clear = *game()->popClear->GetComponent<PopClear>();
  ASSERT_TRUE(RunUntil([&] { return clear.objTouch->activeSelf(); }, 2.f));
  dump = Json::parse(DumpStateJson());
  EXPECT_EQ(dump["texts"]["txtCount"], "Baby crabs: 0");
  EXPECT_EQ(ButtonNames(dump), std::set<std::string>{"ButtonMain"});
}

// The first-run tutorial is a popup too: the back key closes it as its OK
// button does (silently), and no pause opens over it to start the hurry-up
// behind it when it closes.
TEST_F(PopupFlowTest, TheBackKeyClosesTheTutorialLikeItsButton) {
  WriteMap(0, Pattern({{0, 2, R}, {0, 7, kAnchor}}));
  StartGame(0, /*tutorialSeen=*/false);
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popTutorial); }, 5.f));
  sounds_.clear();
  BackKey();
  EXPECT_FALSE(Shown(game()->popTutorial));
  EXPECT_FALSE(Shown(game()->popPause)) << "no pause over the tutorial";
  EXPECT_EQ(Played("Sounds/BUTTON"), 0);
  const double closed = engine::Time::time;
  ASSERT_TRUE(RunUntilTargeting(2.f)) << "targeting starts as after the OK button";
  EXPECT_NEAR(engine::Time::time - closed, 0.3, 2 * kFrame);
  Run(5.f);
  EXPECT_FALSE(Shown(game()->objHurryUp));
  EXPECT_LE(game()->mfElapsedTime, 5.5f) << "one timer, from the start of aiming";
}
