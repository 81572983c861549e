// The aim pivot: turns towards the finger, draws the guide and fires.
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics.h"

class DotLiner;
class Wheel;
class ShootCrab;

class Liner : public engine::Behaviour {
 public:
  static constexpr float MIN_DIR_Y = 0.4f;  // lower bound of the raw aim vector's y

  engine::GameObject* objGhost = nullptr;
  engine::GameObject* p1 = nullptr;
  engine::GameObject* p2 = nullptr;
  engine::GameObject* sL = nullptr;  // its distance from the pivot is the preview radius
  Wheel* scriptWheel = nullptr;
  ShootCrab* scriptCrab = nullptr;
  DotLiner* dotLiner1 = nullptr;
  DotLiner* dotLiner2 = nullptr;

  engine::Transform* curTransform = nullptr;
  engine::Vector2 mousePos{};
  engine::Vector2 mousePosBefore{};
  engine::Vector2 mouseDir{};
  float distReal = 0.16f;

  void Init();
  // Activates the pivot so its per-frame handling runs.
  void ShowLine();
  // Hides the ghost bubble and both dotted segments; the pivot stays active.
  void HideLine();
  void HideDirections();
  // Redraws the guide for the pivot's current direction.
  void DrawDirections();
  // The guide's first cast: a circle of `radius` from `origin` along `up`
  // against everything a flying bubble can touch, as far as `distance` (the
  // guide's is unlimited). Its centre at the first contact is
  // origin + up * hit.distance.
  static engine::RaycastHit2D PreviewCast(engine::Vector2 origin, float radius, engine::Vector2 up,
                                          float distance = engine::Physics2D::Infinity);

 protected:
  void Awake() override;
  void Update() override;

 private:
  void HandleTouch();
  void HandleMouse();
  void AimAt(engine::Vector2 world);  // the "moved" step: pose, wheel, turn, guide
  void Fire(engine::Vector2 world);   // the release step
  engine::Vector2 PointerWorld() const;
  bool pressOnButton_ = false;        // a press that began on a button is not an aim
};
