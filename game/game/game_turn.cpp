// The level run after the setup: the shot, cluster resolution, the turn
// cycle with the roof descent, and the end of the level.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/gamepad.h"
#include "engine/log.h"
#include "engine/popup.h"
#include "engine/tween.h"
#include "game/aim/liner.h"
#include "game/aim/shoot_crab.h"
#include "game/bubble/tile.h"
#include "game/effect/screen_effects.h"
#include "game/game/cluster_search.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

// ---- the shot ------------------------------------------------------------------

void Game::Shoot(Vector2 dir) {
  // The aim's own limit again: no caller fires a shot that never lands.
  dir = Liner::ClampAim(dir);
  Debug::Log("Shoot : " + ToString(dir));
  mouseDir = dir;
  miTurnCount += 1;
  ShootByOcto();
}

void Game::ShootByOcto() {
  if (scriptLiner) scriptLiner->HideLine();
  state = enumState::INPLAY;
  SetNext();
  if (Tile* cur = TileOf(curBubble)) cur->Fire(mouseDir);
}

// ---- cluster resolution -----------------------------------------------------------

void Game::RemoveProcess(GameObject& obj) {
  listBubbles.emplace_back(&obj);
  FindShakeCluster(obj);
  FindSameCluster(obj);
  if (!sameList.empty()) FindFloatClusters();
  StartCoroutine(ResolveRoutine());
}

void Game::ResetProcess() {
  for (auto& ref : listBubbles)
    if (Tile* t = TileOf(ref)) t->mbProcessed = false;
}

namespace {

// The board list as the searches see it, read once per search (a world
// position walks the hierarchy), with the object and bubble of each entry.
struct Board : ClusterBoard {
  std::vector<GameObject*> obj;
  std::vector<Tile*> tile;

  explicit Board(const std::vector<Ref<GameObject>>& list) {
    obj.reserve(list.size());
    tile.reserve(list.size());
    for (auto& ref : list) {
      GameObject* o = ref.get();
      Tile* t = o ? o->GetComponent<Tile>() : nullptr;
      if (!t) continue;
      obj.push_back(o);
      tile.push_back(t);
      Add(o->transform().position().xy(), t->type, t->row, t->mbRemoved);
    }
  }
  int IndexOf(const GameObject* o) const {
    for (size_t i = size(); i-- > 0;)
      if (obj[i] == o) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace

void Game::FindShakeCluster(GameObject& obj) {
  ResetProcess();
  shakeList.clear();
  shakeList.emplace_back(&obj);
  const Vector2 at = obj.transform().position().xy();
  constexpr float kAdjacent = ClusterBoard::kAdjacent;
  Board board(listBubbles);
  for (size_t i = 0; i < board.size(); ++i)
    if (board.obj[i] != &obj && (board.pos[i] - at).sqrMagnitude() < kAdjacent * kAdjacent)
      shakeList.emplace_back(board.obj[i]);
}

void Game::FindSameCluster(GameObject& obj) {
  ResetProcess();
  sameList.clear();
  sameList.emplace_back(&obj);
  Board board(listBubbles);  // the board list ends with obj
  const int self = board.IndexOf(&obj);
  if (self < 0) return;
  std::vector<size_t> group = FindSameGroup(board, static_cast<size_t>(self));
  for (size_t m : group) board.tile[m]->mbProcessed = true;
  for (size_t i = 1; i < group.size(); ++i) sameList.emplace_back(board.obj[group[i]]);
  if (sameList.size() < 3) return;
  std::unordered_set<GameObject*> popped;
  for (auto& r : sameList) popped.insert(r.get());
  std::erase_if(listBubbles, [&](const Ref<GameObject>& r) { return popped.count(r.get()) > 0; });
}

void Game::FindFloatClusters() {
  ResetProcess();
  Board board(listBubbles);
  std::vector<char> connected;
  std::vector<size_t> top = FindConnected(board, connected);
  topList.clear();
  for (size_t m : top) {
    board.tile[m]->mbProcessed = true;
    topList.emplace_back(board.obj[m]);
  }
  floatList.clear();
  for (size_t i = board.size(); i-- > 0;)
    if (!connected[i]) floatList.emplace_back(board.obj[i]);
}

Routine Game::ResolveRoutine() {
  if (sameList.size() >= 3) {
    if (scriptCrab) scriptCrab->Like();
    StartCoroutine(IERemoveSameList());
    co_await WaitForSeconds{0.5f};
    if (!floatList.empty()) {
      Debug::Log("RemoveFloatList : " + std::to_string(floatList.size()));
      RemoveFloatList();
      co_await WaitForSeconds{0.5f};
      co_return;
    }
    NextTurn();
    co_return;
  }
  ShockEffect();
  co_await WaitForSeconds{0.5f};
  if (scriptCrab) scriptCrab->Dislike();
  NextTurn();
}

void Game::ShockEffect() {
  for (auto& ref : shakeList)
    if (Tile* t = TileOf(ref)) t->SetWaveWithForce();
}

Routine Game::IERemoveSameList() {
  // Its own copy: the next shot's search refills sameList while a big group
  // may still be popping.
  std::vector<Ref<GameObject>> group = sameList;
  for (size_t i = 0; i < group.size(); ++i) {
    if (Tile* t = TileOf(group[i])) t->SetRemovedPop();
    SoundManager::Instance().PlayPop(static_cast<int>(i));
    co_await WaitForSeconds{0.04f};
  }
}

void Game::RemoveFloatList() {
  for (size_t i = floatList.size(); i-- > 0;) {
    GameObject* o = floatList[i].get();
    std::erase_if(listBubbles, [o](const Ref<GameObject>& r) { return r.get() == o; });
    if (Tile* t = TileOf(floatList[i])) t->SetRemoved();
  }
  NextTurn();
}

Routine Game::IERemoveFloatList() {
  std::vector<Ref<GameObject>> group = floatList;
  for (size_t i = group.size(); i-- > 0;) {
    GameObject* o = group[i].get();
    std::erase_if(listBubbles, [o](const Ref<GameObject>& r) { return r.get() == o; });
    if (Tile* t = TileOf(group[i])) t->SetRemoved();
    co_await WaitForSeconds{0.05f};
  }
  NextTurn();
}

void Game::RemoveSameList() {
  for (auto& ref : sameList)
    if (Tile* t = TileOf(ref)) t->SetRemovedPop();
}

void Game::AddFreeFishCount() {
  miFreeFishCount += 1;
  DataManager::Instance().AddFishCount(1);
  if (miFreeFishCount == 1 || miFreeFishCount % 3 == 0) {
    int wow = static_cast<int>(enumSound::WOW1) + (miFreeFishCount / 3) % 3;
    SoundManager::Instance().PlayEffect(static_cast<enumSound>(wow));
  }
  SetFishText();
}

void Game::AddFishCount() {
  miFishCount += 1;
  SetFishText();
}

void Game::AddToList(GameObject& obj) { listBubbles.emplace_back(&obj); }

// ---- the turn cycle ----------------------------------------------------------------

void Game::NextTurn() {
  if (PositioningTurn()) {
    Invoke(&Game::CheckGameOver, 1.5f);
  } else {
    CheckGameOver();
  }
}

bool Game::PositioningTurn() {
  if (miTurnCount <= miTurnCountMax) return false;
  miTurnCount = 0;
  ++miRoofDescents;
  float y = objRoof->transform().position().y;
  Tween::MoveY(*objRoof, y - G::INTERVAL_Y, 1.5f).SetEase(Ease::OutExpo);
  if (scriptCamera) scriptCamera->StartShake(0.5f);
  engine::Gamepads::Rumble(0.5f, 0.3f);  // the pad's share of the shake
  SoundManager::Instance().PlayEffect(enumSound::PUZZLE_FALL);
  return true;
}

void Game::CheckGameOver() {
  // Freed crabs stay in the rescue total whatever becomes of the level: store
  // them at the end of the turn that freed them, or a loss (or leaving for
  // the title, which reloads the stored values) would lose them again.
  if (DataManager::miFish != miFishStored) {
    DataManager::Instance().SavePref();
    miFishStored = DataManager::miFish;
  }
  for (auto& ref : listBubbles) {
    GameObject* o = ref.get();
    if (o && o->transform().position().y <= POS_Y_GAMEOVER) {
      mbGameOver = true;
      GameOver();
      return;
    }
  }
  if (miFishCount == miFreeFishCount || listBubbles.empty()) {
    ClearScreen();
    StopHurryUp();
    if (popClear) popClear->SetActive(true);
    if (scriptCrab) scriptCrab->LikeContinue();
  }
  MoveBubbleToCurrent();
}

void Game::ClearScreen() {
  if (txtLevel) txtLevel->text.clear();
  if (txtTotalCrab) txtTotalCrab->text.clear();
  if (btnPause) btnPause->SetActive(false);
  if (objTopBar) objTopBar->SetActive(false);
  for (auto& ref : listBubbles)
    if (GameObject* o = ref.get()) Destroy(*o);
  listBubbles.clear();
}

void Game::ShowPause() {
  if ((popClear && popClear->activeSelf()) || (popFail && popFail->activeSelf())) return;
  if (popPause && popPause->activeSelf()) {
    HidePause();
    return;
  }
  StopHurryUp();
  if (popPause) popPause->SetActive(true);
}

bool Game::OnCloseRequest() {
  // Asked already: a second close ends the app. After the end of a level its
  // progress is stored and there is nothing to lose.
  if (!popExit || popExit->activeSelf() || LevelEnded()) return false;
  popExit->SetActive(true);
  return true;
}

// Only reached with no popup open: the popup stack takes the back key first.
void Game::OnBackKey() { ShowPause(); }

// Over any popup but the pause itself (the settings, the exit question, the
// tutorial) the pause key does nothing.
void Game::OnPauseKey() {
  const Popup* top = Popups::Top();
  if (top && (!popPause || &top->gameObject() != popPause.get())) return;
  ShowPause();
}

void Game::HidePause() {
  StartHurryUp();
  if (popPause) popPause->SetActive(false);
}

void Game::ShowRanking() { SoundManager::Instance().PlayButton(); }
