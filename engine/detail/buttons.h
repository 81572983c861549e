// What the pointer's dispatch and the focus ring (focus.cpp) share: the
// buttons a press could reach and which of them a press at a point gets.
#pragma once

#include <vector>

#include "engine/input.h"

namespace engine::detail {

// Every interactable button on an active object of the loaded scenes, in
// the order of the scenes' objects.
std::vector<Button*> PressableButtons();
// The one of `pressable` a press at `world` reaches: the highest order, then
// the one drawn later (nearer in z, then created later); null for none.
Button* TopmostButton(const std::vector<Button*>& pressable, Vector2 world);
// The size of the picture on `g` (its SpriteRenderer, else its Image), before
// its scale; zero with none. A button without a size of its own is this big.
Vector2 PictureSize(const GameObject& g);

}  // namespace engine::detail
