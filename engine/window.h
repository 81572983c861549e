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
  // Called by the app's event pump on resize, high-DPI changes and exposure:
  // the next frame is drawn and shown whole.
  static void OnResize();
  // The font file in use (diagnostics).
  static std::string fontPath();
};

}  // namespace engine
