// Whether the event pump needs to ask the display this frame, and whether a
// window manager runs on it.
#pragma once

struct SDL_Window;

namespace engine::detail {

// True when the display's connection has events waiting (or may have: any
// display other than X, no window, or a tenth of a second since the last
// time it said true). False only when asking would certainly bring nothing.
bool DisplayMayHaveEvents(SDL_Window* window);
// The window is going (and with the video, perhaps its connection): the next
// window is looked up afresh, even at the same address.
void ForgetDisplay();
// False only when the window is on an X display that certainly has no
// window manager (nothing on the root says it is one): there, nobody
// carries out SDL's request to go full screen.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace engine::detail
