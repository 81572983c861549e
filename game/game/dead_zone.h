// A trigger zone under the loss line: a placed bubble inside it ends the level.
#pragma once

#include "engine/object.h"
#include "engine/physics.h"

class DeadZone : public engine::Behaviour {
 protected:
  void OnTriggerEnter2D(engine::Collider2D& other) override;
};

// Fires the current bubble when the scene's launcher animation says so.
class Octo : public engine::Behaviour {
 public:
  void Shoot();
};
