// The wheel beside the launcher; it spins while the player drags the aim.
#pragma once

#include "engine/object.h"

class Wheel : public engine::Behaviour {
 public:
  bool mbRotate = false;
  bool mbCW = true;
  float mfRotateAmount = 15.f;  // degrees per frame

  void StartRotate(bool cw);
  void StopRotate();

 protected:
  void Update() override;
};
