// A label that names the controls of the device the player used last: the
// pointer's words ("Tap to continue"), the keyboard's or the pad's. It
// follows a change of device while it is shown.
#pragma once

#include "engine/input.h"
#include "engine/object.h"
#include "engine/text.h"

class DeviceText : public engine::Behaviour {
 public:
  engine::TextLabel* label = nullptr;  // set in the scene
  // The label ids (D::Label) of each device's words.
  int pointer = -1;
  int keys = -1;
  int pad = -1;

  // The label id for `device`.
  int For(engine::InputDevice device) const;

 protected:
  void OnEnable() override { Show(); }
  void Update() override;

 private:
  void Show();
  engine::InputDevice shown_ = engine::InputDevice::Pointer;
};
