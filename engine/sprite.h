// Sprites: pictures loaded from SVG (rasterised at the on-screen pixel size,
// so they stay sharp on any window and on high-DPI screens) or bitmaps, and
// the renderer that draws one on an object.
#pragma once

#include <memory>
#include <string>

#include "engine/graphic.h"
#include "engine/math.h"

namespace engine {

// A picture loaded from Resources ("Sprites/bubble_red" → .svg or .png).
// Its world size comes from the file at 100 pixels per world unit.
class Sprite {
 public:
  std::string path;
  float width = 1.f;   // world units
  float height = 1.f;
  struct Impl;
  std::shared_ptr<Impl> impl;  // source bytes and rasterised textures (sprite.cpp)
};

class SpriteRenderer : public Graphic {
 public:
  SpriteRenderer() : Graphic(GraphicKind::Sprite) {}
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

// Sprites are loaded through Resources; this is the loader it calls.
std::shared_ptr<Sprite> LoadSpriteFile(const std::string& filePath, const std::string& resourcePath);

// Rasterises `sprite` ahead of its first draw, at its own size on the screen
// as the window is now: the work a first frame would otherwise do. Nothing
// without a renderer.
void PrepareSprite(const Sprite& sprite);

}  // namespace engine
