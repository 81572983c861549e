// Touches with phases, the mouse, keys (Escape is also the Android back key),
// buttons and their dispatch, and replayed pointer scripts. The app's event
// pump, tests and --input feed it; behaviours read it during the frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position{};       // screen pixels, origin bottom left
  Vector2 deltaPosition{};
  TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode { Escape, Space, Return, F12 };

enum class PointerPhase { Down, Move, Up };

// A pressable area: the topmost (highest sortingOrder) active button under the
// pointer gets the press. onClick fires on release over the button.
class Button : public Component {
 public:
  std::function<void()> onClick;
  std::function<void()> onPointerDown;
  std::function<void()> onPointerUp;
  std::function<void()> onPointerExit;
  bool interactable = true;
  // Hit area in world units before the object's scale; zero means the size
  // of the SpriteRenderer or Image on the same object.
  Vector2 size{};
  int sortingOrder = 0;  // when zero, the Graphic's order on the same object
  bool Contains(Vector2 world) const;
  int Order() const;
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
  // A mouse event at a world position (converted through the main camera).
  static void FeedWorldPointer(PointerPhase phase, Vector2 world);
  // Dispatches presses and releases to Buttons (called once per frame by the app).
  static void DispatchButtons();
  // The pointer is over an active, interactable Button of the loaded scenes.
  static bool IsPointerOverButton();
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

// Timed pointer events replayed as mouse input: one event a line,
// "TIME PHASE X Y" (seconds since the run started, unscaled; down|move|up;
// world units), key events "TIME key down|up NAME" (SDL's key names:
// Escape, Return, Space), delivered as SDL key events through the event
// queue, and "TIME quit", which ends the run after that frame (a replay that
// stops where the game it was made from stopped). Blank lines and lines
// starting with # are skipped. Times never go back. An up due in the same
// frame as its down reaches the next frame, so the press shows as
// GetMouseButtonDown in one frame and the release as GetMouseButtonUp in the
// next (keys alike).
class InputScript {
 public:
  struct Event {
    double time;
    PointerPhase phase;
    Vector2 world;
    int scancode = -1;  // a key event when >= 0 (SDL_Scancode); phase Down or Up
    bool quit = false;  // "TIME quit": the run ends after this frame
    bool close = false;  // "TIME close": the window's close button
  };
  // Parses a script; on a bad line logs the file, line number and reason and returns false.
  // A folder, an unreadable file or one larger than kMaxBytes is refused the same way.
  bool Load(const std::string& path);
  static constexpr size_t kMaxBytes = size_t{16} << 20;  // hours of events
  bool Parse(const std::string& text, const std::string& name);
  // Feeds every event whose time has come (each in the first frame at or
  // after its time): pointer events to Input, key events pushed on SDL's
  // event queue. True when it pushed a key event (the caller pumps the queue
  // again, so the key arrives in this frame).
  bool Feed(double secondsSinceStart);
  bool finished() const { return next_ >= events_.size(); }
  // A number given in the comments at the top of a script, "# NAME N" (the
  // seed and map a recording was made with); nothing when the file does not
  // open or the comments before the first event do not give it. A value that
  // is not a whole number from 0 to 4294967295 is reported in `bad`.
  static std::optional<uint32_t> HeaderNumber(const std::string& path, const std::string& name, bool* bad = nullptr);
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Event> events_;
  size_t next_ = 0;
};

}  // namespace engine
