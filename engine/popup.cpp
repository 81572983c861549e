/*
 * Keeps one process-wide list of handles to popups, oldest first, and answers from it which popup
 * is on top, whether time is held and which buttons can be pressed. Popups enter it in OnEnable
 * and leave it in OnDisable. Top and Holding test entries with Live, since a handle may have gone
 * stale.
 */
#include "engine/popup.h"

#include <algorithm>
#include <utility>

#include "engine/detail/buttons.h"
#include "engine/handle.h"
#include "engine/input.h"
#include "engine/time.h"

namespace engine {

namespace {

// In the order they opened. Entries of popups that were destroyed without
// closing (a scene went) are stale handles and are dropped as they are met.
std::vector<Ref<Popup>>& Stack() {
  static std::vector<Ref<Popup>> stack;
  return stack;
}

bool Live(const Popup* p) { return p && p->isOpen(); }

}  // namespace

// ---- Popup ------------------------------------------------------------------------

bool Popup::isOpen() const { return isActiveAndEnabled(); }

void Popup::Close() {
  closeIn_ = -1.f;
  close_ = nullptr;
  gameObject().SetActive(false);
}

// A negative closeIn_ means no countdown, so clamping to 0 makes holding() false even for negative
// seconds; the next Update then closes.
void Popup::CloseAfter(float seconds, std::function<void()> close) {
  closeIn_ = std::max(seconds, 0.f);
  close_ = std::move(close);
}

void Popup::OnEnable() {
  closeIn_ = -1.f;
  close_ = nullptr;
  // Registered before onOpen runs, so the handler already finds this popup on the stack.
  Popups::Opened(*this);
  if (onOpen) {
    std::function<void()> open = onOpen;  // the handler may replace itself
    open();
  }
}

void Popup::OnDisable() { Popups::Closed(*this); }

void Popup::Update() {
  if (closeIn_ < 0.f) return;
  closeIn_ -= Time::unscaledDeltaTime;
  if (closeIn_ > 0.f) return;
  // Both fields are cleared before the call, so the callback can start a new CloseAfter without it
  // being wiped afterwards.
  closeIn_ = -1.f;
  if (std::function<void()> close = std::exchange(close_, nullptr)) close();
  else Close();
}

// ---- Popups -----------------------------------------------------------------------

void Popups::Opened(Popup& p) {
  auto& s = Stack();
  // Erasing p before the push keeps it in the list once and moves it to the top.
  std::erase_if(s, [&p](const Ref<Popup>& r) { return !r.get() || r.get() == &p; });
  s.emplace_back(&p);
}

void Popups::Closed(Popup& p) {
  std::erase_if(Stack(), [&p](const Ref<Popup>& r) { return !r.get() || r.get() == &p; });
}

Popup* Popups::Top() {
  auto& s = Stack();
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if (Live(it->get())) return it->get();
  return nullptr;
}

bool Popups::Holding() {
  for (const Ref<Popup>& r : Stack())
    if (Live(r.get()) && r->holding()) return true;
  return false;
}

std::string Popups::TopName() {
  Popup* top = Top();
  return top ? top->name : "none";
}

std::vector<Button*> Popups::InTop(std::vector<Button*> buttons) {
  if (const Popup* top = Top()) {
    const Transform& root = top->transform();
    std::erase_if(buttons, [&root](const Button* b) { return !b->transform().IsChildOf(root); });
  }
  return buttons;
}

std::vector<Button*> Popups::ReachableButtons() {
  const std::vector<Button*> live = InTop(detail::PressableButtons());
  std::vector<Button*> out;
  for (Button* b : live) {
    const Vector2 centre = b->transform().position().xy();
    // Only a strictly higher Order covers: of two overlapping buttons with orders 3 and 5, the
    // first is dropped if its centre lies in the second; with equal orders both stay.
    const bool covered = std::any_of(live.begin(), live.end(), [&](const Button* o) {
      return o != b && o->Order() > b->Order() && o->Contains(centre);
    });
    if (!covered) out.push_back(b);
  }
  return out;
}

Button* Popups::Reachable(const std::string& operation) {
  if (operation.empty()) return nullptr;
  for (Button* b : ReachableButtons())
    if (b->operation == operation) return b;
  return nullptr;
}

void Popups::Dispatch() {
  if (!Input::GetKeyDown(KeyCode::Escape)) return;
  Popup* top = Top();
  if (!top) return;  // the scene's own back
  // Taken before the handler runs, and even when onBack is empty.
  Input::Consume(KeyCode::Escape);
  Input::Consume(PadButton::B);
  if (top->onBack) {
    std::function<void()> back = top->onBack;  // the handler may close it
    back();
  }
}

void Popups::Reset() { Stack().clear(); }

}  // namespace engine
