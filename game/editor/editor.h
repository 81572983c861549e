// The map editor scene's behaviour: the board under the roof at the game's
// scale, painted with the palette's tool by mouse or finger (the right button
// erases), undo and redo (Ctrl+Z, Ctrl+Y), clear, the live check of the map
// rules beside the cells it names, opening the game's maps and the player's
// own, saving into the player's maps, and a playtest as a practice run.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/process_state.h"
#include "engine/render.h"
#include "engine/sprite.h"
#include "game/editor/map_editor.h"

class Editor : public engine::Behaviour {
 public:
  // The palette: the eight colours, each colour's crab bubble, the eraser.
  static constexpr std::array<int, 17> kTools = {10, 11, 12, 13, 14, 15, 16, 17, 20,
                                                 21, 22, 23, 24, 25, 26, 27, 0};

  // What the editor has open; kept for the process, so a playtest comes back
  // to the same map with its history.
  struct Session {
    MapEditor doc;
    enum class Source { New, Game, Mine } source = Source::New;
    int index = 0;   // the map's number in its source
    int tool = 10;   // the code painted
    // Where < and > walk from: the map last asked for, even one that did not open.
    Source browseSource = Source::New;
    int browseIndex = 0;
  };
  static Session& Current();
  // A fresh process's session (tests).
  static void ResetToStart() { Current() = Session(); }

  // Set in the scene: one cell a place of rows 0..10, row * 8 + col (an odd
  // row's eighth place stays empty), each with its picture, crab and mark.
  struct CellView {
    engine::SpriteRenderer* srColor = nullptr;
    engine::GameObject* objBaby = nullptr;
    engine::GameObject* objMark = nullptr;
  };
  std::vector<CellView> cells;
  std::array<const engine::Sprite*, 8> sprBubble{};
  std::array<engine::Vector3, kTools.size()> toolPositions{};
  engine::GameObject* objToolMark = nullptr;   // the ring over the tool in hand
  std::array<engine::Transform*, kTools.size()> toolButtons{};  // the tool in hand is drawn larger
  engine::TextLabel* txtTitle = nullptr;
  engine::TextLabel* txtName = nullptr;
  engine::TextLabel* txtCheck = nullptr;
  engine::Button* btnUndo = nullptr;
  engine::Button* btnRedo = nullptr;

  // The live check's text of a problem, in the player's language.
  static std::string ProblemText(const mapcheck::CodeProblem& problem);

  // The cell whose centre is within half a spacing of `world`, any of the
  // eight columns (painting refuses an odd row's eighth); false elsewhere.
  static bool CellAt(engine::Vector2 world, int& row, int& col);

  void SelectTool(int code);
  // Paints one cell with the tool in hand (a cell's own button: the keys
  // reach it through the focus ring).
  void PaintCell(int row, int col);
  void BtnUndo();
  void BtnRedo();
  void BtnClear();
  void BtnNew();
  void BtnPrev();
  void BtnNext();
  void BtnSave();
  void BtnPlaytest();
  void BtnBack();

 protected:
  void Start() override;
  void Update() override;

 private:
  void Open(Session::Source source, int index);
  void Refresh();
  int CheckIndex() const;  // the map index the gentle-map rule reads, -1 for none

  int strokeCode_ = -1;  // the code of the stroke under way, -1 for none
  std::string message_;  // said under the check until the next change
};
REEFPOP_PROCESS_STATE(Editor, Session, &Editor::ResetToStart);
