// Playing without a pointer: the keys and a pad aim, shoot, pause and work
// every popup through the focus ring, and a press that works a button or
// closes a popup never fires.
#include <cmath>
#include <span>
#include <string>

#include <SDL.h>

#include "engine/app.h"
#include "engine/focus.h"
#include "engine/gamepad.h"
#include "game/aim/dot_liner.h"
#include "game/aim/shoot_crab.h"
#include "game/aim/wheel.h"
#include "game/dump/state_dump.h"
#include "play_fixture.h"

using engine::Input;
using engine::KeyCode;
using engine::PadAxis;
using engine::PadButton;
using engine::PointerPhase;
using engine::Vector2;

namespace {

constexpr int kAnchor = enumType::F_YELLOW;

class KeysFlowTest : public PlayFixture {
 public:  // the cases' lambdas press keys
  void StartLevel(bool tutorialSeen = true) {
    WriteMap(0, Pattern({{0, 0, enumType::BLUE}, {0, 2, enumType::GREEN}, {0, 3, enumType::GREEN}, {0, 7, kAnchor}}));
    StartGame(0, tutorialSeen);
  }
  Liner& Aim() { return *game()->objLiner->GetComponent<Liner>(); }
  void Press(Vector2 at) { Tap(at); }
  bool Fired() const { return game()->miTurnCount > 0 || game()->state != enumState::TARGETING; }
  Vector2 Up() const { return game()->objLiner->transform().up(); }
  float Angle() const { return std::atan2(Up().x, Up().y) * engine::mathf::Rad2Deg; }

  // A key (or pad button) goes down in one frame and comes up `frames` later.
  void Key(KeyCode k, int frames = 1) {
    FrameFeeding([k] { Input::FeedKey(k, true); });
    for (int i = 1; i < frames; ++i) Frame();
    FrameFeeding([k] { Input::FeedKey(k, false); });
  }
  void Pad(PadButton b, int frames = 1) {
    FrameFeeding([b] { Input::FeedPadButton(b, true); });
    for (int i = 1; i < frames; ++i) Frame();
    FrameFeeding([b] { Input::FeedPadButton(b, false); });
  }
  void Stick(float x, int frames) {
    FrameFeeding([x] { Input::FeedPadAxis(PadAxis::LeftX, x); });
    for (int i = 1; i < frames; ++i) Frame();
    FrameFeeding([] { Input::FeedPadAxis(PadAxis::LeftX, 0.f); });
  }
  // The operation of the focused button ("BtnResume"), or "" with none.
  static std::string Focused() {
    engine::Button* b = engine::Focus::current();
    return b ? b->operation : "";
  }
  // Lets the shot in flight land; its cell.
  std::pair<int, int> Landing(const engine::Ref<GameObject>& shot) {
    EXPECT_TRUE(RunUntilPlaced(shot));
    Tile* t = shot.get() ? shot->GetComponent<Tile>() : nullptr;
    return t ? std::pair{t->row, t->col} : std::pair{-1, -1};
  }
};

// The keys' and the pad's aim is the drag's: the same guide for the same
// direction and the same landing cell, straight and off a wall.
TEST_F(KeysFlowTest, KeysAndPadAimWithTheDragsGuideAndLandingCell) {
  struct Case {
    const char* name;
    std::function<void(KeysFlowTest&)> aim;
    std::function<void(KeysFlowTest&)> fire;
  };
  const Case cases[] = {
      {"Right held", [](KeysFlowTest& t) { t.Key(KeyCode::Right, 20); },
       [](KeysFlowTest& t) { t.Key(KeyCode::Space); }},
      {"A held, off the left wall", [](KeysFlowTest& t) { t.Key(KeyCode::A, 45); },
       [](KeysFlowTest& t) { t.Key(KeyCode::Return); }},
      {"the stick part way left", [](KeysFlowTest& t) { t.Stick(-0.6f, 25); },
       [](KeysFlowTest& t) { t.Pad(PadButton::A); }},
      {"the D-pad right, off the right wall", [](KeysFlowTest& t) { t.Pad(PadButton::DpadRight, 50); },
       [](KeysFlowTest& t) { t.Pad(PadButton::A); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartLevel();
    ASSERT_TRUE(RunUntilTargeting());
    Cur()->SetProperties(0, 0, enumType::SILVER, false);
    c.aim(*this);
    const Vector2 up = Up();
    ASSERT_GT(std::fabs(up.x), 0.05f) << "the aim turned";
    ASSERT_TRUE(Aim().objGhost->activeSelf()) << "the guide follows the keys";
    const Vector2 ghost = Aim().objGhost->transform().position().xy();
    const Vector2 lineEnd = Aim().dotLiner2->posEnd;
    const bool secondPart = Aim().dotLiner2->line->visible;  // past a wall or the first touch
    engine::Ref<GameObject> shot(&Cur()->gameObject());
    c.fire(*this);
    ASSERT_TRUE(Fired());
    EXPECT_NEAR(game()->mouseDir.x, up.x, 1e-4f) << "fired along the guide";
    EXPECT_FALSE(Aim().objGhost->activeSelf()) << "hidden once fired";
    const auto byKeys = Landing(shot);
    engine::Runtime::Reset();

    // The same direction by a drag.
    StartLevel();
    ASSERT_TRUE(RunUntilTargeting());
    Cur()->SetProperties(0, 0, enumType::SILVER, false);
    const Vector2 pivot = game()->objLiner->transform().position().xy();
    const Vector2 target = pivot + up * 3.f;
    Pointer(PointerPhase::Down, target + Vector2{0.f, -0.3f});
    Frame();
    Pointer(PointerPhase::Move, target);
    Frame();
    EXPECT_LT(Vector2::Distance(Aim().objGhost->transform().position().xy(), ghost), 1e-3f);
    EXPECT_EQ(Aim().dotLiner2->line->visible, secondPart);
    if (secondPart) {
      EXPECT_LT(Vector2::Distance(Aim().dotLiner2->posEnd, lineEnd), 1e-3f);
    }
    engine::Ref<GameObject> dragged(&Cur()->gameObject());
    Pointer(PointerPhase::Up, target);
    Frame();
    ASSERT_TRUE(Fired());
    EXPECT_EQ(Landing(dragged), byKeys);
    engine::Runtime::Reset();
  }
}

// Holding turns faster; Shift turns one fine step a press and slowly when
// held on; the aim stops short of flat either way.
TEST_F(KeysFlowTest, TurningSpeedsUpFineStepsWithShiftAndAStopBeforeFlat) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  EXPECT_NEAR(Angle(), 0.f, 1e-3f);
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, true); });
  for (int i = 0; i < 3; ++i) Key(KeyCode::Right);
  EXPECT_NEAR(Angle(), 1.5f, 1e-3f) << "three fine steps of half a degree";
  Key(KeyCode::Left);
  EXPECT_NEAR(Angle(), 1.f, 1e-3f);
  Key(KeyCode::Left, 60);  // a second held: a step, then 0.7 s at the fine speed
  EXPECT_NEAR(Angle(), 1.f - Liner::kFineStep - Liner::kFineSpeed * 0.7f, 0.15f);
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, false); });
  const float before = Angle();
  Key(KeyCode::D, 15);  // a quarter of a second
  const float quarter = Angle() - before;
  Key(KeyCode::D, 15);
  EXPECT_GT(quarter, 5.f);
  Key(KeyCode::D, 30);
  const float half = Angle() - before - 2 * quarter;
  EXPECT_GT(half, 2.2f * quarter) << "held twice as long, it turns more than twice as far";
  Key(KeyCode::D, 240);
  EXPECT_NEAR(Angle(), Liner::kMaxAimAngle, 1e-3f);
  Key(KeyCode::A, 400);
  EXPECT_NEAR(Angle(), -Liner::kMaxAimAngle, 1e-3f);
  EXPECT_FALSE(Fired());
}

// The crab, the wheel and the hurry-up countdown follow the keys as they
// follow a drag.
TEST_F(KeysFlowTest, TheCrabTheWheelAndTheHurryUpFollowTheKeys) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  FrameFeeding([] { Input::FeedKey(KeyCode::Right, true); });
  Run(0.1f);
  EXPECT_TRUE(Aim().scriptWheel->mbRotate);
  EXPECT_TRUE(Aim().scriptWheel->mbCW) << "turning right turns it as a drag to the right";
  EXPECT_TRUE(Aim().scriptCrab->animator->GetBool("Control"));
  FrameFeeding([] { Input::FeedKey(KeyCode::Right, false); });
  Frame();
  EXPECT_FALSE(Aim().scriptWheel->mbRotate) << "it stops with the key";
  EXPECT_TRUE(Aim().scriptCrab->animator->GetBool("Control")) << "the crab aims until the shot";
  FrameFeeding([] { Input::FeedKey(KeyCode::Left, true); });
  Frame();
  EXPECT_FALSE(Aim().scriptWheel->mbCW);
  // Turning keeps the hurry-up away, as moving a finger does.
  Run(24.f);
  EXPECT_LE(game()->mfElapsedTime, 0.5f);
  EXPECT_FALSE(game()->objHurryUp->activeSelf());
  FrameFeeding([] { Input::FeedKey(KeyCode::Left, false); });
  Run(21.f);
  EXPECT_TRUE(game()->objHurryUp->activeSelf()) << "and it comes once the keys rest";
  Key(KeyCode::Space);
  EXPECT_TRUE(Fired());
  EXPECT_FALSE(Aim().scriptCrab->animator->GetBool("Control"));
}

// An overlay over the board with nothing to press yet (an advertisement's
// card counting down) takes the keys as it takes a press: no aim, no shot.
TEST_F(KeysFlowTest, AnOverlayOverTheLauncherTakesTheKeys) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  GameObject& dim = engine::SceneManager::GetActiveScene().CreateObject("Overlay");
  auto& blocker = dim.AddComponent<engine::Button>();
  blocker.size = {30.f, 30.f};
  blocker.sortingOrder = 500;
  Key(KeyCode::Right, 10);
  EXPECT_NEAR(Angle(), 0.f, 1e-4f) << "no aim under it";
  Key(KeyCode::Space);
  Run(0.5f);
  EXPECT_FALSE(Fired());
  dim.SetActive(false);
  Key(KeyCode::Right, 10);
  EXPECT_GT(Angle(), 1.f);
  Key(KeyCode::Space);
  EXPECT_TRUE(Fired());
}

// P pauses; the focus ring starts on Resume, moves by Tab and the arrows,
// and Return presses it: the popup closes and nothing is fired, by that
// press or the next frames.
TEST_F(KeysFlowTest, ThePausePopupByKeysAndNoShotFromThePressThatClosesIt) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  EXPECT_EQ(Focused(), "") << "no ring during play: Space and Return shoot";
  Key(KeyCode::P);
  ASSERT_TRUE(Shown(game()->popPause));
  EXPECT_EQ(Focused(), "BtnResume");
  EXPECT_TRUE(engine::Focus::shown()) << "opened by a key: the ring is drawn";
  Key(KeyCode::Down);
  EXPECT_EQ(Focused(), "BtnRanking");
  Key(KeyCode::Tab);
  EXPECT_EQ(Focused(), "BtnRate");
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, true); });
  Key(KeyCode::Tab);
  Key(KeyCode::Tab);
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, false); });
  EXPECT_EQ(Focused(), "BtnResume");
  Key(KeyCode::Up);
  EXPECT_EQ(Focused(), "BtnSetting") << "the one button above, off to the side";
  Key(KeyCode::Left);
  EXPECT_EQ(Focused(), "BtnResume");
  Key(KeyCode::Right);
  EXPECT_EQ(Focused(), "BtnSetting");
  Key(KeyCode::Left);
  Key(KeyCode::Return);
  Run(0.5f);
  EXPECT_FALSE(Shown(game()->popPause)) << "resumed";
  Run(1.f);
  EXPECT_FALSE(Fired()) << "the press that resumed is not a shot";
  EXPECT_EQ(Focused(), "");
  Key(KeyCode::P);
  Key(KeyCode::P);
  EXPECT_FALSE(Shown(game()->popPause)) << "P again closes it";
  Run(0.5f);
  EXPECT_FALSE(Fired());
  Key(KeyCode::Space);
  EXPECT_TRUE(Fired()) << "the next press shoots";
}

// The settings over the pause popup: the ring moves into them, Space flips a
// switch, Escape closes them and the ring goes back to the gear.
TEST_F(KeysFlowTest, TheSettingsByKeysAndTheRingComesBackToTheGear) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  Key(KeyCode::Escape);
  ASSERT_TRUE(Shown(game()->popPause));
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, true); });
  Key(KeyCode::Tab);
  FrameFeeding([] { Input::FeedKey(KeyCode::Shift, false); });
  ASSERT_EQ(Focused(), "BtnSetting") << "Shift+Tab goes round to the last";
  Key(KeyCode::Return);
  ASSERT_TRUE(Shown(game()->popSetting));
  EXPECT_EQ(Focused(), "BtnMusic");
  const bool music = DataManager::mbMusic;
  Key(KeyCode::Space);
  EXPECT_NE(DataManager::mbMusic, music);
  Key(KeyCode::Down);
  Key(KeyCode::Down);
  EXPECT_EQ(Focused(), "BtnAiming");
  Key(KeyCode::Down);
  EXPECT_EQ(Focused(), "BtnAimHelp");
  Key(KeyCode::Down);
  EXPECT_EQ(Focused(), "BtnHighContrast");
  Key(KeyCode::Down);
  EXPECT_EQ(Focused(), "BtnClose");
  Key(KeyCode::Escape);
  EXPECT_FALSE(Shown(game()->popSetting));
  EXPECT_TRUE(Shown(game()->popPause));
  EXPECT_EQ(Focused(), "BtnSetting") << "back where the settings were opened";
  Key(KeyCode::Return);
  for (int i = 0; i < 5; ++i) Key(KeyCode::Down);
  Key(KeyCode::Return);  // Close
  EXPECT_FALSE(Shown(game()->popSetting));
  Key(KeyCode::Escape);
  EXPECT_FALSE(Shown(game()->popPause));
  Run(1.f);
  EXPECT_FALSE(Fired());
}

// With a pad alone: Start pauses, B is the back key, the D-pad moves the
// ring and A presses; the tutorial's OK and the fail popup's touch too.
TEST_F(KeysFlowTest, EveryPopupByPad) {
  StartLevel(/*tutorialSeen=*/false);
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popTutorial); }, 5.f));
  Frame();  // the ring takes it in at the next dispatch
  EXPECT_EQ(Focused(), "ButtonMain");
  Pad(PadButton::A);
  EXPECT_FALSE(Shown(game()->popTutorial));
  ASSERT_TRUE(RunUntilTargeting());
  Run(0.5f);
  EXPECT_FALSE(Fired()) << "the press that closed the tutorial is not a shot";

  Pad(PadButton::Start);
  ASSERT_TRUE(Shown(game()->popPause));
  Pad(PadButton::DpadRight);
  EXPECT_EQ(Focused(), "BtnSetting");
  Pad(PadButton::A);
  ASSERT_TRUE(Shown(game()->popSetting));
  Pad(PadButton::B);
  EXPECT_FALSE(Shown(game()->popSetting));
  Pad(PadButton::B);
  EXPECT_FALSE(Shown(game()->popPause));
  Run(0.5f);
  EXPECT_FALSE(Fired());

  LoseNow();
  ASSERT_TRUE(RunUntil([&] { return Focused() == "ButtonMain"; }, 3.f)) << "the touch to go on";
  Pad(PadButton::A);
  Frame();
  EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Title");
}

// The ring is drawn for the keys and the pad, not for the pointer.
TEST_F(KeysFlowTest, TheRingShowsForKeysAndPadsOnly) {
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  Tap(game()->btnPause->transform().position().xy());
  ASSERT_TRUE(Shown(game()->popPause));
  EXPECT_EQ(Focused(), "BtnResume") << "the focus is there";
  EXPECT_FALSE(engine::Focus::shown()) << "but not drawn for a pointer";
  Pad(PadButton::DpadDown);
  EXPECT_TRUE(engine::Focus::shown());
  EXPECT_EQ(Focused(), "BtnRanking");
  Tap({-2.5f, -5.f});  // on the dim, off every button
  EXPECT_FALSE(engine::Focus::shown());
}

}  // namespace

namespace {

int CountRumble(void* calls, Uint16, Uint16) {
  ++*static_cast<int*>(calls);
  return 0;
}

// A roof descent shakes the screen and rumbles a connected pad; a turn
// without one does not.
TEST_F(KeysFlowTest, ARoofDescentRumblesThePad) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  int rumbles = 0;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.userdata = &rumbles;
  desc.Rumble = CountRumble;
  const int device = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(device, 0) << SDL_GetError();
  FrameFeeding([] { engine::PumpEvents(); });
  StartLevel();
  ASSERT_TRUE(RunUntilTargeting());
  game()->miTurnCount = 1;
  EXPECT_FALSE(game()->PositioningTurn());
  EXPECT_EQ(rumbles, 0);
  game()->miTurnCount = game()->miTurnCountMax + 1;
  EXPECT_TRUE(game()->PositioningTurn());
  EXPECT_EQ(rumbles, 1);
  engine::Gamepads::CloseAll();
  SDL_JoystickDetachVirtual(device);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace

namespace {

// The tutorial and the "tap to continue" of a result popup speak of the
// device the player used last, and change with it while they show; the
// tutorial also says how a crab comes free.
TEST_F(KeysFlowTest, TheTutorialAndTheResultHintNameTheLastDevicesControls) {
  StartLevel(/*tutorialSeen=*/false);
  ASSERT_TRUE(RunUntil([&] { return Shown(game()->popTutorial); }, 5.f));
  auto text = [](const engine::Ref<GameObject>& root, const char* name) {
    engine::Transform* t = root->transform().Find(name);
    return t ? t->gameObject().GetComponent<engine::TextLabel>()->text : std::string("<none>");
  };
  EXPECT_EQ(text(engine::Ref<GameObject>(game()->popTutorial), "TextCrab"), "Pop or drop a crab's bubble to set it free");
  struct Case {
    const char* device;
    std::function<void(KeysFlowTest&)> use;
    const char* tutorial;
    const char* hint;
  };
  const Case cases[] = {
      {"pointer, before anything", [](KeysFlowTest&) {}, "Drag to aim, release to shoot!", "Tap to continue"},
      {"keys", [](KeysFlowTest& t) { t.Key(KeyCode::Shift); }, "Left/Right to aim, Space to shoot!",
       "Press Return to continue"},
      {"pad", [](KeysFlowTest& t) { t.Pad(PadButton::X); }, "Stick or D-pad to aim, A to shoot!",
       "Press A to continue"},
      {"pointer again", [](KeysFlowTest& t) { t.Press({-3.2f, -5.5f}); }, "Drag to aim, release to shoot!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    c.use(*this);
    Frame();
    EXPECT_EQ(text(engine::Ref<GameObject>(game()->popTutorial), "Text"), c.tutorial);
  }
  Key(KeyCode::Return);  // its OK button, from the focus ring
  ASSERT_FALSE(Shown(game()->popTutorial));
  ASSERT_TRUE(RunUntil([&] { return game()->state == enumState::TARGETING; }, 2.f));
  LoseNow();  // by a drag
  Key(KeyCode::Shift);  // while the popup slides in, before its hint shows
  ASSERT_TRUE(RunUntil([&] { return game()->popFail->transform().Find("Touch")->gameObject().activeSelf(); }, 3.f));
  EXPECT_EQ(text(game()->popFail, "Touch/Hint"), "Press Return to continue");
  for (const Case& c : std::span(cases).subspan(1, 2)) {  // the keys, then a pad
    SCOPED_TRACE(c.device);
    c.use(*this);
    Frame();
    EXPECT_EQ(text(game()->popFail, "Touch/Hint"), c.hint);
  }
  // A press of the pointer (its release would be the tap that continues).
  Pointer(PointerPhase::Down, {-3.2f, -5.5f});
  Frame();
  Frame();
  EXPECT_EQ(text(game()->popFail, "Touch/Hint"), "Tap to continue");
}

}  // namespace
