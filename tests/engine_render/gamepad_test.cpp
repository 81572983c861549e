// Game pads through SDL's own virtual pad, headless: plugging in and out,
// buttons and the stick as the event pump gives them to Input, the rumble,
// and the pad lines of input scripts.
#include "engine/gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/input.h"
#include "engine/log.h"

using namespace engine;

namespace {

// Attaches a virtual SDL controller and follows its input from SDL's event queue through
// PumpEvents to the state that Input reports. Changes to the virtual pad and the lines fed by an
// InputScript take effect when the queue is pumped, after BeginFrame has opened the frame. Rumble
// goes the other way, from Gamepads to the device, where a callback notes the strengths it was
// given.
struct Rumbles {
  std::vector<std::pair<Uint16, Uint16>> calls;
};

// user is the userdata of the device description, here the fixture's rumbles_. Returning 0 tells
// SDL that the rumble worked.
int OnRumble(void* user, Uint16 low, Uint16 high) {
  static_cast<Rumbles*>(user)->calls.emplace_back(low, high);
  return 0;
}

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Input::Reset();
    Pump();  // whatever the machine has, before our pad
    // Later counts are compared with this one, so a pad attached to the machine does not upset
    // them.
    before_ = Gamepads::count();
  }
  void TearDown() override {
    // The guards let this run after a SetUp or Plug that failed half-way, and after a test that
    // has already let go of the pad.
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    if (joystick_) SDL_JoystickClose(joystick_);
    Gamepads::CloseAll();
    Input::Reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  // Plugs in a virtual pad with the game-controller layout.
  void Plug() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // With the full number of axes and buttons, the SDL_CONTROLLER values can serve directly as
    // indices on the virtual joystick.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Test Pad";
    // SDL keeps this pointer for the callback, so rumbles_ must outlive the attached device;
    // TearDown detaches it before the members go.
    desc.userdata = &rumbles_;
    desc.Rumble = OnRumble;
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(device_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
  }
  // One frame of the app: a new frame, then SDL's queue into Input.
  static void Pump() {
    Input::BeginFrame();
    PumpEvents();
  }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    Pump();
  }

  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
  Rumbles rumbles_;
  int before_ = 0;
};

TEST_F(GamepadTest, APluggedPadIsReadAndLetGoWhenPulledOut) {
  LogCapture log;
  Plug();
  Pump();
  EXPECT_EQ(Gamepads::count(), before_ + 1);
  EXPECT_TRUE(log.Contains("Game pad connected: "));
  struct Case {
    SDL_GameControllerButton sdl;
    PadButton button;
  };
  for (Case c : {Case{SDL_CONTROLLER_BUTTON_A, PadButton::A},
                 {SDL_CONTROLLER_BUTTON_B, PadButton::B},
                 {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DpadDown}}) {
    SCOPED_TRACE(static_cast<int>(c.button));
    Button(c.sdl, true);
    EXPECT_TRUE(Input::GetPadButtonDown(c.button));
    EXPECT_TRUE(Input::GetPadButton(c.button));
    EXPECT_EQ(Input::lastDevice(), InputDevice::Pad);
    Pump();
    EXPECT_FALSE(Input::GetPadButtonDown(c.button)) << "a press is one frame's";
    EXPECT_TRUE(Input::GetPadButton(c.button));
    Button(c.sdl, false);
    EXPECT_FALSE(Input::GetPadButton(c.button));
  }
  // The stick: nothing within the dead zone, then the rest of the travel.
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 6000);
  Pump();
  // 6000 / 32767 is about 0.18, below the dead zone of 0.25.
  EXPECT_EQ(Input::GetPadAxis(PadAxis::LeftX), 0.f);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  Pump();
  // The negative side reaches one step further than the positive: -32768 / 32767 would be slightly
  // beyond -1, and the reading must still be -1.
  EXPECT_FLOAT_EQ(Input::GetPadAxis(PadAxis::LeftX), -1.f);
  SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 20000);
  Pump();
  // 20000 / 32767 is about 0.61. Taking off 0.25 and stretching the remaining 0.75 to the full
  // range gives about 0.48, so the value grows from 0 at the edge of the dead zone.
  EXPECT_NEAR(Input::GetPadAxis(PadAxis::LeftX), (20000.f / 32767.f - 0.25f) / 0.75f, 1e-4f);

  Gamepads::Rumble(0.5f, 0.3f);
  ASSERT_EQ(rumbles_.calls.size(), 1u);
  // Half strength is about 32768 on the 16-bit scale, the same for both motors; the 0.3 does not
  // show up as a strength.
  EXPECT_NEAR(rumbles_.calls[0].first, 32768, 2);
  EXPECT_EQ(rumbles_.calls[0].second, rumbles_.calls[0].first);

  // Pulled out with A held and the stick over: nothing stays held.
  Button(SDL_CONTROLLER_BUTTON_A, true);
  // The test's own handle is closed before the device is detached, and both fields are reset so
  // that TearDown does not do it again.
  SDL_JoystickClose(joystick_);
  joystick_ = nullptr;
  SDL_JoystickDetachVirtual(device_);
  device_ = -1;
  Pump();
  Pump();
  EXPECT_EQ(Gamepads::count(), before_);
  EXPECT_TRUE(log.Contains("Game pad disconnected: "));
  EXPECT_FALSE(Input::GetPadButton(PadButton::A));
  EXPECT_EQ(Input::GetPadAxis(PadAxis::LeftX), 0.f);
}

// Pad lines of a script go through SDL's queue as a pad's events do.
TEST_F(GamepadTest, ScriptPadLinesArePadEvents) {
  // No virtual pad is plugged in here: the script's events are enough to set the pad state.
  InputScript script;
  ASSERT_TRUE(
      script.Parse("0.1 pad down a\n0.2 pad up a\n0.2 pad axis leftx -0.8\n0.3 pad down dpright\n", "pad.input"));
  ASSERT_EQ(script.events().size(), 4u);
  // BeginFrame ends the one-frame presses of the frame before, Feed then queues the lines due by
  // its time, and PumpEvents delivers them. Pumping before Feed would leave the lines in the
  // queue.
  Input::BeginFrame();
  EXPECT_TRUE(script.Feed(0.1));
  PumpEvents();
  EXPECT_TRUE(Input::GetPadButtonDown(PadButton::A));
  Input::BeginFrame();
  EXPECT_TRUE(script.Feed(0.2));
  PumpEvents();
  EXPECT_FALSE(Input::GetPadButton(PadButton::A));
  // The script's value meets the same dead zone: (0.8 - 0.25) / 0.75 is about 0.733, with the sign
  // kept.
  EXPECT_NEAR(Input::GetPadAxis(PadAxis::LeftX), -(0.8f - 0.25f) / 0.75f, 1e-3f);
  Input::BeginFrame();
  EXPECT_TRUE(script.Feed(0.3));
  PumpEvents();
  EXPECT_TRUE(Input::GetPadButtonDown(PadButton::DpadRight));

  // Each text must be refused with a message that names the file, the line and the trouble. The
  // last reason is only the start of its message, as the check looks for a part of the log.
  const std::pair<const char*, const char*> bad[] = {
      {"1 pad down z\n", "bad.txt:1: unknown pad button \"z\""},
      {"1 pad press a\n", "bad.txt:1: unknown pad phase \"press\""},
      {"1 pad axis rightx 0.5\n", "bad.txt:1: unknown pad axis \"rightx\""},
      {"1 pad axis leftx 1.5\n", "bad.txt:1: bad axis value \"1.5\""},
      {"1 pad axis leftx\n", "bad.txt:1: expected \"TIME pad axis AXIS VALUE\""},
      {"1 pad down\n", "bad.txt:1: expected \"TIME pad down|up BUTTON\""},
      {"1 pad\n", "bad.txt:1: expected"},
  };
  for (auto [text, reason] : bad) {
    LogCapture log;
    EXPECT_FALSE(InputScript{}.Parse(text, "bad.txt")) << text;
    EXPECT_TRUE(log.Contains(reason)) << text << " logged: " << (log.Lines().empty() ? "" : log.Lines()[0].text);
  }
}

}  // namespace
