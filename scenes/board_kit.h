// The board bubble template and its pictures, shared by the level and the
// title screen's preview of the next board.
#pragma once

#include "engine/object.h"

namespace kit {

// A bubble's collider in world units: a hair over half a spacing, so a shot
// touches about one spacing from a centre and a hole of one missing cell
// (exactly a bubble wide) still catches a shot aimed through its middle.
inline constexpr float kBubbleRadius = 0.38f;

// The bubble pictures in the order of BubbleSpriteIndex.
inline constexpr const char* kBubbleSprites[8] = {"bubble_red",  "bubble_green", "bubble_purple", "bubble_silver",
                                                  "bubble_blue", "bubble_brown", "bubble_yellow", "bubble_orange"};

// The bubble template: picture, trapped crab, a still body and a collider
// that stays off until the bubble is placed or fired.
void BuildBubble(engine::GameObject& root);

// A freed baby crab: it drops to the sea floor and wanders off.
void BuildFreeCrab(engine::GameObject& root);

}  // namespace kit
