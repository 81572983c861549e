#include "engine/focus.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/camera.h"
#include "engine/detail/buttons.h"
#include "engine/handle.h"
#include "engine/popup.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace engine {

Color Focus::color = Color::Hex(0xffe066);
float Focus::width = 0.09f;

namespace {

constexpr size_t kHistory = 8;

struct FocusState {
  Ref<Button> focused;
  // Buttons focused before, the latest last: when a popup over them closes,
  // the focus goes back to the one that opened it.
  std::vector<Ref<Button>> history;
  bool chosen = false;    // a key has moved the focus since the ring formed
  Ref<GameObject> frame;  // drawn around the focused button, in its scene
};

FocusState& St() {
  static FocusState s;
  return s;
}

Vector2 Centre(const Button& b) { return b.transform().position().xy(); }

// The nearest button of `ring` from `from` in the direction `dir`: within
// 60 degrees either side of it, a step across counting twice a step along;
// with none there, the nearest anywhere on that side.
Button* Nearest(const std::vector<Button*>& ring, Button* from, Vector2 dir) {
  Vector2 origin = Centre(*from);
  for (float cone : {1.74f, 1e9f}) {
    Button* best = nullptr;
    float bestScore = 0.f;
    for (Button* b : ring) {
      if (b == from) continue;
      Vector2 d = Centre(*b) - origin;
      float along = Vector2::Dot(d, dir);
      float across = std::fabs(d.x * dir.y - d.y * dir.x);
      if (along <= 1e-3f || across > along * cone) continue;
      float score = along + 2.f * across;
      if (!best || score < bestScore) {
        best = b;
        bestScore = score;
      }
    }
    if (best) return best;
  }
  return nullptr;
}

// The focused button's hit area (or the picture it names, Button::frameOn),
// a little larger, in world corners; kept inside the camera's view.
std::vector<Vector3> FramePoints(const Button& b) {
  const GameObject* on = b.frameOn.get();
  Vector2 half = (on ? detail::PictureSize(*on) : b.Area()) * 0.5f;
  const Transform& t = on ? on->transform() : b.transform();
  Vector3 scale = t.lossyScale();
  const float pad = 0.08f;
  half = {std::fabs(half.x) + pad / std::max(std::fabs(scale.x), 1e-3f),
          std::fabs(half.y) + pad / std::max(std::fabs(scale.y), 1e-3f)};
  const Vector2 corners[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  std::vector<Vector3> out;
  Camera* cam = Camera::main();
  for (Vector2 c : corners) {
    Vector3 w = t.TransformPoint({c.x, c.y, 0.f});
    if (cam) {
      Vector2 eye = cam->transform().position().xy();
      float hh = cam->orthographicSize - Focus::width, hw = cam->orthographicSize * cam->aspect() - Focus::width;
      w.x = std::clamp(w.x, eye.x - hw, eye.x + hw);
      w.y = std::clamp(w.y, eye.y - hh, eye.y + hh);
    }
    out.push_back({w.x, w.y, 0.f});
  }
  out.push_back(out.front());
  return out;
}

void ShowFrame(Button* b) {
  FocusState& s = St();
  if (!b) {
    if (GameObject* f = s.frame.get(); f && f->activeSelf()) f->SetActive(false);
    return;
  }
  GameObject* f = s.frame.get();
  if (f && &f->scene() != &b->gameObject().scene()) {
    Destroy(f);
    f = nullptr;
  }
  if (!f) {
    f = &b->gameObject().scene().CreateObject("FocusRing");
    f->AddComponent<LineRenderer>();
    s.frame = Ref<GameObject>(f);
  }
  auto* line = f->GetComponent<LineRenderer>();
  std::vector<Vector3> points = FramePoints(*b);
  // Set only when it changes: a frame left as it was is not redrawn.
  if (line->points != points) line->points = std::move(points);
  line->width = Focus::width;
  line->color = Focus::color;
  line->sortingOrder = b->Order() + 3;  // over the button, its label and icon
  if (!f->activeSelf()) f->SetActive(true);
}

Button* FrontMost(const std::vector<Button*>& ring) {
  Button* front = ring.front();
  for (Button* b : ring)
    if (b->Order() > front->Order()) front = b;
  return front;
}

// On screen: its centre inside the main camera's view. Buttons waiting off
// screen to slide in (the title's menu during the intro) are not reached.
bool OnScreen(const Button& b) {
  Camera* cam = Camera::main();
  if (!cam) return true;
  const Vector2 c = Centre(b), eye = cam->transform().position().xy();
  const float hh = cam->orthographicSize, hw = cam->orthographicSize * cam->aspect();
  return std::fabs(c.x - eye.x) <= hw && std::fabs(c.y - eye.y) <= hh;
}

// Shown: its own picture, if it has one, is drawn and not faded out.
bool Shown(const Button& b) {
  for (const Graphic* g : b.gameObject().graphics())
    if (!g->visible || g->alpha() < 0.05f) return false;
  return true;
}

}  // namespace

std::vector<Button*> Focus::Ring() {
  // One walk over the objects for every button a press could reach; then
  // each focusable one is checked against those alone. With a popup open
  // the ring is its buttons alone.
  const std::vector<Button*> pressable = detail::PressableButtons();
  std::vector<Button*> ring;
  for (Button* b : Popups::InTop(pressable)) {
    if (!b->focusable || !b->onClick) continue;
    Vector2 area = b->Area();
    if (area.x == 0.f && area.y == 0.f) continue;
    if (!OnScreen(*b) || !Shown(*b)) continue;
    if (detail::TopmostButton(pressable, Centre(*b)) == b) ring.push_back(b);
  }
  return ring;
}

Button* Focus::current() {
  std::vector<Button*> ring = Ring();
  if (ring.empty()) return nullptr;
  Button* b = St().focused.get();
  if (b && std::find(ring.begin(), ring.end(), b) != ring.end()) return b;
  return FrontMost(ring);  // where the next key finds it
}

bool Focus::shown() {
  GameObject* f = St().frame.get();
  return f && f->activeSelf() && !f->IsDestroyPending();
}

void Focus::Dispatch() {
  FocusState& s = St();
  // A pointer player pays nothing: with the pointer used last no key of
  // the ring went down (a key makes the keys the last device) and there is
  // no frame to move.
  if (Input::lastDevice() == InputDevice::Pointer && !shown()) return;
  std::vector<Button*> ring = Ring();
  if (ring.empty()) {
    s.focused.reset();
    s.history.clear();
    s.chosen = false;
    ShowFrame(nullptr);
    return;
  }
  auto inRing = [&ring](Button* b) { return b && std::find(ring.begin(), ring.end(), b) != ring.end(); };
  Button* focused = s.focused.get();
  if (!inRing(focused)) {
    // Out of the ring, or gone: a close button pressed takes its panel, and
    // itself, away; the history still knows who opened the panel.
    if (focused) s.history.emplace_back(focused);
    focused = nullptr;
    for (auto it = s.history.rbegin(); it != s.history.rend() && !focused; ++it)
      if (inRing(it->get())) focused = it->get();
    s.chosen = focused != nullptr;  // given back: as the player left it
  }
  if (!focused || !s.chosen) {
    // Until a key moves it, the front-most button (a popup's over the
    // screen's, the title's play button over its menu once it shows), the
    // first made among equals.
    focused = FrontMost(ring);
  }
  std::erase_if(s.history, [&](const Ref<Button>& r) { return !r.get() || r.get() == focused; });
  if (s.history.size() > kHistory) s.history.erase(s.history.begin());

  auto took = [](KeyCode k) {
    bool down = Input::GetKeyDown(k);
    Input::Consume(k);
    return down;
  };
  auto tookPad = [](PadButton p) {
    bool down = Input::GetPadButtonDown(p);
    Input::Consume(p);
    return down;
  };
  // Every key of the ring is taken, pressed or not, in this one pass: a
  // braced list evaluates all of its elements, in order (|| would stop early).
  auto any = [](std::initializer_list<bool> presses) {
    return std::find(presses.begin(), presses.end(), true) != presses.end();
  };
  const bool tab = took(KeyCode::Tab);
  const bool left = any({took(KeyCode::Left), tookPad(PadButton::DpadLeft)});
  const bool right = any({took(KeyCode::Right), tookPad(PadButton::DpadRight)});
  const bool up = any({took(KeyCode::Up), tookPad(PadButton::DpadUp)});
  const bool down = any({took(KeyCode::Down), tookPad(PadButton::DpadDown)});
  const bool press = any({took(KeyCode::Return), took(KeyCode::Space), tookPad(PadButton::A)});

  if (tab) {
    auto at = std::find(ring.begin(), ring.end(), focused) - ring.begin();
    auto n = static_cast<long>(ring.size());
    at = Input::GetKey(KeyCode::Shift) ? (at + n - 1) % n : (at + 1) % n;
    focused = ring[static_cast<size_t>(at)];
  }
  const std::pair<bool, Vector2> moves[] = {
      {left, {-1.f, 0.f}}, {right, {1.f, 0.f}}, {up, {0.f, 1.f}}, {down, {0.f, -1.f}}};
  for (auto [pressed, dir] : moves)
    if (pressed)
      if (Button* next = Nearest(ring, focused, dir)) focused = next;
  if (tab || left || right || up || down) s.chosen = true;
  s.focused = Ref<Button>(focused);

  if (press) {
    std::function<void()> click = focused->onClick;  // the handler may replace itself
    click();
  }
  // The press may have closed the popup or left the scene: draw the ring
  // where it is next frame.
  Button* now = current();
  ShowFrame(now && Input::lastDevice() != InputDevice::Pointer ? now : nullptr);
}

void Focus::Reset() {
  FocusState& s = St();
  s.focused.reset();
  s.history.clear();
  s.chosen = false;
  s.frame.reset();
}

}  // namespace engine
