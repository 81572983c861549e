// Placed in a scene to check every shipped pattern once: bad codes are logged
// as "MapData Error : <map>" by the loader.
#pragma once

#include "engine/object.h"

class VerifyData : public engine::Behaviour {
 public:
  // Verifies patterns 0..99 in order on the shared loader, which afterwards
  // holds pattern 99. Returns how many could not be read at all.
  int Verify();

 protected:
  void Start() override { Verify(); }
};
