#include "game/aim/wheel.h"

#include "engine/time.h"

void Wheel::StartRotate(bool cw) {
  if (onTurn) onTurn();
  mbRotate = true;
  mbCW = cw;
}

void Wheel::StopRotate() { mbRotate = false; }

void Wheel::Update() {
  // mfRotateAmount is per frame at 60 frames a second, so the spin looks the
  // same at any frame rate.
  if (mbRotate) transform().Rotate((mbCW ? -mfRotateAmount : mfRotateAmount) * engine::Time::deltaTime * 60.f);
}
