// The screens on top: popups, panels, dialogs and cards, on one stack.
//
// A Popup is open while its object is active in the hierarchy (and not being
// destroyed); the one opened last is the top. The stack alone decides:
//   - the back key (Escape, Android back, a pad's B): the top popup's onBack
//     runs once per press and the press is taken (Input::Consume), so no
//     behaviour under it reads it too; with no popup open it goes to the
//     scene's behaviours untouched;
//   - the focus ring and the buttons a player can reach: those of the top
//     popup (ReachableButtons), or the scene's with none open;
//   - what the state dump reports as the popup on screen (the top's name);
//   - the button the autoplay player presses to move on (the top's advance);
//   - whether game time runs: it stands still while any open popup holds it
//     (Runtime::Tick reads Holding()), whatever closes in between.
// The stack is walked once a frame for the back key (Dispatch, from
// Input::DispatchButtons); opening and closing cost a push and an erase.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"

namespace engine {

class Button;

class Popup : public Behaviour {
 public:
  // What the state dump calls it ("pause", "setting", "clear"...).
  std::string name;
  // Game time stands still while it is open (a pause, a question, a
  // full-screen advertisement).
  bool holdsTime = false;
  // The back key while it is the top; empty: the press is taken and nothing
  // happens (a result popup waits for its own button).
  std::function<void()> onBack;
  // The operation of the button that moves on past it (Button::operation):
  // what the autoplay player presses. Empty: nothing to press.
  std::string advance;
  // Runs each time it opens (its sound), before anything reads it.
  std::function<void()> onOpen;

  // Closes it now (deactivates its object).
  void Close();
  // Stops holding time at once and, after `seconds` of real time, closes
  // (or runs `close`, which closes it): a resume button, whose level moves
  // on while the popup still shows its press.
  void CloseAfter(float seconds, std::function<void()> close = {});
  bool isOpen() const;
  // Holds game time now: holdsTime, until a CloseAfter lets it go.
  bool holding() const { return holdsTime && closeIn_ < 0.f; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  float closeIn_ = -1.f;
  std::function<void()> close_;
};

class Popups {
 public:
  static Popup* Top();
  // Whether an open popup holds game time.
  static bool Holding();
  // The top's name, or "none".
  static std::string TopName();
  // Those of `buttons` inside the top popup; all of them with none open.
  static std::vector<Button*> InTop(std::vector<Button*> buttons);
  // Every shown, interactable button a press at its centre reaches: inside
  // the top popup when one is open (no higher-ordered button covers its
  // centre), in the order of the scenes' objects.
  static std::vector<Button*> ReachableButtons();
  // The reachable button whose operation is `operation`, or null.
  static Button* Reachable(const std::string& operation);
  // The back key, once a frame (Input::DispatchButtons).
  static void Dispatch();
  static void Reset();

 private:
  friend class Popup;
  static void Opened(Popup& p);
  static void Closed(Popup& p);
};

}  // namespace engine
