// Whether the event pump needs to ask the display this frame.
#pragma once

struct SDL_Window;

namespace engine::detail {

// True when the display's connection has events waiting (or may have: any
// display other than X, no window, or a tenth of a second since the last
// time it said true). False only when asking would certainly bring nothing.
bool DisplayMayHaveEvents(SDL_Window* window);

}  // namespace engine::detail
