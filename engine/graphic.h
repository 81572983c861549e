// Base of everything drawn: colour (with alpha) and drawing order. Tweens of
// alpha and the grey camera act on this base.
#pragma once

#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Graphic : public Component {
 public:
  Color color = Color::white();
  int sortingOrder = 0;
  bool visible = true;  // the renderer's own switch ("enabled" of a renderer)

  float alpha() const { return color.a; }
  void SetAlpha(float a) { color.a = a; }
};

}  // namespace engine
