// The level run after the setup: the shot, cluster resolution, the turn
// cycle with the roof descent, and the end of the level.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "engine/log.h"
#include "engine/tween.h"
#include "game/aim/liner.h"
#include "game/aim/shoot_crab.h"
#include "game/bubble/tile.h"
#include "game/effect/screen_effects.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {

constexpr float kAdjacent = 0.78f;  // centres closer than this touch

bool Touch(GameObject& a, GameObject& b) {
  return Vector2::Distance(a.transform().position().xy(), b.transform().position().xy()) < kAdjacent;
}

}  // namespace

// ---- the shot ------------------------------------------------------------------

void Game::Shoot(Vector2 dir) {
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

void Game::FindShakeCluster(GameObject& obj) {
  ResetProcess();
  shakeList.clear();
  shakeList.emplace_back(&obj);
  for (auto& ref : listBubbles) {
    GameObject* o = ref.get();
    if (o && o != &obj && Touch(*o, obj)) shakeList.push_back(ref);
  }
}

void Game::FindSameCluster(GameObject& obj) {
  ResetProcess();
  sameList.clear();
  sameList.emplace_back(&obj);
  std::vector<Ref<GameObject>> copy = listBubbles;
  for (;;) {
    std::vector<Ref<GameObject>> newcomers;
    for (auto& memberRef : sameList) {
      Tile* member = TileOf(memberRef);
      if (!member || member->mbProcessed) continue;
      GameObject& m = member->gameObject();
      for (size_t j = copy.size(); j-- > 0;) {
        GameObject* e = copy[j].get();
        if (!e || !Touch(*e, m)) continue;
        Ref<GameObject> taken = copy[j];
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(j));
        Tile* et = e->GetComponent<Tile>();
        if (et && et->type == member->type && e != &obj) newcomers.push_back(taken);
      }
      member->mbProcessed = true;
    }
    if (newcomers.empty()) break;
    sameList.insert(sameList.end(), newcomers.begin(), newcomers.end());
  }
  if (sameList.size() < 3) return;
  std::unordered_set<GameObject*> popped;
  for (auto& r : sameList) popped.insert(r.get());
  std::erase_if(listBubbles, [&](const Ref<GameObject>& r) { return popped.count(r.get()) > 0; });
}

void Game::FindFloatClusters() {
  ResetProcess();
  topList.clear();
  std::unordered_set<GameObject*> connected;
  for (auto& ref : listBubbles) {
    Tile* t = TileOf(ref);
    if (t && t->row == 0) {
      topList.push_back(ref);
      connected.insert(ref.get());
    }
  }
  std::vector<Ref<GameObject>> copy = listBubbles;
  for (;;) {
    std::vector<Ref<GameObject>> newcomers;
    for (auto& memberRef : topList) {
      Tile* member = TileOf(memberRef);
      if (!member || member->mbProcessed) continue;
      GameObject& m = member->gameObject();
      for (size_t j = copy.size(); j-- > 0;) {
        GameObject* e = copy[j].get();
        if (!e) continue;
        Tile* et = e->GetComponent<Tile>();
        if (!et || et->mbProcessed || et->mbRemoved || !Touch(*e, m)) continue;
        Ref<GameObject> taken = copy[j];
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(j));
        // Row-0 bubbles are connected already; listing them again changes nothing.
        if (connected.insert(e).second) newcomers.push_back(taken);
      }
      member->mbProcessed = true;
    }
    if (newcomers.empty()) break;
    topList.insert(topList.end(), newcomers.begin(), newcomers.end());
  }
  floatList.clear();
  for (size_t i = listBubbles.size(); i-- > 0;)
    if (!connected.count(listBubbles[i].get())) floatList.push_back(listBubbles[i]);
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
    static const enumSound kPops[] = {enumSound::BUBBLE_POP1, enumSound::BUBBLE_POP2, enumSound::BUBBLE_POP3,
                                      enumSound::BUBBLE_POP4};
    SoundManager::Instance().PlayEffect(i < 4 ? kPops[i] : enumSound::BUBBLE_POP5);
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
  float y = objRoof->transform().position().y;
  Tween::MoveY(*objRoof, y - G::INTERVAL_Y, 1.5f).SetEase(Ease::OutExpo);
  if (scriptCamera) scriptCamera->StartShake(0.5f);
  SoundManager::Instance().PlayEffect(enumSound::PUZZLE_FALL);
  return true;
}

void Game::CheckGameOver() {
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

void Game::HidePause() {
  StartHurryUp();
  if (popPause) popPause->SetActive(false);
}

void Game::ShowRanking() { SoundManager::Instance().PlayButton(); }
