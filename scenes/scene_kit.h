// Small builders shared by the scene files: sprites, labels, buttons.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/popup.h"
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

// A button of a dialog. Its object is named after its operation.
struct DialogButton {
  std::string operation{};  // "BtnResume": what the dump, the focus and the autoplay call it
  std::string sprite = "button_blue";
  engine::Vector3 at{};  // in the dialog, at rest
  engine::Vector3 scale{1.f, 1.f, 1.f};
  std::string label{};  // drawn on it; "" for none
  float labelSize = 0.42f;
  std::function<void()> press{};
  int order = 2;  // above the dialog's dim
};

// A popup as data, in the manner of a device card: what it is on the popup
// stack, what it shows, and its buttons. See CONTRIBUTING.md, "How to add a
// popup".
struct Dialog {
  std::string name{};    // on the popup stack and in the state dump: "pause"
  int order = kPopup;  // of its dim; the panel is drawn one above, the title two
  float dim = 0.55f;   // the dim's alpha
  engine::Vector2 dimSize{7.2f, 12.8f};
  std::string panel = "popup_panel";  // its sprite; "" for none
  engine::Vector3 panelAt{0.f, 0.2f, 0.f};
  engine::Vector3 panelScale{1.f, 1.f, 1.f};
  std::string title{};  // "" for a title set later (or none: titleSize 0)
  engine::Vector3 titleAt{0.f, 3.05f, 0.f};
  float titleSize = 0.58f;
  bool holdsTime = false;  // game time stands still while it is open
  std::string advance{};     // the operation that moves on past it (autoplay)
  std::function<void()> onBack{};  // the back key while it is on top
  std::function<void()> onOpen{};  // each time it opens
  std::vector<DialogButton> buttons{};
  bool startOpen = false;  // a scene's popups start closed; a panel made on demand opens at once
};

struct DialogView {
  engine::GameObject* root = nullptr;
  engine::Popup* popup = nullptr;
  engine::TextLabel* title = nullptr;
  std::vector<engine::Button*> buttons;  // in the order given
  engine::Button* Find(const std::string& operation) const;
};

// A popup's root, closed: its handlers go on it before the dialog is built,
// so the buttons can name them.
engine::GameObject& MakePopupRoot(engine::Scene& scene, const std::string& name, engine::Transform* parent = nullptr);
// Builds the dialog into `root` (closed; see MakePopupRoot): the dim, the
// panel, the title, the buttons and the popup-stack entry that opens and
// closes with it. A dialog that starts open opens once all of it is there.
DialogView MakeDialog(engine::Scene& scene, engine::GameObject& root, Dialog dialog);

}  // namespace kit
