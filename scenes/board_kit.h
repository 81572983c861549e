// The board bubble template and its pictures, shared by the level and the
// title screen's preview of the next board.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/scene.h"
#include "engine/sprite.h"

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

// The eight bubble pictures, in the order of BubbleSpriteIndex, and their
// high-contrast versions.
std::array<const engine::Sprite*, 8> BubblePictures();
std::array<const engine::Sprite*, 8> BubblePicturesHighContrast();

// Light and specks drifting over the sea (BgScroll): the first one made lives
// on through every scene, a later scene's copy goes at once.
void MakeBgScroll(engine::Scene& scene);

// The preload list of a scene that shows a board: the sprites named, big
// ones first ("Sprites/<name>"), then the bubble pictures (both kinds) and
// every clip of the sound manager.
std::vector<std::string> BoardScenePreload(std::initializer_list<const char*> sprites);

// The sea behind a board and its frame: the background with its drifting
// layer, the side walls and the roof above row 0.
void BuildBoardFrame(engine::Scene& scene);

// A freed baby crab: it drops to the sea floor and wanders off.
void BuildFreeCrab(engine::GameObject& root);

}  // namespace kit
