// The map editor "Editor": the board under the roof at the game's scale, the
// palette under it, the buttons and the live check, wired to `Editor`.
#include <string>
#include <vector>

#include "engine/render.h"
#include "game/base/d.h"
#include "game/data/trans_loader.h"
#include "game/define/define.h"
#include "game/define/scene_names.h"
#include "game/editor/editor.h"
#include "scenes/board_kit.h"
#include "scenes/scene_kit.h"
#include "scenes/scene_setup.h"
#include "scenes/scenes.h"

using namespace engine;

namespace {

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// A bubble picture at the board's size, with its trapped crab.
SpriteRenderer& MakeCell(Scene& scene, const std::string& name, Vector3 at, GameObject*& baby, int order) {
  GameObject& go = kit::MakeSprite(scene, name, kit::kBubbleSprites[0], at, order);
  SpriteRenderer& sr = *go.GetComponent<SpriteRenderer>();
  sr.size = {G::INTERVAL, G::INTERVAL};
  baby = &kit::MakeSprite(scene, name + "Baby", "baby_crab", at + Vector3{0.f, -0.02f, 0.f}, order + 1, &go.transform());
  baby->SetActive(false);
  return sr;
}

void BuildEditor(Scene& scene, SceneSetup& setup) {
  MakeMainCamera(scene, setup);

  kit::BuildBoardFrame(scene);

  GameObject& root = scene.CreateObject("Editor");
  Editor& editor = root.AddComponent<Editor>();
  for (int i = 0; i < 8; ++i) editor.sprBubble[static_cast<size_t>(i)] = kit::Sprite(kit::kBubbleSprites[i]);

  // The board: every place of rows 0..10, a faint dot where it is empty.
  editor.cells.resize(static_cast<size_t>(MapEditor::kRows) * 8);
  for (int r = 0; r < MapEditor::kRows; ++r) {
    for (int c = 0; c < mapcheck::ColsInRow(r); ++c) {
      const Vector2 p = CellPosition(r, c);
      const Vector3 at{p.x, p.y, 0.f};
      const std::string n = std::to_string(r) + "_" + std::to_string(c);
      SpriteRenderer& place = *kit::MakeSprite(scene, "Place" + n, "ghost_bubble", at, kit::kBoard - 1)
                                   .GetComponent<SpriteRenderer>();
      place.size = {G::INTERVAL * 0.8f, G::INTERVAL * 0.8f};
      place.SetAlpha(0.25f);
      // The place's button: a press paints it, and the focus ring takes the
      // keys there (arrows to move, Return or Space to paint).
      Button& press = place.gameObject().AddComponent<Button>();
      press.size = {G::INTERVAL * 0.7f, G::INTERVAL * 0.7f};  // inside the place: no gap between places takes it
      press.sortingOrder = kit::kBoard - 1;
      press.onClick = [&editor, r, c] { editor.PaintCell(r, c); };
      Editor::CellView& v = editor.cells[static_cast<size_t>(r) * 8 + static_cast<size_t>(c)];
      v.srColor = &MakeCell(scene, "Cell" + n, at, v.objBaby, kit::kBoard);
      // A problem of the check at this cell: a red ring over it.
      v.objMark = &kit::MakeSprite(scene, "Mark" + n, "marker", at, kit::kBoard + 3);
      SpriteRenderer& mark = *v.objMark->GetComponent<SpriteRenderer>();
      mark.size = {G::INTERVAL, G::INTERVAL};
      mark.color = Color::Hex(0xff3b3b);
      v.objMark->SetActive(false);
    }
  }
  // The loss line: a bubble under it ends a level.
  GameObject& line = scene.CreateObject("LossLine");
  line.transform().SetPosition({0.f, -2.3f, 0.f});
  Image& lossLine = line.AddComponent<Image>();
  lossLine.size = {5.92f, 0.03f};
  lossLine.color = Color::Hex(0xff6b6b);
  lossLine.sortingOrder = kit::kBoard - 1;

  // The palette: the colours with the eraser, the crabs under them.
  for (size_t i = 0; i < Editor::kTools.size(); ++i) {
    const int code = Editor::kTools[i];
    const bool eraser = code == 0;
    const float x = eraser ? 2.56f : -2.56f + 0.64f * static_cast<float>(i % 8);
    const float y = eraser ? -3.22f : (i < 8 ? -2.9f : -3.54f);
    const Vector3 at{x, y, 0.f};
    editor.toolPositions[i] = at;
    Button& b = kit::MakeButton(scene, "BtnTool", eraser ? "button_round" : kit::kBubbleSprites[BubbleSpriteIndex(static_cast<enumType>(code))],
                                at, kit::kHud, [&editor, code] { editor.SelectTool(code); });
    b.transform().SetLocalScale({0.8f, 0.8f, 1.f});
    editor.toolButtons[i] = &b.transform();
    if (eraser) kit::MakeSprite(scene, "EraserIcon", "icon_eraser", at, kit::kHud + 2, &b.transform());
    if (mapcheck::IsFish(code)) kit::MakeSprite(scene, "ToolBaby", "baby_crab", at, kit::kHud + 2, &b.transform());
  }
  // The ring over the tool in hand (which is also drawn larger).
  editor.objToolMark = &kit::MakeSprite(scene, "ToolMark", "tool_ring", editor.toolPositions[0], kit::kHud + 4);
  editor.objToolMark->GetComponent<SpriteRenderer>()->size = {0.74f, 0.74f};

  // Two rows of buttons.
  struct Entry {
    const char* name;
    void (Editor::*press)();
    std::string caption;
  };
  const Entry top[] = {{"BtnUndo", &Editor::BtnUndo, Label(D::Label::BTN_UNDO)},
                       {"BtnRedo", &Editor::BtnRedo, Label(D::Label::BTN_REDO)},
                       {"BtnClear", &Editor::BtnClear, Label(D::Label::BTN_CLEAR)},
                       {"BtnNew", &Editor::BtnNew, Label(D::Label::BTN_NEW)}};
  const Entry bottom[] = {{"BtnPrev", &Editor::BtnPrev, "<"},
                          {"BtnSave", &Editor::BtnSave, Label(D::Label::BTN_SAVE)},
                          {"BtnPlaytest", &Editor::BtnPlaytest, Label(D::Label::BTN_PLAYTEST)},
                          {"BtnBack", &Editor::BtnBack, Label(D::Label::BTN_CLOSE)},
                          {"BtnNext", &Editor::BtnNext, ">"}};
  auto row = [&](const Entry* entries, size_t count, float y, float step, float scale) {
    float x = -step * static_cast<float>(count - 1) / 2.f;
    for (size_t i = 0; i < count; ++i, x += step) {
      auto press = entries[i].press;
      Button& b = kit::MakeButton(scene, entries[i].name, "button_blue", {x, y, 0.f}, kit::kHud,
                                  [&editor, press] { (editor.*press)(); }, nullptr, entries[i].caption, 0.5f);
      b.transform().SetLocalScale({scale, scale, 1.f});
      if (std::string(entries[i].name) == "BtnUndo") editor.btnUndo = &b;
      if (std::string(entries[i].name) == "BtnRedo") editor.btnRedo = &b;
    }
  };
  row(top, std::size(top), -4.25f, 1.45f, 0.5f);
  row(bottom, std::size(bottom), -4.95f, 1.2f, 0.42f);

  editor.txtTitle = &kit::MakeLabel(scene, "TxtTitle", "", {-2.8f, 5.75f, 0.f}, 0.42f, kit::kHudText);
  editor.txtTitle->alignment = TextAlign::Left;
  editor.txtName = &kit::MakeLabel(scene, "TxtName", "", {2.8f, 5.75f, 0.f}, 0.38f, kit::kHudText);
  editor.txtName->alignment = TextAlign::Right;
  // The check on a plate of its own, so the sand's shells and starfish never
  // show through its text.
  SpriteRenderer& plate = *kit::MakeSprite(scene, "CheckPlate", "hint_plate", {0.f, -5.8f, 0.f}, kit::kHudText - 1)
                               .GetComponent<SpriteRenderer>();
  plate.size = {6.1f, 1.16f};
  editor.txtCheck = &kit::MakeLabel(scene, "TxtCheck", "", {0.f, -5.8f, 0.f}, 0.2f, kit::kHudText);
  editor.txtCheck->maxWidth = 5.7f;
}

}  // namespace

void RegisterEditorScene() {
  RegisterScene(kSceneEditor, BuildEditor,
                kit::BoardScenePreload({"background", "roof", "wall_left", "wall_right", "ghost_bubble", "marker",
                                        "tool_ring", "hint_plate", "baby_crab", "button_round", "button_blue",
                                        "icon_eraser"}));
}
