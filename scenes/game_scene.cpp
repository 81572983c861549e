// The game scene: the board under the roof, walls, the launcher with its aim
// pivot, the level's labels, the popups and the cameras, wired to `Game`.
#include <cmath>
#include <functional>
#include <string>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "engine/animator.h"
#include "engine/tween.h"
#include "game/aim/dot_liner.h"
#include "game/auto/demo_player.h"
#include "game/aim/liner.h"
#include "game/aim/shoot_crab.h"
#include "game/aim/wheel.h"
#include "game/base/d.h"
#include "game/bubble/tile.h"
#include "game/creature/creatures.h"
#include "game/define/define.h"
#include "game/define/layers.h"
#include "game/effect/screen_effects.h"
#include "game/game/board_hints.h"
#include "game/game/dead_zone.h"
#include "game/game/game.h"
#include "game/popup/device_text.h"
#include "game/popup/popups.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"
#include "engine/time.h"
#include "game/data/trans_loader.h"
#include "scenes/board_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

// A text or a label of the table in the player's language.
std::string Text(int index) { return TransLoader::Instance().GetStringAtIndex(index); }
std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// Names a button by the operation it calls, for the state dump.
void Operation(Button& button, const char* name) { button.operation = name; }

GameObject& MakeWall(Scene& scene, const std::string& name, float x, const std::string& sprite) {
  // The art stands at a fixed 3.16 on the side given by the sign of x, while the collider below
  // stands at x itself. Moving the playing field's edge therefore moves the bounce but not the
  // picture.
  GameObject& wall = kit::MakeSprite(scene, name, sprite, {x < 0 ? -3.16f : 3.16f, 0.f, 0.f}, kit::kWalls);
  wall.layer = Layers::FRAME;
  GameObject& edge = scene.CreateObject(name + "Edge", &wall.transform());
  edge.layer = Layers::FRAME;
  edge.transform().SetPosition({x, 0.f, 0.f});
  auto& c = edge.AddComponent<EdgeCollider2D>();
  // The edge runs from -7 to 7, past the top and bottom of the 12.8 high backdrop, so a shot
  // cannot slip round its end within the view.
  c.SetPoints({{0.f, -7.f}, {0.f, 7.f}});
  c.friction = 0.f;
  c.bounciness = 1.f;
  return wall;
}

// The label names the controls of the device the player used last.
void NameControls(TextLabel& label, int pointer, int keys, int pad) {
  auto& words = label.gameObject().AddComponent<DeviceText>();
  words.label = &label;
  words.pointer = pointer;
  words.keys = keys;
  words.pad = pad;
}

GameObject& BuildTutorial(Scene& scene, Game& game) {
  GameObject& root = kit::MakePopupRoot(scene, "PopTutorial");
  auto& tutorial = root.AddComponent<PopTutorial>();
  tutorial.done = [&game] { game.DelayTargetable(); };
  kit::DialogView view = kit::MakeDialog(scene, root,
                                         {.name = "tutorial",
                                          .panel = "popup_small",
                                          .panelAt = {0.f, 0.3f, 0.f},
                                          .titleSize = 0.f,
                                          .advance = "ButtonMain",
                                          .onBack = [&tutorial] { tutorial.Back(); },
                                          .onOpen = [&tutorial] { tutorial.OnOpen(); },
                                          .buttons = {{.operation = "ButtonMain",
                                                       .sprite = "button_green",
                                                       .at = {0.f, -1.4f, 0.f},
                                                       .label = Label(D::Label::BTN_OK),
                                                       .press = [&tutorial] { tutorial.ButtonMain(); },
                                                       .order = 4}}});
  tutorial.popup = view.popup;
  GameObject& finger = kit::MakeSprite(scene, "Finger", "finger", {0.f, 0.75f, 0.f}, kit::kPopup + 3, &root.transform());
  finger.transform().SetLocalScale({0.9f, 0.9f, 1.f});
  // The controls in the words of the device the player used last, then how
  // a crab comes free.
  TextLabel& text = kit::MakeLabel(scene, "Text", Label(D::Label::TUTORIAL), {0.f, -0.2f, 0.f}, 0.32f,
                                   kit::kPopup + 3, &root.transform(), kit::kInk);
  text.outlineWidth = 0.f;
  text.maxWidth = 5.2f;
  NameControls(text, D::Label::TUTORIAL, D::Label::TUTORIAL_KEYS, D::Label::TUTORIAL_PAD);
  TextLabel& crab = kit::MakeLabel(scene, "TextCrab", Label(D::Label::TUTORIAL_CRAB), {0.f, -0.68f, 0.f}, 0.27f,
                                   kit::kPopup + 3, &root.transform(), kit::kInk);
  crab.outlineWidth = 0.f;
  crab.maxWidth = 5.2f;
  return root;
}

// Text printed on a light panel.
void Ink(TextLabel& label) {
  label.color = kit::kInk;
  label.outlineWidth = 0.f;
}

// A soft pulse of a label's alpha, on unscaled time. It never fades below
// what reads clearly: the hint must stay legible at every moment.
class Blink : public Behaviour {
 protected:
  void Update() override {
    clock_ += Time::unscaledDeltaTime;
    // The alpha swings between 0.70 and 1.00, once in about 1.57 s (2 pi / 4). Only graphics on
    // this very object are touched, so the plate behind the hint, a separate object, keeps a
    // steady alpha.
    for (Graphic* g : gameObject().GetComponents<Graphic>()) g->SetAlpha(0.85f + 0.15f * std::cos(clock_ * 4.f));
  }

 private:
  // Starts at 0, where the cosine is 1, so the hint first appears at full alpha.
  float clock_ = 0.f;
};

// "Tap to continue": a full-screen press area with a blinking hint on a dark
// plate, so it reads over the grey board of a loss as over a coloured one.
GameObject& MakeTouchControl(Scene& scene, Transform* parent, std::function<void()> onTap) {
  GameObject& touch = scene.CreateObject("Touch", parent);
  touch.transform().SetLocalPosition({0.f, 0.f, 0.f});
  auto& area = touch.AddComponent<Button>();
  area.size = {30.f, 13.f};
  area.sortingOrder = kit::kPopup + 20;
  area.onClick = std::move(onTap);
  Operation(area, "ButtonMain");
  GameObject& plate = kit::MakeSprite(scene, "HintPlate", "hint_plate", {0.f, 0.f, 0.f}, kit::kPopup + 5,
                                      &touch.transform());
  plate.transform().SetLocalPosition({0.f, -3.55f, 0.f});
  area.frameOn = Ref<GameObject>(&plate);  // not round the whole window
  TextLabel& hint = kit::MakeLabel(scene, "Hint", Label(D::Label::TOUCH), {0.f, 0.f, 0.f}, 0.44f, kit::kPopup + 6,
                                   &touch.transform());
  hint.outlineWidth = 0.05f;
  hint.transform().SetLocalPosition({0.f, -3.55f, 0.f});
  hint.gameObject().AddComponent<Blink>();
  NameControls(hint, D::Label::TOUCH, D::Label::TOUCH_KEYS, D::Label::TOUCH_PAD);
  touch.SetActive(false);
  return touch;
}

// Slowly turns the shine behind the clear popup's crab.
class Spin : public Behaviour {
 public:
  // One full turn takes 9 s at 40 degrees per second. It runs on scaled time, unlike Blink, so it
  // stands still when game time is stopped.
  float degreesPerSecond = 40.f;

 protected:
  void Update() override { transform().Rotate(degreesPerSecond * Time::deltaTime); }
};

// What the clear and the fail popups share: the dim, the panel, a crab that
// pops in, a title and the three result lines.
struct ResultPanel {
  // Plain pointers to objects the scene holds; the struct only carries them from BuildResultPanel
  // to the popup component and can be dropped afterwards.
  GameObject* practice;
  GameObject* crab;
  GameObject* title;
  TextLabel* up;
  TextLabel* count;
  TextLabel* down;
};

// On the popup stack as `name`; the back key waits for its tap, which the
// autoplay presses too.
ResultPanel BuildResultPanel(Scene& scene, GameObject& root, const char* name, const char* crabSprite,
                             const std::string& title, Color accent) {
  kit::MakeDialog(scene, root,
                  {.name = name, .dimSize = {30.f, 13.f}, .panelAt = {0.f, 0.3f, 0.f}, .titleSize = 0.f,
                   .advance = "ButtonMain"});
  Transform* t = &root.transform();
  ResultPanel panel{};
  panel.crab = &kit::MakeSprite(scene, "Crab", crabSprite, {0.f, 1.45f, 0.f}, kit::kPopup + 3, t);
  panel.crab->AddComponent<ElasticZoom>().time = 0.8f;
  panel.crab->transform().SetLocalScale({0.4f, 0.4f, 1.f});
  panel.crab->SetActive(false);
  panel.title = &kit::MakeLabel(scene, "Title", title, {0.f, 3.05f, 0.f}, 0.64f, kit::kPopup + 4, t, accent)
                     .gameObject();
  panel.title->SetActive(false);
  panel.up = &kit::MakeLabel(scene, "ResultUp", "", {0.f, -0.05f, 0.f}, 0.36f, kit::kPopup + 4, t);
  panel.count = &kit::MakeLabel(scene, "Count", "", {0.f, -0.75f, 0.f}, 0.62f, kit::kPopup + 4, t, accent);
  panel.down = &kit::MakeLabel(scene, "ResultDown", "", {0.f, -1.45f, 0.f}, 0.36f, kit::kPopup + 4, t);
  Ink(*panel.up);
  Ink(*panel.down);
  panel.up->maxWidth = panel.down->maxWidth = 5.2f;
  TextLabel& practice = kit::MakeLabel(scene, "Practice", Label(D::Label::PRACTICE_NOTE), {0.f, -2.1f, 0.f}, 0.28f,
                                       kit::kPopup + 4, t, Color::Hex(0x7a4a12));
  practice.outlineWidth = 0.f;
  practice.maxWidth = 5.0f;
  practice.gameObject().SetActive(false);
  panel.practice = &practice.gameObject();
  return panel;
}

void BuildClear(Scene& scene, GameObject& root, const LevelOutcome& level) {
  Transform* t = &root.transform();
  ResultPanel panel =
      BuildResultPanel(scene, root, "clear", "shoot_crab_like", Label(D::Label::CLEAR_TITLE), Color::Hex(0xffe066));
  GameObject& bright = kit::MakeSprite(scene, "Bright", "shine", {0.f, 1.55f, 0.f}, kit::kPopup + 2, t);
  bright.AddComponent<Spin>();
  bright.SetActive(false);
  auto& pop = root.AddComponent<PopClear>();
  pop.level = level;
  pop.objTitle = panel.title;
  pop.objCrab = panel.crab;
  pop.objBright = &bright;
  pop.txtResultUp = panel.up;
  pop.txtCount = panel.count;
  pop.txtResultDown = panel.down;
  pop.objTouch = &MakeTouchControl(scene, t, [&pop] { pop.ButtonMain(); });
  pop.objPractice = panel.practice;

  GameObject& review = scene.CreateObject("Review", t);
  review.transform().SetLocalPosition({0.f, 0.f, 0.f});
  kit::MakeSprite(scene, "ReviewPanel", "popup_small", {0.f, 1.9f, 0.f}, kit::kPopup + 30, &review.transform());
  pop.txtReview = &kit::MakeLabel(scene, "ReviewText", "", {0.f, 2.45f, 0.f}, 0.34f, kit::kPopup + 31,
                                  &review.transform());
  pop.txtReview->maxWidth = 4.8f;
  Ink(*pop.txtReview);
  Button& rate = kit::MakeButton(scene, "BtnRate", "button_green", {-1.3f, 1.25f, 0.f}, kit::kPopup + 32,
                                 [&pop] { pop.ButtonReview(); }, &review.transform(), Text(D::TXT_BTN_RATE), 0.36f);
  rate.transform().SetLocalScale({0.8f, 0.8f, 1.f});
  Operation(rate, "ButtonReview");
  Button& later = kit::MakeButton(scene, "BtnLater", "button_blue", {1.3f, 1.25f, 0.f}, kit::kPopup + 32,
                                  [&pop] { pop.ButtonLater(); }, &review.transform(), Label(D::Label::BTN_LATER), 0.36f);
  later.transform().SetLocalScale({0.8f, 0.8f, 1.f});
  Operation(later, "ButtonLater");
  // Asked over the clear popup, on the stack above it.
  auto& question = review.AddComponent<Popup>();
  question.name = "review";
  question.advance = "ButtonLater";
  review.SetActive(false);
  pop.objReview = &review;
}

void BuildFail(Scene& scene, GameObject& root, const LevelOutcome& level) {
  Transform* t = &root.transform();
  ResultPanel panel =
      BuildResultPanel(scene, root, "fail", "shoot_crab_dislike", Label(D::Label::FAIL_TITLE), Color::Hex(0xff9f8a));
  auto& pop = root.AddComponent<PopFail>();
  pop.level = level;
  pop.objTitle = panel.title;
  pop.objCrab = panel.crab;
  pop.txtResultUp = panel.up;
  pop.txtCount = panel.count;
  pop.txtResultDown = panel.down;
  pop.objTouch = &MakeTouchControl(scene, t, [&pop] { pop.ButtonMain(); });
  pop.objPractice = panel.practice;
}

// Opened over the pause popup by its gear; the level stays held under it.
GameObject& BuildSetting(Scene& scene, Game& game) {
  GameObject& root = kit::MakePopupRoot(scene, "PopSetting");
  auto& pop = root.AddComponent<PopSetting>();
  pop.refreshBubbles = [&game] { game.RefreshBubbleSprites(); };
  pop.spriteOn = kit::Sprite("toggle_on");
  pop.spriteOff = kit::Sprite("toggle_off");
  struct Row {
    const char* icon;
    const char* name;  // of the row's objects: "IconMusic", "TxtMusic", "BtnMusic"
    const char* operation;
    int text;
    void (PopSetting::*press)();
    SpriteRenderer** picture;
    TextLabel** label;
    int hint = -1;  // a line under the row that says what the switch shows
    float y = 0.f;
  };
  // The two aiming switches say what each draws: they are easily taken for
  // one another. Their rows are taller, for the line under them.
  const Row rows[] = {
      {"icon_music", "Music", "BtnMusic", D::Label::MUSIC, &PopSetting::BtnMusic, &pop.btnMusic, &pop.txtMusic, -1,
       2.0f},
      {"icon_effect", "Sound", "BtnEffect", D::Label::EFFECT, &PopSetting::BtnEffect, &pop.btnEffect, &pop.txtEffect,
       -1, 1.32f},
      {"icon_aim", "Aim guide", "BtnAiming", D::Label::AIMING, &PopSetting::BtnAiming, &pop.btnAiming,
       &pop.txtAiming, D::Label::AIMING_HINT, 0.64f},
      {"icon_aim_help", "AimHelp", "BtnAimHelp", D::Label::AIM_HELP, &PopSetting::BtnAimHelp, &pop.btnAimHelp,
       &pop.txtAimHelp, D::Label::AIM_HELP_HINT, -0.38f},
      {"icon_contrast", "HighContrast", "BtnHighContrast", D::Label::HIGH_CONTRAST, &PopSetting::BtnHighContrast,
       &pop.btnHighContrast, &pop.txtHighContrast, -1, -1.4f},
  };
  // The pause popup's own panel size and place: it opens over that popup and
  // covers it whole, so no half of the pause title or buttons shows around it.
  kit::Dialog dialog{.name = "setting",
                     .order = kit::kPopup + 50,
                     .dim = 0.35f,
                     .title = Label(D::Label::SETTING_TITLE),
                     .titleAt = {0.f, 2.7f, 0.f},
                     .titleSize = 0.56f,
                     .holdsTime = true,
                     .advance = "BtnClose",
                     .onBack = [&pop] { pop.popup->Close(); },
                     .onOpen = [&pop] { pop.SetButton(); }};
  for (const Row& r : rows) {
    auto press = r.press;
    dialog.buttons.push_back({.operation = r.operation,
                              .sprite = "toggle_off",
                              .at = {1.55f, r.y, 0.f},
                              .press = [&pop, press] { (pop.*press)(); }});
  }
  dialog.buttons.push_back({.operation = "BtnClose",
                            .at = {0.f, -2.12f, 0.f},
                            .scale = {0.8f, 0.8f, 1.f},
                            .label = Label(D::Label::BTN_CLOSE),
                            .press = [&pop] { pop.BtnClose(); }});
  kit::DialogView view = kit::MakeDialog(scene, root, std::move(dialog));
  pop.popup = view.popup;
  pop.txtTitle = view.title;
  const int o = kit::kPopup + 50;
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    kit::MakeSprite(scene, std::string("Icon") + r.name, r.icon, {-1.75f, r.y, 0.f}, o + 2, &root.transform());
    TextLabel& label = kit::MakeLabel(scene, std::string("Txt") + r.name, Label(r.text), {-0.35f, r.y, 0.f}, 0.38f,
                                      o + 2, &root.transform());
    *r.label = &label;
    Ink(label);
    if (r.hint >= 0) {
      // Under the icon, the name and the switch, across the panel.
      TextLabel& hint = kit::MakeLabel(scene, std::string("Hint") + r.name, Label(r.hint), {0.f, r.y - 0.5f, 0.f},
                                       0.24f, o + 2, &root.transform());
      Ink(hint);
    }
    view.buttons[i]->gameObject().name = std::string("Btn") + r.name;
    *r.picture = view.buttons[i]->gameObject().GetComponent<SpriteRenderer>();
  }
  Button& close = *view.Find("BtnClose");
  pop.btnClose = &close.gameObject();
  pop.txtClose = close.gameObject().transform().childCount() > 0
                     ? close.gameObject().transform().GetChild(0)->gameObject().GetComponent<TextLabel>()
                     : nullptr;
  return root;
}

// The pause popup: it holds the level; its gear opens the settings over it.
GameObject& BuildPause(Scene& scene, Game& game, GameObject& setting) {
  GameObject& root = kit::MakePopupRoot(scene, "PopPause");
  auto& pop = root.AddComponent<PopPause>();
  pop.hide = [&game] { game.HidePause(); };
  struct Entry {
    const char* name;
    const char* icon;
    void (PopPause::*press)();
    TextLabel** label;
  };
  const Entry entries[] = {
      {"BtnRanking", "icon_leader", &PopPause::BtnRanking, &pop.txtButton1},
      {"BtnRate", "icon_rate", &PopPause::BtnRate, &pop.txtButton2},
      {"BtnShare", "icon_share", &PopPause::BtnShare, &pop.txtButton3},
      {"BtnOtherGames", "icon_more", &PopPause::BtnOtherGames, &pop.txtButton4},
      {"BtnHome", "icon_home", &PopPause::BtnHome, &pop.txtButton5},
  };
  constexpr float kTop = 1.05f, kStep = 0.88f;
  kit::Dialog dialog{.name = "pause",
                     .title = Label(D::Label::PAUSE_TITLE),
                     .holdsTime = true,
                     .advance = "BtnResume",
                     // At once and silently, as the pause key closes it.
                     .onBack = [&game] { game.HidePause(); },
                     .onOpen = [&pop] { pop.OnOpen(); },
                     .buttons = {{.operation = "BtnResume",
                                  .sprite = "button_green",
                                  .at = {0.f, 2.05f, 0.f},
                                  .scale = {0.9f, 0.85f, 1.f},
                                  .label = Label(D::Label::BTN_RESUME),
                                  .labelSize = 0.44f,
                                  .press = [&pop] { pop.BtnResume(); }}}};
  float y = kTop;
  for (const Entry& e : entries) {
    auto press = e.press;
    dialog.buttons.push_back(
        {.operation = e.name, .at = {0.f, y, 0.f}, .scale = {0.9f, 0.8f, 1.f}, .press = [&pop, press] { (pop.*press)(); }});
    y -= kStep;
  }
  dialog.buttons.push_back({.operation = "BtnSetting", .sprite = "icon_settings", .at = {2.2f, 3.05f, 0.f},
                            .press = [&setting] {
                              SoundManager::Instance().PlayButton();
                              setting.SetActive(true);
                            }});
  kit::DialogView view = kit::MakeDialog(scene, root, std::move(dialog));
  pop.popup = view.popup;
  pop.txtTitle = view.title;
  const int o = kit::kPopup + 2;
  y = kTop;
  for (const Entry& e : entries) {
    // Inside the button's rounded left end, not over its edges.
    kit::MakeSprite(scene, std::string(e.name) + "Icon", e.icon, {-0.95f, y, 0.f}, o + 2, &root.transform())
        .transform()
        .SetLocalScale({0.7f, 0.7f, 1.f});
    *e.label = &kit::MakeLabel(scene, std::string(e.name) + "Label", "", {0.3f, y, 0.f}, 0.34f, o + 2,
                               &root.transform());
    y -= kStep;
  }
  return root;
}

// "Do you want to quit?": asked when the window is closed in a level.
GameObject& BuildExit(Scene& scene) {
  GameObject& root = kit::MakePopupRoot(scene, "PopExit");
  auto& pop = root.AddComponent<PopExit>();
  kit::DialogView view = kit::MakeDialog(
      scene, root,
      {.name = "exit",
       .order = kit::kPopup + 70,
       .panel = "popup_small",
       .title = "",
       .titleAt = {0.f, 1.45f, 0.f},
       .titleSize = 0.6f,
       .holdsTime = true,
       .advance = "BtnResume",
       // Closes at once, silently.
       .onBack = [&pop] { pop.popup->Close(); },
       .onOpen = [&pop] { pop.OnOpen(); },
       .buttons = {{.operation = "BtnResume", .sprite = "button_green", .at = {-1.25f, -0.7f, 0.f},
                    .scale = {0.75f, 0.8f, 1.f}, .label = Label(D::Label::BTN_RESUME), .labelSize = 0.4f,
                    .press = [&pop] { pop.BtnResume(); }},
                   {.operation = "BtnExit", .sprite = "button_orange", .at = {1.25f, -0.7f, 0.f},
                    .scale = {0.75f, 0.8f, 1.f}, .label = Label(D::Label::BTN_EXIT), .labelSize = 0.4f,
                    .press = [&pop] { pop.BtnExit(); }}}});
  pop.popup = view.popup;
  pop.txtTitle = view.title;
  pop.txtPopTitle = &kit::MakeLabel(scene, "Question", "", {0.f, 0.55f, 0.f}, 0.42f, kit::kPopup + 72, &root.transform());
  Ink(*pop.txtPopTitle);
  return root;
}

void BuildGame(Scene& scene, SceneSetup& setup) {
  GameObject& camMain = MakeMainCamera(scene, setup);
  CameraShake& shake = camMain.AddComponent<CameraShake>();
  GameObject& camGray = scene.CreateObject("Gray Camera");
  Camera& grey = camGray.AddComponent<Camera>();
  grey.grayscale = true;
  grey.grayscaleBelowOrder = kit::kPopup;  // the result popup stays in colour
  camGray.SetActive(false);

  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  kit::MakeBgScroll(scene);
  MakeWall(scene, "WallLeft", G::MIN_X, "wall_left");
  MakeWall(scene, "WallRight", G::MAX_X, "wall_right");

  // The roof; its contact object sits where a roof snap puts row 0 at START_Y.
  GameObject& roof = scene.CreateObject("Roof");
  roof.transform().SetPosition({0.f, G::START_Y + G::DIST_FROM_ROOF, 0.f});
  kit::MakeSprite(scene, "RoofArt", "roof", {0.f, G::START_Y + G::DIST_FROM_ROOF + 0.5f, 0.f}, kit::kRoof,
                  &roof.transform());
  GameObject& contact = scene.CreateObject("RoofContact", &roof.transform());
  contact.tag = "Roof";
  contact.layer = Layers::FRAME;
  contact.transform().SetLocalPosition({0.f, 0.f, 0.f});
  auto& roofBox = contact.AddComponent<BoxCollider2D>();
  roofBox.SetSize({G::MAX_X - G::MIN_X, 0.46f});  // its lower edge is the top of a row-0 bubble

  // The loss line, shown faintly when the board comes near it, and the
  // shots left before the next descent as marks on the roof.
  GameObject& hintsObj = scene.CreateObject("BoardHints");
  BoardHints& hints = hintsObj.AddComponent<BoardHints>();
  GameObject& lossLine = scene.CreateObject("LossLine");
  auto& lossDots = lossLine.AddComponent<LineRenderer>();
  lossDots.texture = kit::Sprite("dot");
  lossDots.width = 0.12f;
  lossDots.color = Color::Hex(0xff8a6a, BoardHints::kLineAlpha);
  lossDots.sortingOrder = kit::kBoard - 1;
  lossLine.SetActive(false);
  hints.objLossLine = &lossLine;
  constexpr int kMarks = 8;  // the longest roof cycle
  for (int i = 0; i < kMarks; ++i) {
    GameObject& mark = kit::MakeSprite(scene, "ShotMark", "marker", {0.f, 0.f, 0.f}, kit::kRoof + 1, &roof.transform());
    mark.transform().SetLocalPosition({(static_cast<float>(i) - (kMarks - 1) / 2.f) * 0.3f, 0.12f, 0.f});
    mark.transform().SetLocalScale({0.9f, 0.9f, 1.f});
    hints.marks.push_back(mark.GetComponent<SpriteRenderer>());
  }

  // Top bar: level, freed/total crabs of this level, pause.
  GameObject& topBar = kit::MakeSprite(scene, "TopBar", "top_bar", {0.f, 5.8f, 0.f}, kit::kHud);
  TextLabel& txtLevel = kit::FitTo(kit::MakeLabel(scene, "TxtLevel", "LEVEL 1", {-2.05f, 5.82f, 0.f}, 0.46f,
                                                  kit::kHudText, &topBar.transform()),
                                   kit::kTopBarLevelWidth);
  kit::MakeSprite(scene, "FishIcon", "icon_crab", {kit::kTopBarIconX, 5.82f, 0.f}, kit::kHudText, &topBar.transform());
  TextLabel& txtFish = kit::FitTo(kit::MakeLabel(scene, "TxtFish", "0/0", {kit::kTopBarCountX, 5.82f, 0.f}, 0.46f,
                                                 kit::kHudText, &topBar.transform()),
                                  kit::kTopBarCountWidth);
  txtFish.alignment = TextAlign::Left;
  Button& pause = kit::MakeButton(scene, "BtnPause", "btn_pause", {2.85f, 5.82f, 0.f}, kit::kHudText, [] {
    if (Game* game = Game::instance.get()) {
      SoundManager::Instance().PlayButton();
      game->ShowPause();
    }
  });
  Operation(pause, "ShowPause");
  // P, Escape and a pad's Start reach it; during play Space and Return
  // shoot, so the focus ring leaves it out.
  pause.focusable = false;

  // Running rescue total, on the sea floor.
  // The count grows to the right, towards the wall, and shrinks before it reaches it.
  // Under the top bar, so that it goes with the level's bars when a clear
  // hides them and empties the count (no crab left without its number).
  kit::MakeSprite(scene, "TotalIcon", "icon_crab", {1.2f, -5.95f, 0.f}, kit::kHudText, &topBar.transform());
  TextLabel& txtTotal =
      kit::FitTo(kit::MakeLabel(scene, "TxtTotalCrab", "0x", {1.55f, -5.95f, 0.f}, 0.4f, kit::kHudText), 1.3f);
  txtTotal.alignment = TextAlign::Left;

  // Launcher and the aim pivot (the current bubble hangs 0.4 above the pivot).
  const Vector3 pivotPos{G::posCur.x, G::posCur.y - G::posCurLocal.y, 0.f};
  kit::MakeSprite(scene, "Launcher", "launcher", {0.f, pivotPos.y - 0.25f, 0.f}, kit::kBoard - 3);
  GameObject& liner = scene.CreateObject("AimPivot");
  liner.transform().SetPosition(pivotPos);
  kit::MakeSprite(scene, "Arrow", "aim_pivot_arrow", {pivotPos.x, pivotPos.y + 0.5f, 0.f}, kit::kBoard - 2,
                  &liner.transform());
  GameObject& sL = scene.CreateObject("PreviewRadius", &liner.transform());
  sL.transform().SetLocalPosition({0.f, kit::kBubbleRadius, 0.f});
  GameObject& ghost = kit::MakeSprite(scene, "Ghost", "ghost_bubble", pivotPos, kit::kBoard + 2);
  ghost.SetActive(false);
  GameObject& p1 = kit::MakeSprite(scene, "P1", "marker", pivotPos, kit::kBoard + 3);
  GameObject& p2 = kit::MakeSprite(scene, "P2", "marker", pivotPos, kit::kBoard + 3);
  p1.SetActive(false);
  p2.SetActive(false);
  auto makeDots = [&scene](const std::string& name) -> DotLiner& {
    GameObject& go = scene.CreateObject(name);
    auto& line = go.AddComponent<LineRenderer>();
    line.texture = kit::Sprite("dot");
    line.width = 0.2f;
    return go.AddComponent<DotLiner>();
  };
  Liner& aim = liner.AddComponent<Liner>();
  aim.objGhost = &ghost;
  aim.p1 = &p1;
  aim.p2 = &p2;
  aim.sL = &sL;
  aim.dotLiner1 = &makeDots("DotLine1");
  aim.dotLiner2 = &makeDots("DotLine2");
  liner.SetActive(false);

  // The launcher crab and the wheel.
  GameObject& crabObj = kit::MakeSprite(scene, "LauncherCrab", "shoot_crab_idle", {1.6f, -4.72f, 0.f}, kit::kLauncher);
  crabObj.transform().SetLocalScale({0.85f, 0.85f, 1.f});
  crabObj.AddComponent<Animator>();
  ShootCrab& shootCrab = crabObj.AddComponent<ShootCrab>();
  CrabPoses& poses = crabObj.AddComponent<CrabPoses>();
  poses.body = crabObj.GetComponent<SpriteRenderer>();
  poses.idle = kit::Sprite("shoot_crab_idle");
  poses.aim = kit::Sprite("shoot_crab_aim");
  poses.like = kit::Sprite("shoot_crab_like");
  poses.dislike = kit::Sprite("shoot_crab_dislike");
  GameObject& wheelObj = kit::MakeSprite(scene, "Wheel", "wheel", {0.72f, -4.62f, 0.f}, kit::kBoard - 4);
  Wheel& wheel = wheelObj.AddComponent<Wheel>();
  aim.scriptWheel = &wheel;
  aim.scriptCrab = &shootCrab;

  // Below the loss line: a placed bubble in here ends the level at once.
  GameObject& dead = scene.CreateObject("DeadZone");
  dead.layer = Layers::DEAD_ZONE;
  dead.transform().SetPosition({0.f, -2.95f, 0.f});
  auto& deadBox = dead.AddComponent<BoxCollider2D>();
  deadBox.SetSize({G::MAX_X - G::MIN_X, 0.5f});
  deadBox.SetTrigger(true);
  dead.AddComponent<DeadZone>();

  // Ambient life.
  GameObject& seaCrab = kit::MakeSprite(scene, "SeaCrab", "moving_crab", {-1.8f, -5.55f, 0.f}, kit::kDecor + 2);
  seaCrab.transform().SetLocalScale({0.6f, 0.6f, 1.f});
  seaCrab.AddComponent<Animator>();
  auto& seaWalk = seaCrab.AddComponent<WalkCycle>();
  seaWalk.body = seaCrab.GetComponent<SpriteRenderer>();
  seaWalk.frameA = kit::Sprite("moving_crab");
  auto& mover = seaCrab.AddComponent<MovingCrab>();
  mover.RIGHT_SCALE = {0.6f, 0.6f, 1.f};
  mover.LEFT_SCALE = {-0.6f, 0.6f, 1.f};
  mover.minX = -2.6f;
  mover.maxX = 0.9f;
  struct FishSpot { const char* sprite; float y; float scale; float alpha; };
  for (const FishSpot& f : {FishSpot{"fish_a", -3.05f, 0.7f, 0.9f}, FishSpot{"fish_b", 0.9f, 0.55f, 0.45f}}) {
    GameObject& fish = kit::MakeSprite(scene, "Fish", f.sprite, {0.f, f.y, 0.f}, kit::kDecor + 1);
    fish.GetComponent<SpriteRenderer>()->color.a = f.alpha;
    auto& swim = fish.AddComponent<MovingFish>();
    swim.RIGHT_SCALE = {f.scale, f.scale, 1.f};
    swim.LEFT_SCALE = {-f.scale, f.scale, 1.f};
    swim.minX = -2.5f;
    swim.maxX = 2.5f;
    swim.minSpeed = 0.3f;
    swim.maxSpeed = 0.9f;
  }

  GameObject& hurry = scene.CreateObject("HurryUp");
  GameObject& cover = kit::MakeSprite(scene, "Cover", "hurry_cover", {0.f, 0.f, 0.f}, kit::kHurry, &hurry.transform());
  hurry.AddComponent<FadeInOut>().objBlind = &cover;
  hurry.SetActive(false);

  // The title's demo: the autoplay's hand and a "DEMO" banner (only in a demo).
  GameObject& demo = scene.CreateObject("Demo");
  kit::MakeSprite(scene, "DemoPlate", "hint_plate", {0.f, -5.35f, 0.f}, kit::kHurry + 5, &demo.transform());
  kit::MakeLabel(scene, "TxtDemo", Label(D::Label::DEMO), {0.f, -5.35f, 0.f}, 0.5f, kit::kHurry + 6, &demo.transform(),
                 Color::Hex(0xffe066));
  demo.AddComponent<DemoPlayer>();

  GameObject& gameObj = scene.CreateObject("Game");
  Game& game = gameObj.AddComponent<Game>();
  const LevelOutcome outcome{[&game] { return game.miFreeFishCount; }, [&game] { return game.miRoofDescents; }};
  // The popups, made after the level that they call back.
  GameObject& popExit = BuildExit(scene);
  GameObject& popTutorial = BuildTutorial(scene, game);
  GameObject& popSetting = BuildSetting(scene, game);
  GameObject& popPause = BuildPause(scene, game, popSetting);
  // The result popups are laid out in place, then moved aside: the clear
  // popup slides in from the right, the fail popup from the left.
  GameObject& popClear = kit::MakePopupRoot(scene, "PopClear");
  BuildClear(scene, popClear, outcome);
  popClear.transform().SetPosition({8.f, 0.f, 0.f});
  GameObject& popFail = kit::MakePopupRoot(scene, "PopFail");
  BuildFail(scene, popFail, outcome);
  popFail.transform().SetPosition({-8.f, 0.f, 0.f});

  game.objRoof = &roof;
  game.objHurryUp = &hurry;
  game.pfBubble = kit::BuildBubble;
  game.objLiner = &liner;
  game.txtLevel = &txtLevel;
  game.txtFish = &txtFish;
  game.txtTotalCrab = &txtTotal;
  game.btnPause = &pause.gameObject();
  game.objTopBar = &topBar;
  game.scriptCrab = &shootCrab;
  game.scriptCamera = &shake;
  game.sprBubble = kit::BubblePictures();
  game.sprBubbleHC = kit::BubblePicturesHighContrast();
  game.popPause = &popPause;
  game.popClear = &popClear;
  game.popFail = &popFail;
  game.popTutorial = &popTutorial;
  game.popSetting = &popSetting;
  game.popExit = &popExit;
  game.objCamMain = &camMain;
  game.objCamGray = &camGray;
  aim.targetable = [&game] { return game.Targetable(); };
  aim.shoot = [&game](Vector2 dir) { game.Shoot(dir); };
  aim.backKey = [&game] { game.OnBackKey(); };
  aim.pauseKey = [&game] { game.OnPauseKey(); };
  wheel.onTurn = [&game] { game.ResetHurryUp(); };
}

}  // namespace

void RegisterGameScene() {
  // Every sprite the scene draws: a background load reads and rasterises
  // them before the switch (the loading bar's work).
  RegisterScene(kSceneGame, BuildGame,
                kit::BoardScenePreload(
                    {"background", "roof", "wall_left", "wall_right", "top_bar", "launcher", "popup_panel",
                     "popup_small", "shine", "hurry_cover", "hint_plate", "baby_crab", "explosion", "crab_free",
                     "crab_free_walk", "aim_pivot_arrow", "ghost_bubble", "marker", "dot", "wheel", "shoot_crab_idle",
                     "shoot_crab_aim", "shoot_crab_like", "shoot_crab_dislike", "moving_crab", "fish_a", "fish_b",
                     "btn_pause", "icon_crab", "button_blue", "button_green", "button_orange", "finger", "toggle_on",
                     "toggle_off", "icon_music", "icon_effect", "icon_aim", "icon_aim_help", "icon_contrast",
                     "icon_settings", "icon_leader", "icon_rate", "icon_share", "icon_more", "icon_home", "bg_scroll"}));
}
