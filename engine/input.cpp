// Input.
//
//   state            held buttons, edges, fingers, keys and events held over
//                    to the next frame
//   reading          Input::touchCount, GetTouch, mouse, keys and pads
//   feeding          BeginFrame, FeedMouseButton/Move, FeedTouch, FeedKey,
//                    FeedPadButton/Axis, FeedWorldPointer
//   Button           hit area and order
//   dispatch         DispatchButtons, IsPointerOverButton (topmost button)
//   InputScript      parsing and replaying "TIME PHASE X Y", key and pad lines
#include "engine/input.h"

#include <iterator>
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "engine/application.h"
#include "engine/detail/buttons.h"
#include "engine/detail/render_internal.h"
#include "engine/file_in.h"
#include "engine/file_out.h"
#include "engine/focus.h"
#include "engine/log.h"
#include "engine/popup.h"
#include "engine/render.h"
#include "engine/runtime.h"
#include "engine/scene.h"

namespace engine {
namespace {

constexpr int kMouseButtons = 3;
constexpr SDL_JoystickID kScriptPad = -2;  // the instance id of a script's pad events
// Home has to stay the last KeyCode: this count sizes the key arrays, and TryApply ignores a key
// beyond it.
constexpr int kKeys = static_cast<int>(KeyCode::Home) + 1;
constexpr int kPadButtons = static_cast<int>(PadButton::DpadRight) + 1;
constexpr int kPadAxes = 2;

enum class EventKind { MouseButton, MouseMove, Touch, Key, PadButton, PadAxis };

// One fed event, kept in a form that can wait for a later frame. The kind decides which of the
// other fields TryApply reads.
struct Pending {
  EventKind kind;
  int code = 0;  // button, finger, key, pad button or axis
  bool down = false;
  TouchPhase phase = TouchPhase::Began;
  Vector2 pos{};  // pos.x: an axis value
  bool fromPad = false;  // a key that a pad button stands for
};

// Everything Input knows between calls. The Feed functions turn events into held states and
// one-frame edges, the getters and the dispatch read them, and BeginFrame clears the edges but
// keeps what is held.
struct InputState {
  bool held[kMouseButtons] = {};
  bool downEdge[kMouseButtons] = {};
  bool upEdge[kMouseButtons] = {};
  Vector2 mouse{};
  Vector2 mouseDelta{};
  bool mouseMoved = false;
  std::vector<Touch> touches;  // real fingers
  bool keyHeld[kKeys] = {};
  bool keyDown[kKeys] = {};
  bool keyChanged[kKeys] = {};
  bool padHeld[kPadButtons] = {};
  bool padDown[kPadButtons] = {};
  bool padChanged[kPadButtons] = {};
  float padAxis[kPadAxes] = {};
  InputDevice device = InputDevice::Pointer;
  bool used = false;    // a device was used since the frame began
  bool person = false;  // ... before the synthetic source fed this frame's events
  std::function<void()> synthetic;
  // Events that would make a second transition of the same button, finger
  // or key within one frame, and everything fed after them, wait for the
  // next frame; so a press and its release in one frame are both seen.
  std::vector<Pending> deferred;
  // Button dispatch.
  Ref<Button> pressed;
  // Whether the pointer was over the pressed button at the last dispatch, so that leaving it calls
  // onPointerExit once and not on every frame spent outside.
  bool inside = false;
};

// Made on first use. Reset assigns a new value into the same object, so a reference taken from
// here stays valid across it.
InputState& St() {
  static InputState s;
  return s;
}

// Not owned. The recorder takes itself out in Close and in its destructor, so this does not
// outlive it.
InputRecorder* gRecorder = nullptr;

// The pointer leads into the touches vector, so it must not be kept across a push_back or an
// erase.
Touch* FindTouch(int id) {
  for (Touch& t : St().touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

// Applies one event; false when it has to wait for the next frame.
bool TryApply(const Pending& e) {
  InputState& s = St();
  switch (e.kind) {
    case EventKind::MouseButton: {
      int b = e.code;
      if (b < 0 || b >= kMouseButtons) return true;
      // A repeat of the state already held makes no edge; it just brings the position up to date.
      if (s.held[b] == e.down) {
        s.mouse = e.pos;
        return true;
      }
      // One transition per button and frame. A press and release fed together leave the press in
      // this frame, and the release waits, so downEdge and upEdge of a button are not set
      // together.
      if (s.downEdge[b] || s.upEdge[b]) return false;
      s.mouseDelta += e.pos - s.mouse;
      s.mouse = e.pos;
      s.held[b] = e.down;
      (e.down ? s.downEdge : s.upEdge)[b] = true;
      if (e.down) s.device = InputDevice::Pointer;
      return true;
    }
    case EventKind::MouseMove:
      // Deltas add up over the frame: moves from x 10 to 14 and then to 20 give 4 + 6 = 10.
      s.mouseDelta += e.pos - s.mouse;
      s.mouse = e.pos;
      s.mouseMoved = true;
      return true;
    case EventKind::Touch: {
      Touch* t = FindTouch(e.code);
      bool ending = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
      // A finger not yet known starts as Began whatever non-ending phase it arrives with, so a
      // move whose beginning was lost, for instance to a Reset, still opens a touch.
      if (!t) {
        if (ending) return true;  // never began: nothing to end
        s.touches.push_back(Touch{e.code, e.pos, {}, TouchPhase::Began});
        s.device = InputDevice::Pointer;
        return true;
      }
      bool ended = t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled;
      if (ended) return false;  // the same finger again in the frame it lifted
      if (ending) {
        // A tap that begins and lifts within one frame shows Began now and its end in the next
        // frame; applied here, the end would overwrite Began before anyone read it.
        if (t->phase == TouchPhase::Began) return false;
        t->deltaPosition += e.pos - t->position;
        t->position = e.pos;
        t->phase = e.phase;
        return true;
      }
      if (e.phase == TouchPhase::Stationary) return true;
      t->deltaPosition += e.pos - t->position;
      t->position = e.pos;
      // A finger that moves in the frame it touched down keeps Began, with the movement in its
      // delta. Moved would hide the start of the touch.
      if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      return true;
    }
    case EventKind::Key: {
      int k = e.code;
      // A repeat, such as the system's key repeat, changes nothing. It returns true because it is
      // dealt with; false would put it in the queue and hold up everything behind it.
      if (k < 0 || k >= kKeys || s.keyHeld[k] == e.down) return true;
      // keyChanged is tested and not keyDown, since keyDown says nothing of releases and Consume
      // may already have cleared it.
      if (s.keyChanged[k]) return false;
      s.keyHeld[k] = e.down;
      s.keyChanged[k] = true;
      if (e.down) {
        s.keyDown[k] = true;
        // The function keys (screenshot, full screen) say nothing of how
        // the player plays.
        if (e.fromPad) s.device = InputDevice::Pad;
        else if (k != static_cast<int>(KeyCode::F11) && k != static_cast<int>(KeyCode::F12)) s.device = InputDevice::Keys;
      }
      return true;
    }
    case EventKind::PadButton: {
      int b = e.code;
      // Same rules as for keys: repeats and unknown buttons are dropped, and a second change in
      // one frame waits.
      if (b < 0 || b >= kPadButtons || s.padHeld[b] == e.down) return true;
      if (s.padChanged[b]) return false;
      s.padHeld[b] = e.down;
      s.padChanged[b] = true;
      if (e.down) {
        s.padDown[b] = true;
        s.device = InputDevice::Pad;
      }
      return true;
    }
    case EventKind::PadAxis: {
      // An axis has no edge to lose, so it does not conflict and the last value of the frame
      // stands. It is stored raw; GetPadAxis takes the dead zone off.
      if (e.code < 0 || e.code >= kPadAxes) return true;
      float v = std::clamp(e.pos.x, -1.f, 1.f);
      s.padAxis[e.code] = v;
      // A resting stick that drifts inside the dead zone must not switch the device away from the
      // one the player is using.
      if (std::fabs(v) > Input::kPadDeadZone) s.device = InputDevice::Pad;
      return true;
    }
  }
  return true;
}

// Once one event waits, those after it wait too, even ones that would not conflict. Otherwise a
// move fed after a held-over release would overtake it and the order of events would change.
void Feed(const Pending& e) {
  InputState& s = St();
  if (!s.deferred.empty() || !TryApply(e)) s.deferred.push_back(e);
}

// The mouse stands in for a finger when no real finger is down.
bool MouseTouch(Touch& out) {
  const InputState& s = St();
  // On the release frame held is already false, so upEdge keeps the touch alive for one more frame
  // to report Ended.
  if (!s.held[0] && !s.upEdge[0]) return false;
  out.fingerId = 0;
  out.position = s.mouse;
  out.deltaPosition = s.mouseDelta;
  if (s.downEdge[0]) out.phase = TouchPhase::Began;
  else if (s.upEdge[0]) out.phase = TouchPhase::Ended;
  else if (s.mouseMoved && s.mouseDelta.sqrMagnitude() > 0.f) out.phase = TouchPhase::Moved;
  else out.phase = TouchPhase::Stationary;
  return true;
}

// Leaves out interactable on purpose of the release rules: a button switched off while held still
// gets its onPointerUp, and DispatchPointer tests interactable separately before onClick.
bool Usable(const Button& b) {
  const GameObject& o = b.gameObject();
  return !b.IsDestroyPending() && !o.IsDestroyPending() && o.activeInHierarchy();
}

// Gathers the buttons of all loaded scenes afresh on each call, so the answer follows changes made
// earlier in the same frame.
Button* TopmostButtonAt(Vector2 world) { return detail::TopmostButton(detail::PressableButtons(), world); }

// Does nothing if the button is gone or has no handler. The copy keeps the running function alive
// even if the handler assigns a new one to the same member.
void Call(Ref<Button>& ref, std::function<void()> Button::*member) {
  Button* b = ref.get();
  if (!b) return;
  std::function<void()> fn = b->*member;  // the handler may replace itself
  if (fn) fn();
}

}  // namespace

// Real fingers hide the mouse: with one finger down and the left button held the count is 1, not
// 2.
int Input::touchCount() {
  const InputState& s = St();
  if (!s.touches.empty()) return static_cast<int>(s.touches.size());
  Touch t;
  return MouseTouch(t) ? 1 : 0;
}

// An index out of range gives a default Touch, so check touchCount first; the result itself does
// not tell that there was no touch.
Touch Input::GetTouch(int index) {
  const InputState& s = St();
  if (!s.touches.empty()) {
    if (index >= 0 && index < static_cast<int>(s.touches.size())) return s.touches[static_cast<size_t>(index)];
    return {};
  }
  Touch t;
  if (index == 0 && MouseTouch(t)) return t;
  return {};
}

bool Input::GetMouseButton(int button) { return button >= 0 && button < kMouseButtons && St().held[button]; }
bool Input::GetMouseButtonDown(int button) { return button >= 0 && button < kMouseButtons && St().downEdge[button]; }
bool Input::GetMouseButtonUp(int button) { return button >= 0 && button < kMouseButtons && St().upEdge[button]; }
Vector2 Input::mousePosition() { return St().mouse; }
// The key is used directly as an array index, so it must be one of KeyCode's own values. The same
// holds for the key and pad getters below and for Consume.
bool Input::GetKey(KeyCode key) { return St().keyHeld[static_cast<int>(key)]; }
bool Input::GetKeyDown(KeyCode key) { return St().keyDown[static_cast<int>(key)]; }
bool Input::GetPadButton(PadButton button) { return St().padHeld[static_cast<int>(button)]; }
bool Input::GetPadButtonDown(PadButton button) { return St().padDown[static_cast<int>(button)]; }

// Rescales what lies beyond the dead zone to the full range, so the value grows from 0 without a
// jump at the edge. With a dead zone of 0.2, say, -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, returned as
// -0.5.
float Input::GetPadAxis(PadAxis axis) {
  float v = St().padAxis[static_cast<int>(axis)];
  float beyond = std::fabs(v) - kPadDeadZone;
  if (beyond <= 0.f) return 0.f;
  return std::copysign(beyond / (1.f - kPadDeadZone), v);
}

// Takes the press from later readers in this frame. The key still counts as held, and
// AnyPressThisFrame still sees it.
void Input::Consume(KeyCode key) { St().keyDown[static_cast<int>(key)] = false; }
void Input::Consume(PadButton button) { St().padDown[static_cast<int>(button)] = false; }
InputDevice Input::lastDevice() { return St().device; }
bool Input::touchSupported() { return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetNumTouchDevices() > 0; }

// Has to run before the frame's events are fed: it clears the edges, so anything fed earlier would
// lose its press or release. Held buttons, keys and axes carry over.
void Input::BeginFrame() {
  InputState& s = St();
  // Held-over events are replayed below through TryApply, which does not set used; they counted in
  // the frame in which they were fed.
  s.used = false;
  for (int b = 0; b < kMouseButtons; ++b) s.downEdge[b] = s.upEdge[b] = false;
  s.mouseDelta = {};
  s.mouseMoved = false;
  // A lifted finger stays listed for the frame that reports its end and goes here. Erasing it also
  // lets the same finger id begin again.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& t : s.touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  for (int k = 0; k < kKeys; ++k) s.keyDown[k] = s.keyChanged[k] = false;
  for (int b = 0; b < kPadButtons; ++b) s.padDown[b] = s.padChanged[b] = false;
  // Held-over events, in order, until one conflicts again.
  std::vector<Pending> waiting;
  // Press, release, press fed in one frame come out over three: the first press at once, the
  // release in the next frame, the second press in the one after. Each replay stops at the first
  // conflict and keeps the rest in order.
  waiting.swap(s.deferred);
  size_t i = 0;
  while (i < waiting.size() && TryApply(waiting[i])) ++i;
  s.deferred.assign(waiting.begin() + static_cast<long>(i), waiting.end());
}

void Input::FeedMouseButton(int button, bool down, Vector2 screen) {
  St().used = true;
  // The recorder is told when the event is fed, even if Feed then holds it over. Its script knows
  // one pointer, so the other mouse buttons are left out.
  if (gRecorder && button == 0) gRecorder->Button(down, screen);
  Feed({EventKind::MouseButton, button, down, TouchPhase::Began, screen});
}

void Input::FeedMouseMove(Vector2 screen) {
  // A move event that repeats the current position does not count as the player using a device.
  if (screen.x != St().mouse.x || screen.y != St().mouse.y) St().used = true;
  if (gRecorder) gRecorder->Move(screen);
  Feed({EventKind::MouseMove, 0, false, TouchPhase::Moved, screen});
}

void Input::FeedTouch(int fingerId, TouchPhase phase, Vector2 screen) {
  St().used = true;
  if (gRecorder) gRecorder->Finger(fingerId, phase, screen);
  Feed({EventKind::Touch, fingerId, false, phase, screen});
}

void Input::FeedKey(KeyCode key, bool down) {
  St().used = true;
  if (gRecorder) gRecorder->Key(key, down);
  Feed({EventKind::Key, static_cast<int>(key), down, TouchPhase::Began, {}});
}

void Input::FeedPadButton(PadButton button, bool down) {
  St().used = true;
  // The pad button itself is fed first, then the Escape it stands for. The fromPad mark keeps
  // lastDevice at Pad instead of Keys.
  Feed({EventKind::PadButton, static_cast<int>(button), down, TouchPhase::Began, {}});
  // B is the back key everywhere: whatever reads Escape reads it.
  if (button == PadButton::B) Feed({EventKind::Key, static_cast<int>(KeyCode::Escape), down, TouchPhase::Began, {}, true});
}

void Input::FeedPadAxis(PadAxis axis, float value) {
  // Drift inside the dead zone is stored but does not count as use.
  if (std::fabs(value) > kPadDeadZone) St().used = true;
  Feed({EventKind::PadAxis, static_cast<int>(axis), false, TouchPhase::Began, {value, 0.f}});
}

// Turns a world point into left mouse events, which then follow the same path as real ones,
// recorder and hold-over included. Down moves the pointer there first, so the movement is seen as
// a move as well as a press.
void Input::FeedWorldPointer(PointerPhase phase, Vector2 world) {
  Vector2 screen = detail::WorldToScreenMain(world);
  switch (phase) {
    case PointerPhase::Down:
      FeedMouseMove(screen);
      FeedMouseButton(0, true, screen);
      break;
    case PointerPhase::Move: FeedMouseMove(screen); break;
    case PointerPhase::Up: FeedMouseButton(0, false, screen); break;
  }
}

// ---- Button ----------------------------------------------------------------------

Vector2 detail::PictureSize(const GameObject& g) {
  // The sprite wins when an object has both a sprite and an image.
  if (auto* sr = g.GetComponent<SpriteRenderer>()) return sr->DrawSize();
  if (auto* im = g.GetComponent<Image>()) return im->size;
  return {};
}

// One non-zero side is enough for size to replace the picture's: (100, 0) is returned as it
// stands, without a height from the picture.
Vector2 Button::Area() const {
  if (size.x != 0.f || size.y != 0.f) return size;
  return detail::PictureSize(gameObject());
}

bool Button::Contains(Vector2 world) const {
  Vector2 area = Area();
  // Without this a button with no size would still be hit by a point exactly at its centre.
  if (area.x == 0.f && area.y == 0.f) return false;
  const Transform& t = transform();
  // Testing in the button's own space makes rotation and scale count. An area of 4 by 2 takes
  // local (2, -1), as the edges belong to it, and refuses (2.1, 0). The absolute values let a
  // negative size work like a positive one.
  Vector3 local = t.InverseTransformPoint({world.x, world.y, t.position().z});
  return std::fabs(local.x) <= std::fabs(area.x) * 0.5f && std::fabs(local.y) <= std::fabs(area.y) * 0.5f;
}

int Button::Order() const {
  // 0 means "not set": the order then comes from the object's graphic, so a button is normally hit
  // in the order it is drawn.
  if (sortingOrder != 0) return sortingOrder;
  if (auto* g = gameObject().GetComponent<Graphic>()) return g->sortingOrder;
  return 0;
}

// ---- the buttons a press reaches -------------------------------------------------

namespace detail {

// Lists buttons by scene, then object, then component, an order TopmostButton uses to settle ties.
// The pointers are plain ones, so use the list at once and do not keep it over a frame. Without a
// runtime it is empty.
std::vector<Button*> PressableButtons() {
  std::vector<Button*> out;
  Runtime* rt = Runtime::Current();
  if (!rt) return out;
  for (Scene* scene : rt->loadedScenes()) {
    if (!scene) continue;
    for (auto& obj : scene->objects()) {
      if (obj->IsDestroyPending() || !obj->activeInHierarchy()) continue;
      for (auto& comp : obj->components())
        if (auto* b = dynamic_cast<Button*>(comp.get()); b && b->interactable && !b->IsDestroyPending())
          out.push_back(b);
    }
  }
  return out;
}

Button* TopmostButton(const std::vector<Button*>& pressable, Vector2 world) {
  Button* best = nullptr;
  int bestOrder = 0;
  float bestZ = 0.f;
  for (Button* b : pressable) {
    if (!b->Contains(world)) continue;
    int order = b->Order();
    float z = b->transform().position().z;
    // The higher order wins, then the smaller z, then the later in the list because of <=. With
    // equal orders and z of 5, 2 and 2, the third button is chosen. bestOrder and bestZ mean
    // nothing until best is set, so that test comes first.
    if (!best || order > bestOrder || (order == bestOrder && z <= bestZ)) {
      best = b;
      bestOrder = order;
      bestZ = z;
    }
  }
  return best;
}

}  // namespace detail

// ---- dispatch ---------------------------------------------------------------------

// Press: the topmost interactable button under the pointer gets onPointerDown.
// While held, leaving it calls onPointerExit (again after each re-entry).
// Release: the pressed button always gets onPointerUp (after onPointerExit if
// the release point is outside), then onClick only when released over it and
// still interactable. A pressed button that is destroyed or deactivated while
// held is forgotten without calls.
namespace {

void DispatchPointer() {
  InputState& s = St();
  bool down = s.downEdge[0], up = s.upEdge[0];
  // With no edge and no button held there is nothing to follow, so idle frames skip the conversion
  // and the search.
  if (!down && !up && !s.pressed) return;
  Vector2 world = detail::ScreenToWorldMain(s.mouse);
  if (down) {
    s.pressed = TopmostButtonAt(world);
    // Set before the handler runs. A press that hits nothing leaves pressed empty, and sliding
    // onto a button afterwards does not press it.
    s.inside = static_cast<bool>(s.pressed);
    Call(s.pressed, &Button::onPointerDown);
  }
  // Read again because onPointerDown may have destroyed or deactivated the button, or reset the
  // input.
  Button* b = s.pressed.get();
  if (!b) return;
  if (!Usable(*b)) {
    s.pressed.reset();
    return;
  }
  // Tested once, before the calls below, so a button that moves in its own onPointerUp still gets
  // the click it was released over.
  bool over = b->Contains(world);
  if (s.inside && !over) {
    s.inside = false;
    Call(s.pressed, &Button::onPointerExit);
  } else if (over) {
    s.inside = true;
  }
  if (up) {
    // pressed is cleared before the handlers run, so they find no press in progress; the local Ref
    // still notices if onPointerUp destroys the button, and the tests are made again before
    // onClick.
    Ref<Button> ref = s.pressed;
    s.pressed.reset();
    Call(ref, &Button::onPointerUp);
    Button* still = ref.get();
    if (over && still && still->interactable && Usable(*still)) Call(ref, &Button::onClick);
  }
}

}  // namespace

void Input::SetSyntheticSource(std::function<void()> feed) { St().synthetic = std::move(feed); }

bool Input::AnyInputThisFrame() { return St().person; }

// Counts new presses from any device, not things still held: a key has to have changed in this
// frame and be down now.
bool Input::AnyPressThisFrame() {
  const InputState& s = St();
  for (int b = 0; b < kMouseButtons; ++b)
    if (s.downEdge[b]) return true;
  for (const Touch& t : s.touches)
    if (t.phase == TouchPhase::Began) return true;
  // keyChanged survives Consume: a press the ring took still counts.
  for (int k = 0; k < kKeys; ++k)
    if (s.keyChanged[k] && s.keyHeld[k]) return true;
  for (int b = 0; b < kPadButtons; ++b)
    if (s.padChanged[b] && s.padHeld[b]) return true;
  return false;
}

void Input::DispatchButtons() {
  InputState& s = St();
  // Taken before the synthetic source runs, since its events set used as well. AnyInputThisFrame
  // therefore answers for what was fed before this call, and until this call it gives the previous
  // frame's answer.
  s.person = s.used;
  if (s.synthetic) {
    // Copied first: the source may replace itself.
    std::function<void()> feed = s.synthetic;
    feed();
  }
  // Comes after the synthetic feed, so a press made by the source reaches its button in the same
  // frame.
  DispatchPointer();
  Popups::Dispatch();
  Focus::Dispatch();
}

bool Input::IsPointerOverButton() {
  // On the frame a finger lifts it is still listed, so its last position is used and not the
  // mouse's.
  Vector2 screen = touchCount() > 0 ? GetTouch(0).position : mousePosition();
  return TopmostButtonAt(detail::ScreenToWorldMain(screen)) != nullptr;
}

bool Input::IsButtonAt(Vector2 world) { return TopmostButtonAt(world) != nullptr; }

// Drops held buttons, touches and waiting events without any release edge, and forgets the pressed
// button without calling it.
void Input::Reset() {
  if (gRecorder) gRecorder->Dropped();
  // The devices' state goes; a synthetic source stays with its owner.
  std::function<void()> synthetic = std::move(St().synthetic);
  St() = InputState{};
  St().synthetic = std::move(synthetic);
  Focus::Reset();
}

// ---- InputRecorder ---------------------------------------------------------------

void SetInputRecorder(InputRecorder* recorder) { gRecorder = recorder; }

// Closes the file without writing the lines still pending or the quit line; call Close for a
// complete recording.
InputRecorder::~InputRecorder() {
  if (gRecorder == this) gRecorder = nullptr;
  if (file_) std::fclose(file_);
}

bool InputRecorder::Open(const std::string& path, const std::vector<std::string>& comments) {
  std::string why;
  const int fd = OpenStreamOutput(path, &why);
  file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!file_) {
    // fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
    // close.
    if (fd >= 0) close(fd);
    Debug::LogError("Cannot record the input to " + path + ": " + (fd >= 0 ? "cannot create it" : why));
    return false;
  }
  path_ = path;
  for (const std::string& c : comments) std::fprintf(file_, "# %s\n", c.c_str());
  // A failed write does not make Open fail. It is remembered in failed_ and reported by Close.
  failed_ = std::fflush(file_) != 0;
  return true;
}

bool InputRecorder::isOpen() const { return file_ != nullptr; }

void InputRecorder::Line(const char* phase, Vector2 screen) {
  // Written in world units, the ones FeedWorldPointer takes when a script is replayed.
  const Vector2 world = detail::ScreenToWorldMain(screen);
  char text[96];
  // Nine digits give a float back exactly.
  std::snprintf(text, sizeof text, "%s %.9g %.9g", phase, static_cast<double>(world.x), static_cast<double>(world.y));
  // Moves in a row between two stamps shrink to the last: down, move, move, up is written as down,
  // move, up. pendingMove_ is true only while the last pending line is a move.
  if (pendingMove_ && std::string_view(phase) == "move") {
    pending_.back() = text;
    return;
  }
  pending_.emplace_back(text);
  pendingMove_ = std::string_view(phase) == "move";
}

void InputRecorder::Button(bool down, Vector2 screen) {
  // source_ names the device that owns the recorded press. While a finger owns it, mouse presses
  // and releases are not written.
  if (down && source_ == Source::None) {
    source_ = Source::Mouse;
    Line("down", screen);
  } else if (!down && source_ == Source::Mouse) {
    source_ = Source::None;
    Line("up", screen);
  }
}

void InputRecorder::Move(Vector2 screen) {
  // Moves with no button held are not written.
  if (source_ == Source::Mouse) Line("move", screen);
}

void InputRecorder::Finger(int fingerId, TouchPhase phase, Vector2 screen) {
  // SDL also turns a touch into mouse events: the first of the two to press
  // is the pointer, the other is not written.
  const bool ending = phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
  if (phase == TouchPhase::Began && source_ == Source::None) {
    source_ = Source::Finger;
    finger_ = fingerId;
    Line("down", screen);
  } else if (source_ == Source::Finger && fingerId == finger_) {
    // Other fingers are ignored while this one is down. A cancelled touch is written as "up", and
    // a stationary one as a "move" to the same place.
    if (ending) source_ = Source::None;
    Line(ending ? "up" : "move", screen);
  }
}

void InputRecorder::Key(KeyCode key, bool down) {
  // SDL's names, in KeyCode's order.
  static const char* const kNames[] = {"Escape", "Space", "Return", "F12", "F11", "Left", "Right",
                                       "Up",     "Down",  "A",      "D",   "P",   "Tab", "Left Shift",
                                       "Left Ctrl", "Z", "Y", "C", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                       "Home"};
  // Checks the number of names, not their order: a key inserted in the middle of KeyCode needs its
  // name at the same place here.
  static_assert(std::size(kNames) == kKeys, "a name for every key");
  const char* name = kNames[static_cast<int>(key)];
  pending_.push_back(std::string("key ") + (down ? "down " : "up ") + name);
  // Ends the run of moves, so the next move adds a line and does not overwrite this one.
  pendingMove_ = false;
}

void InputRecorder::WindowClose() {
  pending_.emplace_back("close");
  pendingMove_ = false;
}

void RecordWindowClose() {
  if (gRecorder) gRecorder->WindowClose();
}

// Called by Input::Reset, after which the old press is gone. If source_ kept its owner, the next
// press would not be recorded. Lines already pending stay.
void InputRecorder::Dropped() { source_ = Source::None; }

// Gives all lines gathered since the last stamp the same time, in the order they came. 17 digits
// give a double back exactly. Flushing at each stamp hands the lines to the system even if the
// program later ends without Close.
void InputRecorder::Stamp(double scriptClock) {
  if (pending_.empty()) return;
  if (file_) {
    for (const std::string& line : pending_)
      if (std::fprintf(file_, "%.17g %s\n", scriptClock, line.c_str()) < 0) failed_ = true;
    if (std::fflush(file_) != 0) failed_ = true;
  }
  pending_.clear();
  pendingMove_ = false;
}

// Stamps what is left and ends the script with a quit at the same time. The result is false if
// nothing was open or if any write since Open failed, fclose included, as buffered data may fail
// only there.
bool InputRecorder::Close(double scriptClock) {
  if (!file_) return false;
  Stamp(scriptClock);
  if (std::fprintf(file_, "%.17g quit\n", scriptClock) < 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (gRecorder == this) gRecorder = nullptr;
  if (failed_) Debug::LogError("Cannot record the input to " + path_ + ": a write failed");
  return !failed_;
}

// ---- InputScript ---------------------------------------------------------------

std::optional<std::string> InputScript::Read(const std::string& path) {
  // Named by the player, so a pipe (`--input <(cat script)`) or a device is
  // read too: once, whole, within the cap, before the game starts.
  FileRead file = ReadFileBounded(path, {.maxBytes = kMaxBytes, .streams = true});
  if (!file.bytes) {
    const std::string why = file.fault == ReadFault::Missing || file.fault == ReadFault::CannotOpen
                                ? "cannot open it (" + file.why + ")"
                                : file.why;
    Debug::LogError("Cannot read input script " + path + ": " + why);
  }
  return std::move(file.bytes);
}

bool InputScript::Load(const std::string& path) {
  std::optional<std::string> text = Read(path);
  if (!text) {
    // A failed load also drops the script loaded before, so Feed has nothing left to play.
    events_.clear();
    next_ = 0;
    return false;
  }
  return Parse(*text, path);
}

std::optional<uint32_t> InputScript::HeaderNumber(std::string_view text, const std::string& path,
                                                  const std::string& name, bool* bad) {
  std::string why;
  std::optional<uint32_t> number = ScriptHeaderNumber(text, name, &why);
  if (!why.empty()) Debug::LogError(path + ": " + why);
  // An error is told by the reason text, not by a missing number, so the caller can tell "no
  // number" from "a bad one".
  if (bad) *bad = !why.empty();
  return number;
}

bool InputScript::Parse(const std::string& text, const std::string& name) {
  // Parsed into a local list first, so events_ holds either a whole script or, after an error,
  // nothing.
  std::vector<Event> parsed;
  if (auto bad = ParseScriptText(text, parsed)) {
    Debug::LogError(name + ":" + std::to_string(bad->line) + ": " + bad->reason);
    events_.clear();
    next_ = 0;
    return false;
  }
  events_ = std::move(parsed);
  next_ = 0;
  return true;
}

// Plays the events that are due. True means something was put in SDL's queue, which still has to
// be pumped to reach Input; waiting_ means the queue was full, and the same event is tried again
// on the next call.
bool InputScript::Feed(double secondsSinceStart) {
  bool pushed = false;
  waiting_ = false;
  // Whether SDL took the event; when it did not, a queue holding events has
  // room again once pumped, an empty one never will.
  auto queue = [&](SDL_Event& ev) {
    if (SDL_PushEvent(&ev) == 1) {
      pushed = true;
      return true;
    }
    // With no buffer given, SDL_PeepEvents just counts the queued events and removes none.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
      waiting_ = true;
      return false;
    }
    // Logged for the first drop only, though dropped_ counts on. Returning true lets the script go
    // past the event and not stick on it for good.
    if (dropped_++ == 0)
      Debug::LogError(std::string("Input script: cannot queue events (") + SDL_GetError() +
                      "); the key and pad events that cannot be queued are dropped");
    return true;
  };
  // The small slack lets an event due at exactly this time through despite rounding in the clock.
  // Events go strictly in list order: one that is not yet due holds back those behind it.
  while (!waiting_ && next_ < events_.size() && events_[next_].time <= secondsSinceStart + 1e-9) {
    const Event& e = events_[next_];
    if (e.quit) {
      // Stepped over before quitting; whatever follows the quit is not fed in this call.
      ++next_;
      Application::Quit();
      break;
    }
    if (e.close) {
      // Through SDL's queue, as the window manager's close arrives.
      SDL_Event ev{};
      ev.type = SDL_QUIT;
      if (SDL_PushEvent(&ev) == 1) {
        pushed = true;
      } else if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        // next_ is not advanced, so the close is tried again on the next call.
        waiting_ = true;
        break;
      } else {
        // The queue is empty and still refuses the event, so waiting would not help; the close is
        // asked for directly.
        Application::RequestClose();
      }
      ++next_;
      continue;
    }
    SDL_Event ev{};
    const bool down = e.phase == PointerPhase::Down;
    if (e.scancode >= 0) {
      ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      ev.key.keysym.scancode = static_cast<SDL_Scancode>(e.scancode);
      // This is the scancode with SDL's mask bit, not the character of the keyboard layout, so for
      // a letter key it differs from SDLK_a and the like. Whoever handles these events has to go
      // by the scancode.
      ev.key.keysym.sym = SDL_SCANCODE_TO_KEYCODE(ev.key.keysym.scancode);
    } else if (e.padButton >= 0) {
      ev.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
      ev.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
      ev.cbutton.button = static_cast<Uint8>(e.padButton);
      ev.cbutton.which = kScriptPad;
    } else if (e.padAxis >= 0) {
      ev.type = SDL_CONTROLLERAXISMOTION;
      ev.caxis.axis = static_cast<Uint8>(e.padAxis);
      // Sint16 reaches one further below zero than above, hence two factors: -1 gives -32768, 1
      // gives 32767, and 0.5 gives 16383.5, rounded to 16384.
      ev.caxis.value = static_cast<Sint16>(std::lround(e.axisValue * (e.axisValue < 0 ? 32768.f : 32767.f)));
      ev.caxis.which = kScriptPad;
    } else {
      // Pointer events go straight to Input, past SDL's queue, so they need no pump and do not
      // count as pushed.
      ++next_;
      Input::FeedWorldPointer(e.phase, e.world);
      continue;
    }
    ev.common.timestamp = SDL_GetTicks();
    // Moves on when the event was queued or dropped, but not when it has to wait.
    if (queue(ev)) ++next_;
  }
  return pushed;
}

}  // namespace engine
