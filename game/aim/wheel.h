// The wheel beside the launcher; it spins while the player drags the aim.
#pragma once

#include <functional>

#include "engine/object.h"

class Wheel : public engine::Behaviour {
 public:
  // Each turn the player starts (the level restarts its hurry-up).
  std::function<void()> onTurn;
  bool mbRotate = false;
  bool mbCW = true;
  float mfRotateAmount = 15.f;  // degrees per frame

  void StartRotate(bool cw);
  void StopRotate();

 protected:
  void Update() override;
};
