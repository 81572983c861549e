// The board bubble, shared by every scene that shows a board.
#include "scenes/board_kit.h"

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/tween.h"
#include "engine/animator.h"
#include "game/bubble/tile.h"
#include "game/creature/creatures.h"
#include "game/define/define.h"
#include "game/define/layers.h"
#include "game/effect/screen_effects.h"
#include "game/sound/sound_manager.h"
#include "scenes/scene_kit.h"

using namespace engine;

namespace kit {

namespace {

// The pop effect: a burst that swells, fades and removes itself.
void BuildExplosion(GameObject& root) {
  // Plays by itself once built: both tweens start here and the timed destroy ends it. The low
  // start scale and the fast ease-out make most of the swelling happen at the beginning, while the
  // ease-in holds the picture opaque until late.
  auto& sr = root.AddComponent<SpriteRenderer>();
  sr.sprite = kit::Sprite("explosion");
  sr.sortingOrder = kit::kBoard + 5;
  root.transform().SetLocalScale({0.6f, 0.6f, 1.f});
  Tween::Scale(root, {1.25f, 1.25f, 1.f}, 0.3f).SetEase(Ease::OutExpo);
  Tween::Alpha(root, 0.f, 0.35f).SetEase(Ease::InQuad);
  root.AddComponent<VolumeExplosion>();
  // Must outlast both tweens: the swelling takes 0.3 s and the fade 0.35 s, so 0.4 s removes the
  // object only once it is invisible. Raise this too when either tween is made longer.
  root.AddComponent<TimedDestroy>().destroyTime = 0.4f;
}

}  // namespace

// A freed baby crab: it drops to the sea floor and wanders off.
void BuildFreeCrab(GameObject& root) {
  Scene& scene = root.scene();
  root.transform().SetLocalScale({0.35f, 0.35f, 1.f});
  root.AddComponent<Animator>();
  GameObject& body = kit::MakeSprite(scene, "Body", "crab_free", root.transform().position(), kit::kBoard + 6,
                                     &root.transform());
  // The walk frames go on the child's renderer, not on the root, so the root carries the movement
  // and the scale while the child only changes its picture.
  auto& walk = root.AddComponent<WalkCycle>();
  walk.body = body.GetComponent<SpriteRenderer>();
  walk.frameA = kit::Sprite("crab_free");
  walk.frameB = kit::Sprite("crab_free_walk");
  auto& crab = root.AddComponent<BabyCrab>();
  // Kept 0.3 inside each side limit, because the position is the crab's centre and its picture
  // reaches out to both sides.
  crab.minX = G::MIN_X + 0.3f;
  crab.maxX = G::MAX_X - 0.3f;
  // The sea floor under the launcher: higher up, the crab walks over the
  // next bubble beside it and hides its colour.
  crab.minY = -5.45f;
}


// Usable as a prefab function: Game keeps it in pfBubble. It sets no colour, so whoever makes the
// bubble must still choose its picture.
void BuildBubble(GameObject& root) {
  Scene& scene = root.scene();
  root.name = "Bubble";
  root.tag = "Bubble";
  root.layer = Layers::BOARD;
  // Made at the launcher's full scale: a shot grows to it and keeps it once
  // placed, so it matches the board's bubbles in picture and collider.
  const float scale = G::scaleBubble.x;
  root.transform().SetLocalScale(G::scaleBubble);
  auto& sr = root.AddComponent<SpriteRenderer>();
  // Sizes below are in local units, so each world size is divided by the root's scale, which
  // multiplies it back. With a scale of 0.5, the radius 0.38 becomes 0.76 here and 0.38 again in
  // the world. A size written without the division would change with G::scaleBubble.
  sr.size = {G::INTERVAL / scale, G::INTERVAL / scale};
  sr.sortingOrder = kit::kBoard;
  auto& body = root.AddComponent<Rigidbody2D>();
  body.SetBodyType(RigidbodyType2D::Static);
  body.SetGravityScale(0.f);
  body.SetFreezeRotation(true);
  auto& collider = root.AddComponent<CircleCollider2D>();
  collider.SetRadius(kBubbleRadius / scale);
  // No friction and full bounce, the same values as the side walls in the game scene, so a contact
  // takes no speed from a shot.
  collider.friction = 0.f;
  collider.bounciness = 1.f;
  collider.SetEnabled(false);
  GameObject& baby = kit::MakeSprite(scene, "Baby", "baby_crab", root.transform().position(), kit::kBaby,
                                     &root.transform());
  baby.transform().SetLocalPosition({0.f, -0.02f / scale, 0.f});
  // Cancels the root's scale, so the crab is drawn at its own picture size. The offset above is
  // divided for the same reason and stays 0.02 below the centre in world units.
  baby.transform().SetLocalScale({1.f / scale, 1.f / scale, 1.f});
  baby.SetActive(false);
  auto& tile = root.AddComponent<Tile>();
  // Plain pointers to this object's own renderer and to its child: they hold only as long as the
  // bubble keeps both.
  tile.srColor = &sr;
  tile.objBaby = &baby;
  // These two are builder functions, not objects: nothing is made until one is called with a fresh
  // root.
  tile.pfExplosion = BuildExplosion;
  tile.pfCrab = BuildFreeCrab;
}

// Index i here, in the high-contrast array and in kBubbleSprites is the same colour, so the two
// picture sets can be swapped without translating an index.
std::array<const engine::Sprite*, 8> BubblePictures() {
  std::array<const engine::Sprite*, 8> pictures{};
  for (size_t i = 0; i < pictures.size(); ++i) pictures[i] = kit::Sprite(kBubbleSprites[i]);
  return pictures;
}

void MakeBgScroll(Scene& scene) {
  GameObject& scroll = kit::MakeSprite(scene, "BgScroll", "bg_scroll", {0.f, 0.f, 0.f}, kit::kBackground + 1);
  scroll.GetComponent<SpriteRenderer>()->size = {7.2f, 12.8f};
  scroll.AddComponent<BgScroll>();
}

// Pictures only: these walls and this roof have no colliders. The game scene makes its own with
// colliders, at the same places, so a moved wall or roof must be changed there too.
void BuildBoardFrame(Scene& scene) {
  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  MakeBgScroll(scene);
  kit::MakeSprite(scene, "WallLeft", "wall_left", {-3.16f, 0.f, 0.f}, kit::kWalls);
  kit::MakeSprite(scene, "WallRight", "wall_right", {3.16f, 0.f, 0.f}, kit::kWalls);
  kit::MakeSprite(scene, "RoofArt", "roof", {0.f, G::START_Y + G::DIST_FROM_ROOF + 0.5f, 0.f}, kit::kRoof);
}

std::array<const engine::Sprite*, 8> BubblePicturesHighContrast() {
  std::array<const engine::Sprite*, 8> pictures{};
  // The suffix must match the one in BoardScenePreload: "bubble_red" becomes "bubble_red_hc" in
  // both.
  for (size_t i = 0; i < pictures.size(); ++i) pictures[i] = kit::Sprite(std::string(kBubbleSprites[i]) + "_hc");
  return pictures;
}

std::vector<std::string> BoardScenePreload(std::initializer_list<const char*> sprites) {
  std::vector<std::string> preload;
  // Takes bare names and adds the folder itself, so a name that already has "Sprites/" would get
  // it twice. Clip paths below are added as they come.
  for (const char* s : sprites) preload.push_back(std::string("Sprites/") + s);
  for (const char* s : kBubbleSprites) {
    preload.push_back(std::string("Sprites/") + s);
    preload.push_back(std::string("Sprites/") + s + "_hc");
  }
  for (const std::string& clip : SoundManager::ClipPaths()) preload.push_back(clip);
  return preload;
}

}  // namespace kit
