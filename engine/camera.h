// The orthographic camera: the 9:16 view of the world, screen↔world
// conversion and the grey mode.
#pragma once

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Camera : public Component {
 public:
  float orthographicSize = 6.4f;  // half the visible height, world units
  Color backgroundColor = Color::Hex(0x0b3a5a);
  bool grayscale = false;         // draws the same view in grey
  // With grayscale on, graphics at this sortingOrder and above (an overlay,
  // popups) keep their colours.
  int grayscaleBelowOrder = 1 << 30;
  int depth = 0;
  bool enabled = true;

  // The camera the scene named with SetMain, while it is enabled on an active
  // object. A scene that names none gets the enabled camera on an active
  // object named "Main Camera", else the first enabled camera of the loaded
  // scenes.
  static Camera* main();
  // Names the main camera explicitly (nullptr: none). Every scene load after
  // the first clears it, so each scene names its own.
  static void SetMain(Camera* camera);
  // Screen pixels have their origin at the bottom left, y up.
  Vector3 ScreenToWorldPoint(Vector2 screen) const;
  Vector2 WorldToScreenPoint(Vector3 world) const;
  float aspect() const;  // width / height of the 9:16 view
};

}  // namespace engine
