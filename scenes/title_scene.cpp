// The title scene: the sea, the octopus intro with its crabs, the preview of
// the next board under the roof, the start panel, the menu buttons and the
// start button, wired to `UIManager`.
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "game/base/d.h"
#include "game/creature/creatures.h"
#include "game/data/trans_loader.h"
#include "game/define/define.h"
#include "game/effect/screen_effects.h"
#include "game/title/ui_manager.h"
#include "game/popup/pop_practice.h"
#include "game/sound/sound_manager.h"
#include "scenes/board_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

std::string Text(int index) { return TransLoader::Instance().GetStringAtIndex(index); }
std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// Where the menu row and the start panel wait before they slide in.
constexpr Vector3 kButtonsAway{0.f, -3.f, 0.f};
constexpr Vector3 kStartAway{-8.f, -2.f, 0.f};
constexpr float kCaptionY = -5.6f;  // the menu row's captions, under the buttons

// A leg of the octopus: an empty pivot with the picture (drawn at its angle,
// pointing along `along`) `reach` further out. Moving the pivot along the leg
// makes it stretch out from behind the head; the leg's near end must stay
// under the head at the end of the stretch, or the leg floats apart.
GameObject& MakeLeg(Scene& scene, const std::string& name, const std::string& sprite, Transform& octo, Vector3 root,
                    Vector3 along, float reach, int order) {
  GameObject& pivot = scene.CreateObject(name, &octo);
  pivot.transform().SetPosition(root);
  kit::MakeSprite(scene, name + "Art", sprite, root + along * reach, order, &pivot.transform());
  return pivot;
}

// A background bubble of the sea.
void BuildBubbleBG(GameObject& root) {
  auto& sr = root.AddComponent<SpriteRenderer>();
  sr.sprite = kit::Sprite("bg_bubble");
  sr.sortingOrder = kit::kDecor + 3;
  root.AddComponent<RisingBubble>();
}

// A crab of the intro, happy until the octopus frightens it.
GameObject& MakeIntroCrab(Scene& scene, Vector3 at, bool facingLeft) {
  GameObject& crab = scene.CreateObject("Crab");
  crab.transform().SetPosition(at);
  crab.transform().SetLocalScale({facingLeft ? -0.68f : 0.68f, 0.68f, 1.f});
  crab.AddComponent<Animator>();
  GameObject& body = kit::MakeSprite(scene, "Body", "crab_free", at, kit::kHud + 4, &crab.transform());
  auto& mood = crab.AddComponent<CrabMood>();
  mood.body = body.GetComponent<SpriteRenderer>();
  mood.happy = kit::Sprite("crab_free");
  mood.sad = kit::Sprite("crab_sad");
  return crab;
}

// The practice picker: a bubble per map, numbered, bright once cleared.
GameObject& BuildPractice(Scene& scene) {
  GameObject& root = kit::MakePopupRoot(scene, "PopPractice");
  auto& pop = root.AddComponent<PopPractice>();
  const int o = kit::kPopup + 150;
  kit::Dialog dialog{.name = "practice",
                     .order = o,
                     .dimSize = {30.f, 13.f},
                     .panelAt = {0.f, 0.1f, 0.f},
                     .title = Label(D::Label::PRACTICE_TITLE),
                     .titleSize = 0.5f,
                     .advance = "BtnClose",
                     .onBack = [&pop] { pop.popup->Close(); },
                     .onOpen = [&pop] { pop.OnOpen(); }};
  for (int map = 0; map < PopPractice::kMaps; ++map) {
    const float x = -2.34f + 0.52f * static_cast<float>(map % 10);
    // Ten rows from just under the title; the last stays clear of the close button.
    const float y = 2.4f - 0.505f * static_cast<float>(map / 10);
    dialog.buttons.push_back({.operation = "BtnMap",
                              .sprite = kit::kBubbleSprites[(map / 10) % 8],
                              .at = {x, y, 0.f},
                              .scale = {0.66f, 0.66f, 1.f},
                              .label = std::to_string(map + 1),
                              .labelSize = 0.3f,
                              .press = [&pop, map] { pop.BtnMap(map); }});
  }
  // Close and the editor side by side under the maps, each clear of the other.
  dialog.buttons.push_back({.operation = "BtnClose",
                            .at = {-1.f, -2.85f, 0.f},
                            .scale = {0.6f, 0.6f, 1.f},  // the editor button's size
                            .label = Label(D::Label::BTN_CLOSE),
                            .press = [&pop] { pop.BtnClose(); }});
  dialog.buttons.push_back({.operation = "BtnEditor",
                            .sprite = "button_green",
                            .at = {1.f, -2.85f, 0.f},
                            .scale = {0.6f, 0.6f, 1.f},
                            .label = Label(D::Label::EDITOR_TITLE),
                            .labelSize = 0.36f,
                            .press = [&pop] { pop.BtnEditor(); }});
  kit::DialogView view = kit::MakeDialog(scene, root, std::move(dialog));
  pop.popup = view.popup;
  pop.txtTitle = view.title;
  for (int map = 0; map < PopPractice::kMaps; ++map) pop.btnMaps[static_cast<size_t>(map)] = view.buttons[static_cast<size_t>(map)];
  // Over the dimmed maps of a player who has cleared none yet.
  Transform* t = &root.transform();
  GameObject& empty = scene.CreateObject("Empty", t);
  kit::MakeSprite(scene, "EmptyPlate", "popup_small", {0.f, 0.f, 0.f}, o + 5, &empty.transform())
      .transform()
      .SetLocalScale({0.85f, 0.5f, 1.f});
  TextLabel& hint = kit::MakeLabel(scene, "EmptyText", Label(D::Label::PRACTICE_EMPTY), {0.f, 0.f, 0.f}, 0.38f, o + 6,
                                   &empty.transform(), kit::kInk);
  hint.outlineWidth = 0.f;
  hint.maxWidth = 4.2f;
  pop.objEmpty = &empty;
  return root;
}

void BuildTitle(Scene& scene, SceneSetup& setup) {
  MakeMainCamera(scene, setup);

  // The sea and the frame of the board.
  kit::BuildBoardFrame(scene);

  GameObject& managerObj = scene.CreateObject("UIManager");

  // The top bar, shown when the board comes in.
  GameObject& topBar = kit::MakeSprite(scene, "TopBar", "top_bar", {0.f, 5.8f, 0.f}, kit::kHud);
  TextLabel& levelTop = kit::FitTo(kit::MakeLabel(scene, "TxtLevelTop", "", {-2.05f, 5.82f, 0.f}, 0.46f,
                                                  kit::kHudText, &topBar.transform()),
                                   kit::kTopBarLevelWidth);
  kit::MakeSprite(scene, "CrabIcon", "icon_crab", {kit::kTopBarIconX, 5.82f, 0.f}, kit::kHudText, &topBar.transform());
  TextLabel& totalCrab = kit::FitTo(kit::MakeLabel(scene, "TxtTotalCrab", "", {kit::kTopBarCountX, 5.82f, 0.f}, 0.46f,
                                                   kit::kHudText, &topBar.transform()),
                                    kit::kTopBarCountWidth);
  totalCrab.alignment = TextAlign::Left;
  Button& practice = kit::MakeButton(scene, "BtnPractice", "button_round", {2.85f, 5.82f, 0.f}, kit::kHudText,
                                     {}, &topBar.transform());
  practice.transform().SetLocalScale({0.78f, 0.78f, 1.f});
  kit::MakeSprite(scene, "PracticeIcon", "icon_practice", {2.85f, 5.84f, 0.f}, kit::kHudText + 2, &practice.transform());
  topBar.SetActive(false);

  // The logo with the game's name on it, revealed on the first visit.
  GameObject& logo = kit::MakeSprite(scene, "Logo", "title_logo", {0.f, 2.3f, 0.f}, kit::kHud + 10);
  logo.transform().SetLocalScale({0.8f, 0.8f, 1.f});
  TextLabel& title = kit::MakeLabel(scene, "TxtTitle", "", {0.f, 2.18f, 0.f}, 0.66f, kit::kHud + 11,
                                    &logo.transform());
  logo.AddComponent<ElasticZoom>().scale = 0.8f;
  logo.SetActive(false);

  // The intro: the octopus rises from below into the crabs around the
  // middle; the whole group later flies off the top.
  GameObject& all = scene.CreateObject("TransformAll");
  GameObject& octo = kit::MakeSprite(scene, "Octopus", "octopus_head", {0.f, -9.6f, 0.f}, kit::kHud + 3);
  const Vector3 head{0.f, -0.9f, 0.f};
  const Vector3 below = Vector3{0.f, -9.6f, 0.f} - head;  // the rise the legs share before they stretch
  GameObject& legUp = MakeLeg(scene, "LegUp", "octopus_leg_up", octo.transform(),
                              Vector3{-0.98f, -2.08f, 0.f} + below, {0.7071f, 0.7071f, 0.f}, 1.26f, kit::kHud + 2);
  // The lower leg slides 0.75 out (to the stretch pose's place) and reaches
  // up into the head, so its root stays hidden under the skirt.
  GameObject& legDown = MakeLeg(scene, "LegDown", "octopus_leg_down", octo.transform(),
                                Vector3{0.3f, -2.29f, 0.f} + below, {-0.6f, -0.8f, 0.f}, 0.13f, kit::kHud + 2);
  std::vector<GameObject*> crabs = {
      &MakeIntroCrab(scene, {-2.25f, 0.45f, 0.f}, false), &MakeIntroCrab(scene, {2.25f, 0.45f, 0.f}, true),
      &MakeIntroCrab(scene, {-2.2f, -2.35f, 0.f}, false), &MakeIntroCrab(scene, {2.2f, -2.35f, 0.f}, true)};

  // The level to play next and the start panel with the cry for help.
  TextLabel& level = kit::MakeLabel(scene, "TxtLevel", "", {0.f, -0.42f, 0.f}, 0.72f, kit::kPopup + 6);
  level.color = Color::Hex(0xffe066);
  level.SetAlpha(0.f);
  GameObject& start = scene.CreateObject("PopStart");
  start.transform().SetPosition({0.f, -2.f, 0.f});
  GameObject& panel = kit::MakeSprite(scene, "Panel", "popup_small", {0.f, -2.f, 0.f}, kit::kPopup, &start.transform());
  panel.transform().SetLocalScale({0.9f, 0.8f, 1.f});
  TextLabel& please = kit::MakeLabel(scene, "TxtPlease", "", {0.f, -1.05f, 0.f}, 0.36f, kit::kPopup + 2,
                                     &start.transform(), kit::kInk);
  please.outlineWidth = 0.f;
  kit::MakeSprite(scene, "CountIcon", "icon_crab", {-1.55f, -1.78f, 0.f}, kit::kPopup + 2, &start.transform());
  TextLabel& count = kit::MakeLabel(scene, "TxtCountCrab", "", {0.25f, -1.78f, 0.f}, 0.5f, kit::kPopup + 2,
                                    &start.transform(), Color::Hex(0xff8a3d));
  TextLabel& please2 = kit::MakeLabel(scene, "TxtPlease2", "", {0.f, -2.5f, 0.f}, 0.36f, kit::kPopup + 2,
                                      &start.transform(), kit::kInk);
  please2.outlineWidth = 0.f;
  please.maxWidth = please2.maxWidth = 4.6f;
  start.transform().SetPosition(kStartAway);

  UIManager& ui = managerObj.AddComponent<UIManager>();
  practice.onClick = [&ui] { ui.BtnPractice(); };

  // The menu row along the bottom; each button carries a caption.
  GameObject& buttons = scene.CreateObject("Buttons");
  buttons.transform().SetPosition({0.f, 0.f, 0.f});
  struct Entry {
    const char* name;
    const char* icon;
    void (UIManager::*press)();
    std::string caption;
  };
  const Entry entries[] = {
      {"BtnRanking", "icon_leader", &UIManager::BtnRanking, Text(D::TXT_BTN_LEADER)},
      {"BtnRate", "icon_rate", &UIManager::BtnRate, Text(D::TXT_BTN_RATE)},
      {"BtnShare", "icon_share", &UIManager::BtnShare, Text(D::TXT_BTN_SHARE)},
      {"BtnOtherGames", "icon_more", &UIManager::BtnOtherGames, Text(D::TXT_BTN_OTHER)},
      {"BtnExit", "icon_exit", &UIManager::BtnExit, Label(D::Label::BTN_EXIT)},
  };
  // White on the pale sand alone does not read: the captions sit on a dark
  // strip along the row.
  kit::MakeSprite(scene, "CaptionStrip", "hint_plate", {0.f, kCaptionY, 0.f}, kit::kHud + 21, &buttons.transform())
      .transform()
      .SetLocalScale({6.3f / 4.4f, 0.42f / 0.84f, 1.f});  // the plate's picture is 4.4 by 0.84
  float x = -2.4f;
  for (const Entry& e : entries) {
    auto press = e.press;
    const float y = -4.85f;
    Button& b = kit::MakeButton(scene, e.name, "button_round", {x, y, 0.f}, kit::kHud + 20,
                                [&ui, press] { (ui.*press)(); }, &buttons.transform());
    b.transform().SetLocalScale({0.95f, 0.95f, 1.f});
    kit::MakeSprite(scene, std::string(e.name) + "Icon", e.icon, {x, y + 0.02f, 0.f}, kit::kHud + 22,
                    &b.transform());
    // One line each, at a size that reads in a small window; the long ones
    // ("Leaderboard") reach past their button, clear of the short ones.
    kit::MakeLabel(scene, std::string(e.name) + "Caption", e.caption, {x, kCaptionY, 0.f}, 0.25f, kit::kHud + 22,
                   &buttons.transform());
    x += 1.2f;
  }
  buttons.transform().SetPosition(kButtonsAway);

  Button& play = kit::MakeButton(scene, "BtnPlay", "button_orange", {0.f, -3.5f, 0.f}, kit::kPopup + 10,
                                 [&ui] { ui.BtnPlay(); }, nullptr, Label(D::Label::BTN_PLAY), 0.5f);
  play.transform().SetLocalScale({0.85f, 0.85f, 1.f});
  play.gameObject().SetActive(false);

  // The baby crab that wanders the sea floor once the panel is in.
  GameObject& baby = scene.CreateObject("BabyCrab");
  baby.transform().SetPosition({-1.4f, -3.6f, 0.f});
  kit::BuildFreeCrab(baby);
  if (auto* walker = baby.GetComponent<BabyCrab>()) walker->minY = -6.0f;
  baby.SetActive(false);

  // The cover that fades out as the scene opens.
  GameObject& blind = scene.CreateObject("Blind");
  blind.transform().SetPosition({0.f, 0.f, 0.f});
  auto& cover = blind.AddComponent<Image>();
  cover.size = {30.f, 13.f};
  cover.color = Color::Hex(0x04182b);
  cover.sortingOrder = kit::kPopup + 100;

  ui.sprBubble = kit::BubblePictures();
  ui.sprBubbleHC = kit::BubblePicturesHighContrast();
  ui.pfBubble = kit::BuildBubble;
  ui.pfBubbleBG = BuildBubbleBG;
  ui.transformAll = &all.transform();
  ui.objBlind = &blind;
  ui.objOcto = &octo;
  ui.objLegUp = &legUp;
  ui.objLegDown = &legDown;
  ui.objTopBar = &topBar;
  ui.objTitle = &logo;
  ui.objCrabs = crabs;
  ui.popStart = &start;
  ui.objBabyCrab = &baby;
  ui.objButtons = &buttons;
  ui.objStartButton = &play.gameObject();
  ui.txtLevelTop = &levelTop;
  ui.txtTotalCrab = &totalCrab;
  ui.txtTitle = &title;
  ui.txtLevel = &level;
  ui.txtPlease = &please;
  ui.txtCountCrab = &count;
  ui.txtPlease2 = &please2;
  ui.popPractice = &BuildPractice(scene);
}

}  // namespace

void RegisterTitleScene() {
  // Every sprite the scene draws (the loading bar's work).
  RegisterScene(kSceneTitle, BuildTitle,
                kit::BoardScenePreload({"background", "bg_scroll", "roof", "wall_left", "wall_right", "top_bar", "title_logo",
                                        "popup_small", "octopus_head", "octopus_leg_up", "octopus_leg_down",
                                        "crab_free", "crab_sad", "crab_free_walk", "button_orange", "button_round",
                                        "icon_leader", "icon_rate", "icon_share", "icon_more", "icon_exit",
                                        "icon_crab", "bg_bubble", "baby_crab", "icon_practice", "popup_panel", "hint_plate",
                                        "button_blue", "button_green"}),
                Prefs::EveryCreation);
}
