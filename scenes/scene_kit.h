// Small builders shared by the scene files: sprites, labels, buttons.
#pragma once

#include <functional>
#include <string>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/scene.h"

namespace kit {

// Drawing orders of the game's layers.
enum Order : int {
  kBackground = -100,
  kDecor = -50,
  kWalls = 5,
  kBoard = 10,
  kBaby = 11,
  kLauncher = 12,
  kLauncherBubble = 14,
  kRoof = 20,
  kHud = 50,
  kHudText = 52,
  kHurry = 90,
  kPopup = 200,
};

// Dark text for light panels.
inline constexpr engine::Color kInk = engine::Color::Hex(0x1d4e6e);

const engine::Sprite* Sprite(const std::string& name);  // "bubble_red" → Sprites/bubble_red

engine::GameObject& MakeSprite(engine::Scene& scene, const std::string& name, const std::string& sprite,
                               engine::Vector3 position, int order, engine::Transform* parent = nullptr);

engine::TextLabel& MakeLabel(engine::Scene& scene, const std::string& name, const std::string& text,
                             engine::Vector3 position, float size, int order, engine::Transform* parent = nullptr,
                             engine::Color color = engine::Color::white());

// The top bar of the title and of a level: the level in the left box, a crab
// and a count beside it in the middle box.
inline constexpr float kTopBarLevelWidth = 1.8f;
inline constexpr float kTopBarIconX = -0.45f;
inline constexpr float kTopBarCountX = -0.08f;
inline constexpr float kTopBarCountWidth = 1.4f;

// Keeps a one-line counter inside its box: before each frame is drawn the
// label's font shrinks from `size` just enough that `width` world units hold
// its text (a level or crab count that grows past what the box was made for).
class FitWidth : public engine::Behaviour {
 public:
  float size = 0.4f;
  float width = 1.f;

 protected:
  void LateUpdate() override;
};
// Adds a FitWidth to the label and returns the label.
engine::TextLabel& FitTo(engine::TextLabel& label, float width);

// A sprite button with an optional label; presses shrink it a little. Its
// ButtonOperation (the state dump's name for it) starts as `name`.
engine::Button& MakeButton(engine::Scene& scene, const std::string& name, const std::string& sprite,
                           engine::Vector3 position, int order, std::function<void()> onClick,
                           engine::Transform* parent = nullptr, const std::string& label = "",
                           float labelSize = 0.42f);

// A full-screen dim layer that also swallows presses behind a popup.
engine::GameObject& MakeDim(engine::Scene& scene, engine::Transform* parent, int order, float alpha = 0.55f);

}  // namespace kit
