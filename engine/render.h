// Drawing, one include for everything drawn: sprites (sprite.h), text labels
// (text.h), images with a fill amount and textured lines (here), the camera
// (camera.h), buttons (input.h) and the window (window.h).
//
// Everything is drawn in world space by one camera; user-interface pieces are
// ordinary objects with a higher sortingOrder. Draw order: sortingOrder, then
// world z (larger z first, i.e. further away), then creation order
// (draw_list.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/graphic.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "engine/window.h"

namespace engine {

enum class FillMethod { Horizontal, Vertical };

class Image : public Graphic {
 public:
  Image() : Graphic(GraphicKind::Image) {}
  const Sprite* sprite = nullptr;  // null: a plain rectangle of `color`
  Vector2 size{1.f, 1.f};          // world units before scale
  float fillAmount = 1.f;          // 0..1, from the left (or bottom)
  FillMethod fillMethod = FillMethod::Horizontal;
};

// A straight textured line between two or more points (world space), like a
// dotted aiming guide. The texture repeats `textureScale.x` times along it.
class LineRenderer : public Graphic {
 public:
  LineRenderer() : Graphic(GraphicKind::Line) {}
  std::vector<Vector3> points;
  float width = 0.1f;
  const Sprite* texture = nullptr;
  Vector2 textureScale{1.f, 1.f};
  bool repeat = true;
};

}  // namespace engine
