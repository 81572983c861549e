// Shown once, before the first shot of a player's first level.
#pragma once

#include "engine/object.h"

class PopTutorial : public engine::Behaviour {
 public:
  void ButtonMain();

 protected:
  void OnEnable() override;
};
