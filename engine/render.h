// Drawing: sprites from SVG (rasterised at the on-screen pixel size, so they
// stay sharp on any window and on high-DPI screens), text labels (SDL_ttf with
// a Nanum font found through fontconfig, so Korean shows), images with a fill
// amount, textured lines, an orthographic camera and buttons.
//
// Everything is drawn in world space by one camera; user-interface pieces are
// ordinary objects with a higher sortingOrder. Draw order: sortingOrder, then
// world z (larger z first, i.e. further away), then creation order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphic.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

// A picture loaded from Resources ("Sprites/bubble_red" → .svg or .png).
// Its world size comes from the file at 100 pixels per world unit.
class Sprite {
 public:
  std::string path;
  float width = 1.f;   // world units
  float height = 1.f;
  struct Impl;
  std::shared_ptr<Impl> impl;  // source bytes and rasterised textures (render.cpp)
};

class SpriteRenderer : public Graphic {
 public:
  const Sprite* sprite = nullptr;
  bool flipX = false;
  bool flipY = false;
  // Size in world units before the object's scale; zero means the sprite's own size.
  Vector2 size{};
  // Texture offset and repeat (a repeating background scrolls by moving the offset).
  Vector2 textureOffset{};
  Vector2 textureScale{1.f, 1.f};
  Vector2 DrawSize() const;  // size or the sprite's own size
};

enum class TextAlign { Left, Center, Right };

class TextLabel : public Graphic {
 public:
  std::string text;
  float fontSize = 0.4f;     // line height in world units
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
  Color outlineColor = Color::clear();
  float outlineWidth = 0.f;  // world units; 0 = none
  float maxWidth = 0.f;      // wrap width in world units; 0 = one line (explicit \n still breaks)
  Vector2 MeasuredSize() const;  // world units, after layout (0 before the first draw)
 private:
  Vector2 measured_{};
  friend class Renderer;
};

enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
 public:
  const Sprite* sprite = nullptr;  // null: a plain rectangle of `color`
  Vector2 size{1.f, 1.f};          // world units before scale
  float fillAmount = 1.f;          // 0..1, from the left (or bottom)
  FillMethod fillMethod = FillMethod::Horizontal;
};

// A straight textured line between two or more points (world space), like a
// dotted aiming guide. The texture repeats `textureScale.x` times along it.
class LineRenderer : public Graphic {
 public:
  std::vector<Vector3> points;
  float width = 0.1f;
  const Sprite* texture = nullptr;
  Vector2 textureScale{1.f, 1.f};
  bool repeat = true;
};

class Camera : public Component {
 public:
  float orthographicSize = 6.4f;  // half the visible height, world units
  Color backgroundColor = Color::Hex(0x0b3a5a);
  bool grayscale = false;         // draws the same view in grey
  // With grayscale on, graphics at this sortingOrder and above (an overlay,
  // popups) keep their colours.
  int grayscaleBelowOrder = 1 << 30;
  int depth = 0;
  bool enabled = true;

  // The enabled camera on an active object named "Main Camera", else the
  // first enabled camera of the loaded scenes.
  static Camera* main();
  // Screen pixels have their origin at the bottom left, y up.
  Vector3 ScreenToWorldPoint(Vector2 screen) const;
  Vector2 WorldToScreenPoint(Vector3 world) const;
  float aspect() const;  // width / height of the 9:16 view
};

// A pressable area: the topmost (highest sortingOrder) active button under the
// pointer gets the press. onClick fires on release over the button.
class Button : public Component {
 public:
  std::function<void()> onClick;
  std::function<void()> onPointerDown;
  std::function<void()> onPointerUp;
  std::function<void()> onPointerExit;
  bool interactable = true;
  // Hit area in world units before the object's scale; zero means the size
  // of the SpriteRenderer or Image on the same object.
  Vector2 size{};
  int sortingOrder = 0;  // when zero, the Graphic's order on the same object
  bool Contains(Vector2 world) const;
  int Order() const;
};

// The window (or an off-screen surface when headless) and the drawing of a frame.
class Renderer {
 public:
  struct Options {
    bool headless = false;
    int width = 540;    // window size in screen points (portrait)
    int height = 960;
    std::string title = "Reef Pop";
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
  // Called by the app's event pump on resize and high-DPI changes.
  static void OnResize();
  // The font file in use (diagnostics).
  static std::string fontPath();
};

// Sprites are loaded through Resources; this is the loader it calls.
std::shared_ptr<Sprite> LoadSpriteFile(const std::string& filePath, const std::string& resourcePath);

}  // namespace engine
