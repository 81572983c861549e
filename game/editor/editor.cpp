/*
 * Runs the map editor's screen on top of a Session that outlives the scene. Update turns keys and
 * pointer strokes into calls on the session's MapEditor, and the button methods do the same for
 * history, opening, saving and playtesting. Refresh then redraws everything from the session, so a
 * method that changes the session calls it before returning. The message under the board is kept
 * apart from the live check and is cleared by the next change to the map. Playtest data has to be
 * handed over before the game scene is loaded, and Start takes it back on return.
 */
#include "game/editor/editor.h"

#include <algorithm>
#include <cmath>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "game/base/d.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/define/define.h"
#include "game/define/scene_names.h"
#include "game/editor/map_pack.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {

std::string Label(int index) { return TransLoader::Instance().GetLabel(index); }

// Fades each picture under the object, so a button's icon dims together with its plate.
void SetGraphicsAlpha(GameObject& go, float alpha) {
  std::vector<Graphic*> pictures;
  go.GetComponentsInChildren<Graphic>(pictures);
  for (Graphic* g : pictures) g->SetAlpha(alpha);
}

}  // namespace

// Rules that carry a number have it formatted into the text. A rule without a case here falls
// through to the problem's own message, so a new rule still says something before it has a label.
std::string Editor::ProblemText(const mapcheck::CodeProblem& problem) {
  using mapcheck::Rule;
  switch (problem.rule) {
    case Rule::NotABubble: return Label(D::Label::RULE_NOT_A_BUBBLE);
    case Rule::BelowLossLine: return Label(D::Label::RULE_BELOW_LINE);
    case Rule::TooLong: return Label(D::Label::RULE_TOO_LONG);
    case Rule::InTheWall: return TransLoader::Format(Label(D::Label::RULE_IN_THE_WALL), problem.value + 1);  // no ring there: the row, from 1
    case Rule::Loose: return TransLoader::Format(Label(D::Label::RULE_LOOSE), problem.value);
    case Rule::NoCrab: return Label(D::Label::RULE_NO_CRAB);
    case Rule::PastTheLine: return Label(D::Label::RULE_PAST_THE_LINE);
    case Rule::DeepCrab:
      // A negative value marks a crab that cannot be reached at all, so there is no depth to
      // print.
      if (problem.value < 0) return Label(D::Label::RULE_SEALED_CRAB);
      return TransLoader::Format(Label(D::Label::RULE_DEEP_CRAB), problem.value);
  }
  return problem.message;
}

// Created on first use and never deleted, so references to it stay valid across scene changes. A
// reset assigns into the same object instead of replacing it.
Editor::Session& Editor::Current() {
  static Session* session = new Session();
  return *session;
}

// Rounds to the nearest row first, then to the nearest column of that row, and last tests the
// distance. The out values are written only on success.
bool Editor::CellAt(Vector2 world, int& row, int& col) {
  const Vector2 top = CellPosition(0, 0);
  const int r = static_cast<int>(std::lround((top.y - world.y) / G::INTERVAL_Y));
  if (r < 0 || r >= MapEditor::kRows) return false;
  // The column is measured from this row's own first cell, so a shifted row needs no special case.
  const Vector2 first = CellPosition(r, 0);
  const int c = static_cast<int>(std::lround((world.x - first.x) / G::INTERVAL));
  if (c < 0 || c >= mapcheck::kCols) return false;
  const Vector2 centre = CellPosition(r, c);
  const float dx = world.x - centre.x, dy = world.y - centre.y;
  // Compares squares: 0.25 is half a spacing squared. With a spacing of 1, an offset of (0.3, 0.3)
  // gives 0.18 and hits, while (0.4, 0.4) gives 0.32 and falls in the gap between bubbles.
  if (dx * dx + dy * dy > 0.25f * G::INTERVAL * G::INTERVAL) return false;
  row = r;
  col = c;
  return true;
}

// Takes back the two values BtnPlaytest sets before it leaves. The session is not touched, so the
// board returns with its history.
void Editor::Start() {
  // Back from a playtest, or a fresh visit: nothing is played any more.
  PatternLoader::Instance().ClearPlaytest();
  DataManager::miPracticeMap = -1;
  if (txtTitle) txtTitle->text = Label(D::Label::EDITOR_TITLE);
  Refresh();
}

// Only a game map passes its number on. The player's map 3 has nothing to do with game map 3, so
// it gives -1.
int Editor::CheckIndex() const {
  const Session& s = Current();
  return s.source == Session::Source::Game ? s.index : -1;
}

void Editor::Update() {
  Session& s = Current();
  MapEditor& doc = s.doc;
  bool changed = false;

  // While Ctrl is held the tool keys are off, so a shortcut never changes the tool as well.
  if (Input::GetKey(KeyCode::Ctrl)) {
    if (Input::GetKeyDown(KeyCode::Z)) BtnUndo();
    if (Input::GetKeyDown(KeyCode::Y)) BtnRedo();
  } else {
    // Needs the key codes Digit1 to Digit8 to be consecutive. With crab 24 in hand, key 3 gives 20
    // + 2 = 22; with 14 in hand it gives 12.
    for (int d = 1; d <= 8; ++d)
      if (Input::GetKeyDown(static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + d - 1))) {
        // A digit keeps the kind of tool: a crab stays a crab.
        SelectTool((mapcheck::IsFish(s.tool) ? 20 : 10) + d - 1);
      }
    if (Input::GetKeyDown(KeyCode::Digit0)) SelectTool(0);
    // Switches between a colour and its crab, 13 to 23 and back. The eraser has no such partner,
    // so it is kept out by the bubble test.
    if (Input::GetKeyDown(KeyCode::C) && mapcheck::IsBubble(s.tool))
      SelectTool(mapcheck::IsFish(s.tool) ? s.tool - 10 : s.tool + 10);
  }
  if (Input::GetKeyDown(KeyCode::Escape)) {
    BtnBack();
    return;
  }

  // A stroke, from a press on the board: the left button paints with the
  // tool, the right one erases.
  int row = 0, col = 0;
  // Stays false without a camera, and a stroke under way can still end below.
  bool onBoard = false;
  if (Camera* cam = Camera::main()) {
    const Vector3 w = cam->ScreenToWorldPoint(Input::mousePosition());
    onBoard = CellAt({w.x, w.y}, row, col);
  }
  // A stroke starts only with a press on the board, so a drag that comes in from outside paints
  // nothing. The code is fixed at the press and does not follow a later change of tool. Since 0 is
  // the eraser's code, "no stroke" has to be -1.
  if (strokeCode_ < 0 && onBoard) {
    if (Input::GetMouseButtonDown(0)) strokeCode_ = s.tool;
    else if (Input::GetMouseButtonDown(1)) strokeCode_ = 0;
    if (strokeCode_ >= 0) doc.BeginStroke();
  }
  if (strokeCode_ >= 0) {
    const bool held = Input::GetMouseButton(0) || Input::GetMouseButton(1);
    // Paint stands on the left so that it always runs; the other way round, a true flag would skip
    // it.
    if (onBoard) changed = doc.Paint(row, col, strokeCode_) || changed;
    if (!held) {
      doc.EndStroke();
      strokeCode_ = -1;
      changed = true;  // the undo button wakes
    }
  }
  if (changed) {
    message_.clear();
    Refresh();
  }
}

void Editor::SelectTool(int code) {
  if (std::find(kTools.begin(), kTools.end(), code) == kTools.end()) return;
  Current().tool = code;
  Refresh();
}

// Outside a stroke each call is its own undo step. When Paint refuses the cell or finds the code
// already there, nothing needs redrawing.
void Editor::PaintCell(int row, int col) {
  if (!Current().doc.Paint(row, col, Current().tool)) return;
  message_.clear();
  Refresh();
}

void Editor::BtnUndo() {
  SoundManager::Instance().PlayButton();
  if (Current().doc.Undo()) message_.clear();
  Refresh();
}

// Refreshes even when there is nothing to redo, because the call may have closed an open stroke
// and so changed the history.
void Editor::BtnRedo() {
  SoundManager::Instance().PlayButton();
  if (Current().doc.Redo()) message_.clear();
  Refresh();
}

// Unlike BtnNew, this can be undone and keeps the source and number, so a save still goes to the
// same map.
void Editor::BtnClear() {
  SoundManager::Instance().PlayButton();
  Current().doc.Clear();
  message_.clear();
  Refresh();
}

void Editor::BtnNew() {
  SoundManager::Instance().PlayButton();
  Session& s = Current();
  s.doc.New();
  s.source = s.browseSource = Session::Source::New;
  s.index = s.browseIndex = 0;
  message_.clear();
  Refresh();
}

void Editor::Open(Session::Source source, int index) {
  std::string text;
  std::optional<std::string> bad;
  if (source == Session::Source::Game) {
    const std::string path = "Data/Map/map_" + std::to_string(index);
    std::optional<std::string> loaded = Resources::LoadText(path);
    if (loaded) text = std::move(*loaded);
    else bad = "resource " + path + " not found";
  } else {
    bad = map_pack::Read(map_pack::UserFolder(), index, text);
  }
  Session& s = Current();
  // Moved before the map is parsed, so that after a map that fails to open the arrows go on past
  // it instead of asking for it again.
  s.browseSource = source;
  s.browseIndex = index;
  // Parsed only when the text was read; otherwise a parse error would replace the real reason.
  if (!bad) bad = s.doc.Open(text);
  const std::string name = source == Session::Source::Game ? "map_" + std::to_string(index) : map_pack::FileName(index);
  if (bad) {
    // A map that does not read changes nothing: the board, its history and
    // the file a save writes stay as they were.
    Debug::LogWarning("Editor: " + name + " cannot be opened: " + *bad);
    message_ = name + ": " + *bad;
    Refresh();
    return;
  }
  s.source = source;
  s.index = index;
  message_.clear();
  Refresh();
}

// Walks one ring backwards: the game's maps, then the player's in ascending order. With player
// maps 2 and 5, game map 0 leads to 5, then 2, then the last game map.
void Editor::BtnPrev() {
  SoundManager::Instance().PlayButton();
  Session& s = Current();
  const std::vector<int> mine = map_pack::Indices(map_pack::UserFolder());
  if (s.browseSource == Session::Source::Game && s.browseIndex > 0) return Open(Session::Source::Game, s.browseIndex - 1);
  if (s.browseSource == Session::Source::Mine) {
    // The binary search relies on ascending numbers and works even if the current file has gone:
    // at 4 with maps 2 and 5, it still steps to 2.
    auto at = std::lower_bound(mine.begin(), mine.end(), s.browseIndex);
    if (at != mine.begin()) return Open(Session::Source::Mine, *(at - 1));
    return Open(Session::Source::Game, G::MAP_COUNT - 1);
  }
  if (!mine.empty()) return Open(Session::Source::Mine, mine.back());
  Open(Session::Source::Game, G::MAP_COUNT - 1);
}

void Editor::BtnNext() {
  SoundManager::Instance().PlayButton();
  Session& s = Current();
  const std::vector<int> mine = map_pack::Indices(map_pack::UserFolder());
  if (s.browseSource == Session::Source::New) return Open(Session::Source::Game, 0);
  if (s.browseSource == Session::Source::Game && s.browseIndex + 1 < G::MAP_COUNT) return Open(Session::Source::Game, s.browseIndex + 1);
  // After the last game map, -1 lies below every player number, so the search finds the first one.
  const int after = s.browseSource == Session::Source::Mine ? s.browseIndex : -1;
  auto at = std::upper_bound(mine.begin(), mine.end(), after);
  if (at != mine.end()) return Open(Session::Source::Mine, *at);
  Open(Session::Source::Game, 0);
}

void Editor::BtnSave() {
  SoundManager::Instance().PlayButton();
  Session& s = Current();
  const std::filesystem::path folder = map_pack::UserFolder();
  // The game's maps are never written: an edit of one becomes a map of the player's.
  int index = s.index;
  if (s.source != Session::Source::Mine) {
    std::optional<int> free = map_pack::NextFreeIndex(folder);
    if (!free) {
      message_ = Label(D::Label::EDITOR_PACK_FULL);
      Refresh();
      return;
    }
    index = *free;
  }
  if (auto why = map_pack::Write(folder, index, s.doc.Text())) {
    Debug::LogError("Editor: the map could not be saved: " + *why);
    message_ = *why;
  } else {
    Debug::Log("Editor: saved " + (folder / map_pack::FileName(index)).string());
    // From here the saved copy is the open map, so the next save overwrites it instead of taking
    // another free number.
    s.source = s.browseSource = Session::Source::Mine;
    s.index = s.browseIndex = index;
    message_ = Label(D::Label::SAVED_WORD);
  }
  Refresh();
}

void Editor::BtnPlaytest() {
  SoundManager::Instance().PlayButton();
  Session& s = Current();
  // A board the level would refuse is not played: the reason is said
  // above the check, as the level's loader would log it.
  if (std::optional<mapcheck::CodeProblem> refusal = s.doc.Refusal()) {
    Debug::LogWarning("Editor: no playtest: " + refusal->message);
    message_ = Label(D::Label::PLAYTEST_REFUSED) + " " + ProblemText(*refusal);
    Refresh();
    return;
  }
  // Played as a practice run of the map's number, so the roof keeps that
  // map's pace; the practice stores nothing, and its way out leads back here.
  const int map = s.source == Session::Source::Game ? s.index : 0;
  // Plays the board as it stands, saved or not. Both values must be set before the scene is
  // loaded.
  PatternLoader::Instance().SetPlaytest(map, s.doc.Text());
  DataManager::miPracticeMap = map;
  SceneManager::LoadScene(kSceneGame);
}

void Editor::BtnBack() {
  SoundManager::Instance().PlayButton();
  SceneManager::LoadScene(kSceneTitle);
}

void Editor::Refresh() {
  const Session& s = Current();
  const MapEditor& doc = s.doc;
  for (int r = 0; r < MapEditor::kRows; ++r) {
    for (int c = 0; c < mapcheck::kCols; ++c) {
      const size_t i = static_cast<size_t>(r) * mapcheck::kCols + static_cast<size_t>(c);
      if (i >= cells.size()) continue;
      CellView& v = cells[i];
      const int code = doc.At(r, c);
      if (v.srColor) {
        v.srColor->visible = code != 0;
        v.srColor->sprite = sprBubble[static_cast<size_t>(BubbleSpriteIndex(static_cast<enumType>(code)))];
        // A code the game has no bubble for shows faint.
        v.srColor->SetAlpha(mapcheck::IsBubble(code) || code == 0 ? 1.f : 0.4f);
      }
      if (v.objBaby) v.objBaby->SetActive(mapcheck::IsFish(code));
      // All marks go off here and the current problems switch theirs on below, so a solved problem
      // loses its mark.
      if (v.objMark) v.objMark->SetActive(false);
    }
  }
  const std::vector<mapcheck::CodeProblem> problems = doc.Problems(CheckIndex());
  std::string check;
  for (const mapcheck::CodeProblem& p : problems) {
    if (p.cell && p.cell->row < MapEditor::kRows) {
      const size_t i = static_cast<size_t>(p.cell->row) * mapcheck::kCols + static_cast<size_t>(p.cell->col);
      if (i < cells.size() && cells[i].objMark) cells[i].objMark->SetActive(true);
    }
  }
  // As many lines as the plate under the board holds, the last one saying
  // how many more there are.
  constexpr size_t kLines = 4;
  if (!message_.empty()) check = message_;
  const size_t room = kLines - (message_.empty() ? 0 : 1);
  // One line is given up for the count when not everything fits. Six problems without a message
  // show 3 and "(+3)"; with a message, 2 and "(+4)", which is four lines either way.
  const size_t shown = problems.size() <= room ? problems.size() : room - 1;
  for (size_t i = 0; i < shown; ++i) check += (check.empty() ? "" : "\n") + ProblemText(problems[i]);
  if (shown < problems.size()) check += "\n(+" + std::to_string(problems.size() - shown) + ")";
  if (problems.empty()) check += (check.empty() ? "" : "\n") + Label(D::Label::EDITOR_NO_PROBLEM);
  if (txtCheck) txtCheck->text = check;

  if (txtName) {
    switch (s.source) {
      case Session::Source::New: txtName->text = Label(D::Label::EDITOR_NEW_MAP); break;
      case Session::Source::Game: txtName->text = TransLoader::Format(Label(D::Label::EDITOR_GAME_MAP), s.index); break;
      case Session::Source::Mine: txtName->text = TransLoader::Format(Label(D::Label::EDITOR_MY_MAP), s.index); break;
    }
  }
  for (size_t i = 0; i < kTools.size(); ++i) {
    const bool inHand = kTools[i] == s.tool;
    if (inHand && objToolMark) objToolMark->transform().SetPosition(toolPositions[i]);
    if (toolButtons[i]) toolButtons[i]->SetLocalScale(inHand ? Vector3{0.95f, 0.95f, 1.f} : Vector3{0.8f, 0.8f, 1.f});
  }
  // The history decides both whether the button reacts and how bright it is.
  for (auto [button, live] : {std::pair{btnUndo, doc.CanUndo()}, std::pair{btnRedo, doc.CanRedo()}}) {
    if (!button) continue;
    button->interactable = live;
    SetGraphicsAlpha(button->gameObject(), live ? 1.f : 0.4f);
  }
}
