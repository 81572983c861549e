// The game scene: the board under the roof, walls, the launcher with its aim
// pivot, the level's labels, the popups and the cameras, wired to `Game`.
#include <string>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/scene.h"
#include "game/aim/dot_liner.h"
#include "game/aim/liner.h"
#include "game/bubble/tile.h"
#include "game/define/define.h"
#include "game/game/game.h"
#include "game/popup/pop_tutorial.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"
#include "scenes/scene_kit.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

constexpr float kBubbleRadius = 0.37f;  // half a spacing: a shot touches one spacing from a centre
constexpr int kLayerBoard = 0;
constexpr int kLayerFrame = 8;          // walls and roof: the guide's second ray looks for these

const char* const kBubbleSprites[8] = {"bubble_red",  "bubble_green", "bubble_purple", "bubble_silver",
                                       "bubble_blue", "bubble_brown", "bubble_yellow", "bubble_orange"};

// The bubble template: picture, trapped crab, a still body and a collider
// that stays off until the bubble is placed or fired.
void BuildBubble(GameObject& root) {
  Scene& scene = root.scene();
  root.name = "Bubble";
  root.tag = "Bubble";
  root.layer = kLayerBoard;
  auto& sr = root.AddComponent<SpriteRenderer>();
  sr.sortingOrder = kit::kBoard;
  auto& body = root.AddComponent<Rigidbody2D>();
  body.SetBodyType(RigidbodyType2D::Static);
  body.SetGravityScale(0.f);
  body.SetFreezeRotation(true);
  auto& collider = root.AddComponent<CircleCollider2D>();
  collider.SetRadius(kBubbleRadius);
  collider.friction = 0.f;
  collider.bounciness = 1.f;
  collider.SetEnabled(false);
  GameObject& baby = kit::MakeSprite(scene, "Baby", "baby_crab", root.transform().position(), kit::kBaby,
                                     &root.transform());
  baby.transform().SetLocalPosition({0.f, -0.02f, 0.f});
  baby.SetActive(false);
  auto& tile = root.AddComponent<Tile>();
  tile.srColor = &sr;
  tile.objBaby = &baby;
}

GameObject& MakeWall(Scene& scene, const std::string& name, float x, const std::string& sprite) {
  GameObject& wall = kit::MakeSprite(scene, name, sprite, {x < 0 ? -3.16f : 3.16f, 0.f, 0.f}, kit::kWalls);
  wall.layer = kLayerFrame;
  GameObject& edge = scene.CreateObject(name + "Edge", &wall.transform());
  edge.layer = kLayerFrame;
  edge.transform().SetPosition({x, 0.f, 0.f});
  auto& c = edge.AddComponent<EdgeCollider2D>();
  c.SetPoints({{0.f, -7.f}, {0.f, 7.f}});
  c.friction = 0.f;
  c.bounciness = 1.f;
  return wall;
}

GameObject& MakePopupRoot(Scene& scene, const std::string& name) {
  GameObject& root = scene.CreateObject(name);
  root.SetActive(false);
  return root;
}

void BuildTutorial(Scene& scene, GameObject& root, bool english) {
  kit::MakeDim(scene, &root.transform(), kit::kPopup);
  kit::MakeSprite(scene, "Panel", "popup_small", {0.f, 0.3f, 0.f}, kit::kPopup + 1, &root.transform());
  GameObject& finger = kit::MakeSprite(scene, "Finger", "finger", {0.f, 0.75f, 0.f}, kit::kPopup + 3, &root.transform());
  finger.transform().SetLocalScale({0.9f, 0.9f, 1.f});
  kit::MakeLabel(scene, "Text", english ? "Drag to aim, release to shoot!" : "드래그해서 조준하고 손을 떼면 발사!",
                 {0.f, -0.45f, 0.f}, 0.3f, kit::kPopup + 3, &root.transform());
  auto& tutorial = root.AddComponent<PopTutorial>();
  kit::MakeButton(scene, "BtnOk", "button_green", {0.f, -1.4f, 0.f}, kit::kPopup + 4,
                  [&tutorial] { tutorial.ButtonMain(); }, &root.transform(), english ? "OK" : "확인");
}

void BuildGame(Scene& scene) {
  const bool english = DataManager::Instance().GetIsEnglish();

  GameObject& camMain = scene.CreateObject("Main Camera");
  camMain.tag = "MainCamera";
  camMain.AddComponent<Camera>();
  GameObject& camGray = scene.CreateObject("Gray Camera");
  camGray.AddComponent<Camera>().grayscale = true;
  camGray.SetActive(false);

  MakeSoundManager(scene);

  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  MakeWall(scene, "WallLeft", G::MIN_X, "wall_left");
  MakeWall(scene, "WallRight", G::MAX_X, "wall_right");

  // The roof; its contact object sits where a roof snap puts row 0 at START_Y.
  GameObject& roof = scene.CreateObject("Roof");
  roof.transform().SetPosition({0.f, G::START_Y + G::DIST_FROM_ROOF, 0.f});
  kit::MakeSprite(scene, "RoofArt", "roof", {0.f, G::START_Y + G::DIST_FROM_ROOF + 0.5f, 0.f}, kit::kRoof,
                  &roof.transform());
  GameObject& contact = scene.CreateObject("RoofContact", &roof.transform());
  contact.tag = "Roof";
  contact.layer = kLayerFrame;
  contact.transform().SetLocalPosition({0.f, 0.f, 0.f});
  auto& roofBox = contact.AddComponent<BoxCollider2D>();
  roofBox.SetSize({G::MAX_X - G::MIN_X, 0.46f});  // its lower edge is the top of a row-0 bubble

  // Top bar: level, freed/total crabs of this level, pause.
  GameObject& topBar = kit::MakeSprite(scene, "TopBar", "top_bar", {0.f, 5.8f, 0.f}, kit::kHud);
  TextLabel& txtLevel = kit::MakeLabel(scene, "TxtLevel", "LEVEL 1", {-2.05f, 5.82f, 0.f}, 0.46f, kit::kHudText,
                                       &topBar.transform());
  kit::MakeSprite(scene, "FishIcon", "icon_crab", {0.05f, 5.82f, 0.f}, kit::kHudText, &topBar.transform());
  TextLabel& txtFish = kit::MakeLabel(scene, "TxtFish", "0/0", {0.85f, 5.82f, 0.f}, 0.46f, kit::kHudText,
                                      &topBar.transform());
  Button& pause = kit::MakeButton(scene, "BtnPause", "btn_pause", {2.85f, 5.82f, 0.f}, kit::kHudText, {});

  // Running rescue total, on the sea floor.
  kit::MakeSprite(scene, "TotalIcon", "icon_crab", {1.75f, -5.95f, 0.f}, kit::kHudText);
  TextLabel& txtTotal = kit::MakeLabel(scene, "TxtTotalCrab", "0x", {2.55f, -5.95f, 0.f}, 0.4f, kit::kHudText);

  // Launcher and the aim pivot (the current bubble hangs 0.4 above the pivot).
  const Vector3 pivotPos{G::posCur.x, G::posCur.y - G::posCurLocal.y, 0.f};
  kit::MakeSprite(scene, "Launcher", "launcher", {0.f, pivotPos.y - 0.25f, 0.f}, kit::kLauncher);
  GameObject& liner = scene.CreateObject("AimPivot");
  liner.transform().SetPosition(pivotPos);
  kit::MakeSprite(scene, "Arrow", "aim_pivot_arrow", {pivotPos.x, pivotPos.y + 0.5f, 0.f}, kit::kLauncher + 1,
                  &liner.transform());
  GameObject& sL = scene.CreateObject("PreviewRadius", &liner.transform());
  sL.transform().SetLocalPosition({0.f, kBubbleRadius, 0.f});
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

  kit::MakeSprite(scene, "LauncherCrab", "shoot_crab_idle", {1.55f, -4.75f, 0.f}, kit::kLauncher);

  GameObject& hurry = kit::MakeSprite(scene, "HurryUp", "hurry_cover", {0.f, 0.f, 0.f}, kit::kHurry);
  hurry.SetActive(false);

  GameObject& popTutorial = MakePopupRoot(scene, "PopTutorial");
  BuildTutorial(scene, popTutorial, english);
  GameObject& popPause = MakePopupRoot(scene, "PopPause");
  GameObject& popClear = MakePopupRoot(scene, "PopClear");
  GameObject& popFail = MakePopupRoot(scene, "PopFail");

  GameObject& gameObj = scene.CreateObject("Game");
  Game& game = gameObj.AddComponent<Game>();
  game.objRoof = &roof;
  game.objHurryUp = &hurry;
  game.pfBubble = BuildBubble;
  game.objLiner = &liner;
  game.txtLevel = &txtLevel;
  game.txtFish = &txtFish;
  game.txtTotalCrab = &txtTotal;
  game.btnPause = &pause.gameObject();
  game.objTopBar = &topBar;
  for (int i = 0; i < 8; ++i) game.sprBubble[static_cast<size_t>(i)] = kit::Sprite(kBubbleSprites[i]);
  game.popPause = &popPause;
  game.popClear = &popClear;
  game.popFail = &popFail;
  game.popTutorial = &popTutorial;
  game.objCamMain = &camMain;
  game.objCamGray = &camGray;
}

}  // namespace

void RegisterGameScene() {
  std::vector<std::string> preload;
  for (const char* s : kBubbleSprites) preload.push_back(std::string("Sprites/") + s);
  for (const char* s : {"background", "roof", "wall_left", "wall_right", "top_bar", "launcher", "baby_crab"})
    preload.push_back(std::string("Sprites/") + s);
  SceneManager::Register(kSceneGame, BuildGame, preload);
}
