// A scene behaviour that can be told that something it watches changed.
#pragma once

#include "engine/object.h"

class UObserver : public engine::Behaviour {
 public:
  virtual void Notify() = 0;
};
