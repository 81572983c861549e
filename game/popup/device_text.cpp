/*
 * Keeps a label's words matched to the last used input device, comparing each frame and rewriting
 * the text only on a change.
 */
#include "game/popup/device_text.h"

#include "game/data/trans_loader.h"

using namespace engine;

int DeviceText::For(InputDevice device) const {
  switch (device) {
    case InputDevice::Keys: return keys;
    case InputDevice::Pad: return pad;
    case InputDevice::Pointer: break;
  }
  // Pointer also serves as the fallback.
  return pointer;
}

void DeviceText::Update() {
  if (Input::lastDevice() != shown_) Show();
}

void DeviceText::Show() {
  shown_ = Input::lastDevice();
  if (label) label->text = TransLoader::Instance().GetLabel(For(shown_));
}
