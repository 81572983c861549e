// The ranking screen "Common": the ten best of the level board, each with a
// picture, rank, name and score, and the player's own row under them.
#include "engine/render.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/define/scene_names.h"
#include "game/ranking/rank_manager.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"
#include "scenes/services_screens.h"

using namespace engine;

namespace {

// Row i is centred at kRowTop - kRowStep * i: row 0 at 3.75, row 3 at 3.75 - 2.22 = 1.53. The step
// must stay above the 0.56 picture height, or neighbouring pictures overlap.
constexpr float kRowTop = 3.75f;
constexpr float kRowStep = 0.74f;

Image& MakePicture(Scene& scene, const std::string& name, Vector3 at, Transform* parent, const Sprite* sprite,
                   int order) {
  GameObject& go = scene.CreateObject(name, parent);
  // A world position, set after the parent is given, so the caller's coordinates hold wherever the
  // parent stands.
  go.transform().SetPosition(at);
  Image& img = go.AddComponent<Image>();
  img.sprite = sprite;
  img.size = {0.56f, 0.56f};
  img.sortingOrder = order;
  return img;
}

// A cell of the table: `width` > 0 cuts its text to one line that wide (a
// name another program stored can be anything).
TextLabel& RowLabel(Scene& scene, const std::string& name, Vector3 at, TextAlign align, Transform* parent,
                    int order, float width = 0.f) {
  TextLabel& l = kit::MakeLabel(scene, name, "", at, 0.36f, order, parent);
  l.alignment = align;
  l.maxWidth = width;
  l.clip = width > 0.f;
  return l;
}

// The name column ends where the widest score ("9999999점") begins.
constexpr float kNameWidth = 1.7f, kScoreWidth = 1.85f;

// The rows are built before the title and the close button, because the title hangs under the
// RankManager's object and the button calls its BtnMain.
void BuildCommon(Scene& scene, SceneSetup& setup) {
  MakeMainCamera(scene, setup);
  kit::MakeSprite(scene, "Background", "background", {0.f, 0.f, 0.f}, kit::kBackground);
  GameObject& panel = kit::MakeSprite(scene, "Panel", "popup_panel", {0.f, 0.3f, 0.f}, kit::kHud);
  // Stretched unevenly to hold the whole table. The rows and title are not children of the panel,
  // so their text keeps its shape.
  panel.transform().SetLocalScale({1.05f, 1.45f, 1.f});

  RankManager& rank = MakeRankingRows(scene, nullptr, kit::kHudText);
  kit::MakeLabel(scene, "Title", TransLoader::Instance().GetLabel(D::Label::RANKING_TITLE), {0.f, 4.75f, 0.f}, 0.6f,
                 kit::kHudText, &rank.transform());
  Button& home = kit::MakeButton(scene, "BtnMain", "button_green", {0.f, -5.35f, 0.f}, kit::kHudText,
                                 [&rank] { rank.BtnMain(); }, nullptr, TransLoader::Instance().GetLabel(D::Label::BTN_CLOSE));
  home.transform().SetLocalScale({0.8f, 0.8f, 1.f});
}

}  // namespace

// Also callable from other screens, which choose the parent and the drawing order. It lays out
// empty cells and hands RankManager pointers to them; the caller gets the manager back to wire its
// own buttons. The plate of the player's row is drawn at order - 1, so a caller's panel must lie
// below that.
RankManager& MakeRankingRows(Scene& scene, Transform* parent, int order) {
  GameObject& root = scene.CreateObject("RankManager", parent);
  RankManager& rank = root.AddComponent<RankManager>();
  // Set before the loop, since each picture made below starts with this sprite.
  rank.sprPlaceholder = kit::Sprite("baby_crab");
  Transform* t = &root.transform();
  for (int i = 0; i < RankManager::kRows; ++i) {
    const float y = kRowTop - kRowStep * static_cast<float>(i);
    const std::string n = std::to_string(i);
    Image& img = MakePicture(scene, "ImgRanker" + n, {-1.55f, y, 0.f}, t, rank.sprPlaceholder, order);
    img.gameObject().SetActive(false);
    // The four lists grow together, one entry per pass, so index i means the same row in all of
    // them. A skipped push would pair names with other players' scores.
    rank.imgRanker.push_back(&img);
    rank.txtRankerRank.push_back(&RowLabel(scene, "TxtRankerRank" + n, {-2.05f, y, 0.f}, TextAlign::Right, t, order));
    rank.txtRankerName.push_back(&RowLabel(scene, "TxtRankerName" + n, {-1.15f, y, 0.f}, TextAlign::Left, t, order, kNameWidth));
    // Right-aligned at 2.45 with a width of 1.85, a score reaches left to 0.60; the name starts at
    // -1.15 and ends by 0.55, so the two never touch.
    rank.txtRankerScore.push_back(&RowLabel(scene, "TxtRankerScore" + n, {2.45f, y, 0.f}, TextAlign::Right, t, order, kScoreWidth));
  }
  // One step below the last row plus a gap of 0.25: with ten rows, 3.75 - 7.4 - 0.25 = -3.9.
  const float userY = kRowTop - kRowStep * RankManager::kRows - 0.25f;
  GameObject& mine = kit::MakeSprite(scene, "UserRow", "hint_plate", {0.f, userY, 0.f}, order - 1, t);
  // Only the plate is scaled: the player's cells hang under the manager's object beside it, not
  // under the plate.
  mine.transform().SetLocalScale({1.25f, 0.75f, 1.f});
  rank.imgUser = &MakePicture(scene, "ImgUser", {-1.55f, userY, 0.f}, t, rank.sprPlaceholder, order);
  rank.txtUserRank = &RowLabel(scene, "TxtUserRank", {-2.05f, userY, 0.f}, TextAlign::Right, t, order);
  rank.txtUserName = &RowLabel(scene, "TxtUserName", {-1.15f, userY, 0.f}, TextAlign::Left, t, order, kNameWidth);
  rank.txtUserScore = &RowLabel(scene, "TxtUserScore", {2.45f, userY, 0.f}, TextAlign::Right, t, order, kScoreWidth);
  // A small mark above the rows' right end, hidden while the rows are the server's own.
  TextLabel& offline = RowLabel(scene, "TxtOffline", {2.45f, kRowTop + 0.5f, 0.f}, TextAlign::Right, t, order);
  offline.fontSize = 0.28f;
  offline.color = Color::Hex(0xffd27a);
  offline.gameObject().SetActive(false);
  rank.txtOffline = &offline;
  return rank;
}

// The list holds full paths and names the five sprites that BuildCommon and MakeRankingRows draw;
// a picture added to either belongs here too.
void RegisterCommonScene() {
  RegisterScene(kSceneCommon, BuildCommon,
                {"Sprites/background", "Sprites/popup_panel", "Sprites/baby_crab", "Sprites/hint_plate",
                 "Sprites/button_green"});
}
