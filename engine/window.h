// The window (or an off-screen surface when headless) and the drawing of a frame.
#pragma once

#include <string>

#include "engine/math.h"

namespace engine {

class Renderer {
 public:
  struct Options {
    bool headless = false;
    int width = 540;    // window size in screen points (portrait)
    int height = 960;
    // Where the window's top left corner goes, in desktop points; kCentred
    // puts it in the middle of the first display. A place on no display is
    // centred too.
    static constexpr int kCentred = -100000;
    int x = kCentred;
    int y = kCentred;
    // The size is the one a last run left (not asked for): when no display
    // can show it whole, the default size opens instead, with a warning.
    bool sizeRemembered = false;
    bool fullScreen = false;  // desktop full screen, the picture letterboxed
    std::string title = "Reef Pop";
    // Software drawing keeps the window's picture and redraws only what
    // changed; off, every frame is drawn whole (the reference the other is
    // checked against).
    bool incremental = true;
  };
  // Opens the window and finds the font; logs and returns false on failure.
  static bool Init(const Options& options);
  static void Shutdown();
  static bool initialized();
  // Draws the loaded scenes with the main camera and shows the frame.
  static void DrawFrame();
  // Saves the last drawn frame (drawing one first when none was) as PNG.
  static bool SaveScreenshot(const std::string& path);
  // The 9:16 viewport inside the window, in pixels (letterboxed).
  static Vector2 viewportSize();
  static Vector2 screenSize();
  // Called by the app's event pump on resize, high-DPI changes, exposure
  // and the focus coming back: the next frame is drawn and shown whole,
  // whatever changed in it (what the display showed may be gone).
  static void OnResize();
  // Desktop full screen (the picture letterboxed as in a window) or back to
  // the window; false when it cannot (headless, or the display refuses).
  static bool SetFullScreen(bool on);
  static bool fullScreen();
  // The window's place as it would be remembered: its size in points and
  // its position, as a window (in full screen, the window it goes back to).
  // False headless.
  struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static bool WindowPlacement(Placement& out);
  // The font file in use (diagnostics).
  static std::string fontPath();
};

}  // namespace engine
