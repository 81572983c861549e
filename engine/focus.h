// The focus ring: the keys and pads reach the buttons a press could reach.
//
// The ring holds the focusable buttons that are shown (their picture drawn
// and not faded out), on screen (their centre in the main camera's view),
// interactable, have a click and are the topmost button at their own centre,
// in the order they were made. While a popup is open (popup.h) the ring holds
// the top popup's buttons and nothing else; a screen of buttons (a title)
// gets the ring as it is. One of them has the focus: at first the front-most
// (the highest order, the first made among equals), until a key moves it;
// when a popup over it closes, the focus goes back to the button it had
// before.
//
//   Tab / Shift+Tab        the next / previous button, round the ring
//   arrows, the pad's D-pad  the nearest button that way
//   Return, Space, pad A   presses the focused button (its onClick)
//
// While the ring holds a button those keys and pad buttons are the ring's:
// their presses are taken (Input::Consume) before any behaviour reads them,
// so the press that works a button, or closes a popup, is never also read as
// a shot. With no button in the ring they go to the game untouched.
//
// The ring is drawn around the focused button once the keys or a pad were
// used last (Input::lastDevice), and not after a press of the pointer.
// Dispatch runs once a frame, from Input::DispatchButtons.
#pragma once

#include <vector>

#include "engine/input.h"
#include "engine/math.h"

namespace engine {

class Focus {
 public:
  static void Dispatch();
  // The buttons of the ring, in order; the focused one (where the next key
  // finds it), or null.
  static std::vector<Button*> Ring();
  static Button* current();
  // The ring is drawn around current() (as a frame object of its scene).
  static bool shown();
  static void Reset();
  // The frame's colour and width in world units.
  static Color color;
  static float width;
};

}  // namespace engine
