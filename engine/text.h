// Text labels: SDL_ttf with a Nanum font found through fontconfig (so Korean
// shows), wrapped to a width, with an optional outline.
#pragma once

#include <string>

#include "engine/graphic.h"
#include "engine/math.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

class TextLabel : public Graphic {
 public:
  TextLabel() : Graphic(GraphicKind::Text) {}
  std::string text;
  float fontSize = 0.4f;     // line height in world units
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
  Color outlineColor = Color::clear();
  float outlineWidth = 0.f;  // world units; 0 = none
  float maxWidth = 0.f;      // wrap width in world units; 0 = one line (explicit \n still breaks)
  // With maxWidth: one line cut at that width instead of wrapped (a cell of a
  // table); line breaks in the text show as spaces.
  bool clip = false;
  int maxLines = 0;          // lines shown at most, the last ending in "…" when more was cut; 0 = all
  Vector2 MeasuredSize() const;  // world units, after layout (0 before the first draw)
 private:
  Vector2 measured_{};
  friend class Renderer;
};

}  // namespace engine
