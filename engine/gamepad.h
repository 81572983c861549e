// Game pads: SDL game controllers, opened as they are plugged in and closed
// as they are pulled out (the app's event pump calls Added and Removed).
// Their buttons and sticks reach Input through the same pump.
#pragma once

namespace engine {

class Gamepads {
 public:
  // SDL's device index of a new controller / the instance id of a gone one.
  static void Added(int deviceIndex);
  static void Removed(int instanceId);
  static void CloseAll();
  static int count();
  // A short rumble on every pad that can (a rumble-less pad ignores it).
  // strength 0..1.
  static void Rumble(float strength, float seconds);
};

}  // namespace engine
