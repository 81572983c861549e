#include "platform/device.h"

#include <SDL.h>

#include "engine/check.h"
#include "engine/log.h"

namespace {
std::unique_ptr<Device>& Slot() {
  static std::unique_ptr<Device> device;
  return device;
}
}  // namespace

Device& Device::Current() {
  REEFPOP_CHECK(Slot(), "Device::Current() with no device installed: the app installs the desktop one at start-up, "
                        "a test its fake");
  return *Slot();
}

void Device::SetCurrent(std::unique_ptr<Device> device) { Slot() = std::move(device); }

void DesktopDevice::ShareText(const std::string& subject, const std::string& body) {
  engine::Debug::Log("ShareText : " + subject);
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText((subject + "\n" + body).c_str()) == 0) {
    engine::Debug::Log("The shared text is on the clipboard");
  }
}

void DesktopDevice::ShowToast(const std::string& text) { engine::Debug::Log("Toast : " + text); }
