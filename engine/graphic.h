// Base of everything drawn: colour (with alpha) and drawing order. Tweens of
// alpha and the grey camera act on this base.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

// Which of the drawn kinds a graphic is, fixed when it is made, so the draw
// list sorts a frame's graphics without asking each component its type.
enum class GraphicKind : unsigned char { None, Sprite, Text, Image, Line };

class Graphic : public Component {
 public:
  Graphic() : Graphic(GraphicKind::None) {}

  Color color = Color::white();
  int sortingOrder = 0;
  bool visible = true;  // the renderer's own switch ("enabled" of a renderer)

  float alpha() const { return color.a; }
  void SetAlpha(float a) { color.a = a; }
  GraphicKind kind() const { return kind_; }

 protected:
  explicit Graphic(GraphicKind kind) : kind_(kind) {}

 private:
  GraphicKind kind_;
};

}  // namespace engine
