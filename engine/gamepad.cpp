/*
 * Keeps the list of open SDL game controllers that counting, rumbling and closing work on. A pad
 * enters the list by its device index and leaves it by its instance id, because device indices
 * shift as pads come and go while an instance id stays with one connection. Each handle is closed
 * as it is dropped from the list.
 */
#include "engine/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

std::vector<SDL_GameController*>& Pads() {
  static std::vector<SDL_GameController*> pads;
  return pads;
}

SDL_JoystickID IdOf(SDL_GameController* pad) { return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)); }

}  // namespace

void Gamepads::Added(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_GameController* p : Pads())
    if (IdOf(p) == id) return;  // SDL says so once at start and once more when the subsystem opens
  SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
  if (!pad) {
    Debug::LogWarning(std::string("Cannot open a game pad: ") + SDL_GetError());
    return;
  }
  Pads().push_back(pad);
  const char* name = SDL_GameControllerName(pad);
  Debug::Log(std::string("Game pad connected: ") + (name ? name : "(no name)"));
}

void Gamepads::Removed(int instanceId) {
  auto& pads = Pads();
  auto it =
      std::find_if(pads.begin(), pads.end(), [instanceId](SDL_GameController* p) { return IdOf(p) == instanceId; });
  if (it == pads.end()) return;
  // Read before the close, which frees the pad the name belongs to.
  const char* name = SDL_GameControllerName(*it);
  Debug::Log(std::string("Game pad disconnected: ") + (name ? name : "(no name)"));
  SDL_GameControllerClose(*it);
  pads.erase(it);
}

void Gamepads::CloseAll() {
  for (SDL_GameController* p : Pads()) SDL_GameControllerClose(p);
  Pads().clear();
}

int Gamepads::count() { return static_cast<int>(Pads().size()); }

void Gamepads::Rumble(float strength, float seconds) {
  // A strength of 0.5 gives lround(32767.5) = 32768, and both motors get the same level.
  auto level = static_cast<Uint16>(std::lround(std::clamp(strength, 0.f, 1.f) * 65535.f));
  auto ms = static_cast<Uint32>(std::lround(std::max(seconds, 0.f) * 1000.f));
  for (SDL_GameController* p : Pads()) SDL_GameControllerRumble(p, level, level, ms);
}

}  // namespace engine
