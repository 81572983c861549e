// What the app's event pump needs from the renderer beyond its public face:
// converting SDL event coordinates into screen pixels and a few window facts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math.h"

struct SDL_Window;

namespace engine::detail {

// SDL mouse events are in window points; on high-DPI screens the renderer has
// more pixels than that. Screen pixels have their origin at the bottom left.
Vector2 WindowPointToScreen(int x, int y);
// SDL finger events are normalised to the window.
Vector2 FingerToScreen(float nx, float ny);
// Through the main camera, or the default view when there is none.
Vector2 WorldToScreenMain(Vector2 world);
Vector2 ScreenToWorldMain(Vector2 screen);
SDL_Window* RendererWindow();
// True when the renderer says presenting waits for the display.
bool RendererHasVsync();
// The whole frame as it stands (ARGB8888 rows), without drawing one.
bool ReadFrame(std::vector<uint32_t>& pixels, int& w, int& h);

}  // namespace engine::detail
