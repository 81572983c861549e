// Touches with phases, the mouse, keys (Escape is also the Android back key),
// game pads, buttons and their dispatch, and replayed input scripts. The
// app's event pump, tests and --input feed it; behaviours read it during the
// frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_in.h"
#include "engine/math.h"
#include "engine/script_text.h"
#include "engine/object.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position{};       // screen pixels, origin bottom left
  Vector2 deltaPosition{};
  TouchPhase phase = TouchPhase::Began;
};

// The keys the game reads. Shift stands for either shift key; Return also
// for the keypad's Enter, A and D for the letters, Escape also for the
// Android back key.
// Ctrl stands for either control key; Z, Y, C and the digits serve the map
// editor. Home is also the Android home key (the ranking screen leaves by it).
enum class KeyCode { Escape, Space, Return, F12, F11, Left, Right, Up, Down, A, D, P, Tab, Shift,
                     Ctrl, Z, Y, C, Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
                     Home };

// A game pad's controls, named after SDL's game-controller layout (A the
// bottom face button). Every connected pad feeds the same state. B is also
// the back key: it reads as Escape too.
enum class PadButton { A, B, X, Y, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight };
enum class PadAxis { LeftX, LeftY };

// The kind of device that was used last: the focus ring shows only after
// keys or a pad were used, and a press of the pointer hides it again.
enum class InputDevice { Pointer, Keys, Pad };

// A pressable area: the topmost (highest sortingOrder) active button under the
// pointer gets the press. onClick fires on release over the button.
class Button : public Component {
 public:
  std::function<void()> onClick;
  std::function<void()> onPointerDown;
  std::function<void()> onPointerUp;
  std::function<void()> onPointerExit;
  bool interactable = true;
  // The operation it calls ("BtnResume", "ButtonMain"): the name the state
  // dump lists it by and the autoplay player presses it by. Empty for the
  // press-swallowing dims, which are listed nowhere.
  std::string operation;
  // Reached by the keys and pads through the focus ring (focus.h). A button
  // that has a key of its own during play (the pause button) is left out.
  bool focusable = true;
  // The focus frame goes round this object's picture instead of the hit
  // area: a press area larger than the screen points at its hint.
  Ref<GameObject> frameOn;
  // Hit area in world units before the object's scale; zero means the size
  // of the SpriteRenderer or Image on the same object.
  Vector2 size{};
  int sortingOrder = 0;  // when zero, the Graphic's order on the same object
  bool Contains(Vector2 world) const;
  int Order() const;
  // The hit area's size in world units before the object's scale (zero when
  // it has none).
  Vector2 Area() const;
};

class Input {
 public:
  static int touchCount();
  static Touch GetTouch(int index);
  static bool GetMouseButton(int button);      // 0 = left
  static bool GetMouseButtonDown(int button);  // went down this frame
  static bool GetMouseButtonUp(int button);    // went up this frame
  static Vector2 mousePosition();              // screen pixels, origin bottom left
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetPadButton(PadButton button);
  static bool GetPadButtonDown(PadButton button);
  // A stick's position, -1 to 1 (right and down positive, as SDL gives it).
  // Within kPadDeadZone of the centre it reads 0; beyond, the rest of the
  // travel is spread over 0..1, so a stick at rest never drifts the aim.
  static float GetPadAxis(PadAxis axis);
  static constexpr float kPadDeadZone = 0.25f;
  // Takes the press of `key` (or `button`) for this frame: GetKeyDown reads
  // false for the rest of it. A press that worked a button is not also a shot.
  static void Consume(KeyCode key);
  static void Consume(PadButton button);
  static InputDevice lastDevice();
  static bool touchSupported();

  // Feeding. BeginFrame ages the per-frame edges and phases; events fed after
  // it belong to the coming frame. A second change of the same button, finger
  // or key within one frame (a press and its release) waits for the next
  // frame, with everything fed after it, so both edges are seen.
  // Screen positions are renderer pixels (the app converts window points).
  static void BeginFrame();
  static void FeedMouseButton(int button, bool down, Vector2 screen);
  static void FeedMouseMove(Vector2 screen);
  static void FeedTouch(int fingerId, TouchPhase phase, Vector2 screen);
  static void FeedKey(KeyCode key, bool down);
  static void FeedPadButton(PadButton button, bool down);
  static void FeedPadAxis(PadAxis axis, float value);  // -1..1, before the dead zone
  // A mouse event at a world position (converted through the main camera).
  static void FeedWorldPointer(PointerPhase phase, Vector2 world);
  // Dispatches presses and releases to Buttons, then the keys and pad
  // presses of the focus ring (focus.h); called once per frame by the app.
  static void DispatchButtons();
  // A source of made-up input (the title's demo player), called each frame
  // as buttons are about to be dispatched; empty to remove.
  static void SetSyntheticSource(std::function<void()> feed);
  // Whether a device was used this frame (a key, a pad, a press, a touch or
  // a move of the pointer) before the synthetic source fed anything.
  static bool AnyInputThisFrame();
  // Whether a key, a pad button, a mouse button or a finger went down this
  // frame, a press the focus ring took included (moves are not presses).
  static bool AnyPressThisFrame();
  // The pointer is over an active, interactable Button of the loaded scenes.
  static bool IsPointerOverButton();
  // A press at `world` would reach a button (an overlay's dim over the
  // board included).
  static bool IsButtonAt(Vector2 world);
  static void Reset();
};

// Writes what the player does as an input script (--record): the pointer of
// the mouse's left button or of the first finger down as down/move/up lines
// in world units, moves only while it is pressed and the last of a frame, and
// the keys the game reads. Whatever feeds Input is written: SDL's events, an
// --input script, a tool's own events. Each frame's events carry the frame's
// script clock, so playing the file back delivers each in the frame it came
// in; a headless run plays back exactly, a windowed one up to its varying
// frame times. While one is open, Input hands it every event it is fed.
class InputRecorder {
 public:
  ~InputRecorder();
  // Creates FILE and writes `comments` at the top, one "# " line each; false
  // (logged with the file's name) when it cannot.
  bool Open(const std::string& path, const std::vector<std::string>& comments);
  bool isOpen() const;
  // The events fed since the last stamp, written with this time.
  void Stamp(double scriptClock);
  // "TIME quit" after the last events; false (logged) when a write failed.
  bool Close(double scriptClock);

  // Called by Input.
  void Button(bool down, Vector2 screen);
  void Move(Vector2 screen);
  void Finger(int fingerId, TouchPhase phase, Vector2 screen);
  void Key(KeyCode key, bool down);
  void WindowClose();  // the window's close button ("TIME close")
  void Dropped();  // Input::Reset: a press in progress is gone, not released

 private:
  enum class Source { None, Mouse, Finger };
  void Line(const char* phase, Vector2 screen);
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string path_;
  std::vector<std::string> pending_;
  bool pendingMove_ = false;  // the last pending line is a move (a later one replaces it)
  Source source_ = Source::None;
  int finger_ = 0;
};

// The recorder Input feeds (none: nothing is recorded).
void SetInputRecorder(InputRecorder* recorder);
// The app's event pump says the window was asked to close.
void RecordWindowClose();

// Timed input replayed as if it came from the devices: one event a line,
// "TIME PHASE X Y" for the pointer (seconds since the run started, unscaled;
// down|move|up; world units), "TIME key down|up NAME" for a key (SDL's key
// names: Escape, Return, Space, Left, Left Shift), "TIME pad down|up BUTTON"
// for a pad button and "TIME pad axis AXIS VALUE" for a stick (SDL's
// game-controller names: a, b, start, dpleft; leftx, lefty; VALUE -1..1),
// "TIME close", the window's close button (through SDL's queue), and
// "TIME quit", which ends the run after that frame (a replay that stops
// where the game it was made from stopped). Keys and pad events are
// delivered as SDL events through the event queue, as a real device's are.
// Blank lines and lines starting with # are skipped. Times never go back. An
// up due in the same frame as its down reaches the next frame, so the press
// shows as GetMouseButtonDown in one frame and the release as
// GetMouseButtonUp in the next (keys and pad buttons alike).
class InputScript {
 public:
  using Event = ScriptEvent;
  // The script's text, read once (it may be a pipe); nothing, with the
  // reason logged, for a folder, an unreadable file or one over kMaxBytes.
  static std::optional<std::string> Read(const std::string& path);
  // Read and Parse; on a bad line logs the file, line number and reason and returns false.
  bool Load(const std::string& path);
  static constexpr size_t kMaxBytes = kMaxReadBytes;  // hours of events
  // The form of a recording's lines, "# format N" at its top. Raise it when a
  // line comes to mean something else, so an older build refuses the file.
  static constexpr uint32_t kFormatVersion = 1;
  bool Parse(const std::string& text, const std::string& name);
  // Feeds every event whose time has come (each in the first frame at or
  // after its time): pointer events to Input, key and pad events pushed on
  // SDL's event queue. True when it pushed one (the caller pumps the queue
  // again, so it arrives in this frame). When the queue is full the rest
  // wait (waiting() is true): the caller pumps the queue and feeds again,
  // and they still arrive in this frame. An event the queue refuses while
  // empty can never be queued: it is dropped, and only the first such drop
  // is logged.
  bool Feed(double secondsSinceStart);
  bool waiting() const { return waiting_; }
  size_t dropped() const { return dropped_; }
  bool finished() const { return next_ >= events_.size(); }
  // A number given in the comments at the top of a script, "# NAME N" (the
  // seed and map a recording was made with), from the script's text named
  // `path` in errors; nothing when the comments before the first event do
  // not give it. A value that
  // is not a whole number from 0 to 4294967295 is reported in `bad`.
  static std::optional<uint32_t> HeaderNumber(std::string_view text, const std::string& path, const std::string& name,
                                              bool* bad = nullptr);
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Event> events_;
  size_t next_ = 0;
  bool waiting_ = false;  // due events wait for room in SDL's queue
  size_t dropped_ = 0;
};

}  // namespace engine
