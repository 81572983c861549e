// One dotted segment of the aiming guide.
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"

class DotLiner : public engine::Behaviour {
 public:
  engine::LineRenderer* line = nullptr;  // found on the object at creation
  engine::Vector2 posStart{};
  engine::Vector2 posEnd{};

  void StartDraw(engine::Vector2 start, engine::Vector2 end);
  void DrawLine();
  void StopDraw();

 protected:
  void Awake() override;
};
