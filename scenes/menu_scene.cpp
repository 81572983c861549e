// The service test menu: the sea, the game's name, and UMenu's thirteen
// buttons in a two-column grid under it. Not part of the play flow; opened
// with --scene Menu.
#include <string>

#include "base/ad_manager.h"
#include "base/u_android.h"
#include "base/u_menu.h"
#include "engine/render.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

constexpr float kCanvasWidth = 720.f;  // the canvas, 100 units a world unit: the 7.2-unit-wide view

void BuildMenu(Scene& scene, SceneSetup& setup) {
  MakeMainCamera(scene, setup);

  // The services the menu tries: the advertising controller loads its first
  // ads at once; the bridge listens for the remote configuration.
  ADManager::Instance();
  UAndroid::Instance();

  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  kit::MakeLabel(scene, "TxtTitle", TransLoader::Instance().GetStringAtIndex(D::TXT_TITLE), {0.f, 5.35f, 0.f}, 0.6f,
                 kit::kHudText);

  scene.CreateObject("Canvas");
  GameObject& content = scene.CreateObject("Menu");
  content.transform().SetPosition({0.f, 4.6f, 0.f});
  UMenu& menu = content.AddComponent<UMenu>();
  menu.parentContent = &content.transform();
  menu.canvasWidth = kCanvasWidth;
  menu.pfButton = [](GameObject& go) {
    Image& image = go.AddComponent<Image>();
    image.sprite = kit::Sprite("button_blue");
    image.sortingOrder = kit::kHud;
    go.AddComponent<Button>().operation = "ButtonMenu";
    GameObject& text = go.scene().CreateObject("Text", &go.transform());
    TextLabel& label = text.AddComponent<TextLabel>();
    label.fontSize = 0.34f;
    label.sortingOrder = kit::kHudText;
    label.bold = true;
    label.maxWidth = 3.1f;
    label.outlineColor = Color::Hex(0x12324a, 0.85f);
    label.outlineWidth = 0.02f;
  };
  menu.onButtonMade = [](GameObject& button, int index) {
    if (auto* b = button.GetComponent<Button>())
      b->operation = std::string("ButtonMenu(") + UMenu::ToString(static_cast<UMenu::BaseMenu>(index)) + ")";
  };
}

}  // namespace

void RegisterMenuScene() { RegisterScene("Menu", BuildMenu, {"Sprites/background", "Sprites/button_blue"}); }
