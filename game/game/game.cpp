/*
 * Sets up a level, keeps the launcher loaded until the player may aim, and closes the level when
 * it is lost. Setup is a chain of states: a step sets `state` and calls SetNext, which runs the
 * work of that state, from loading the pattern through building the board to the first launcher
 * bubble. From there delayed calls and tween callbacks carry control on, until SetTargetable opens
 * aiming and starts the hurry-up timer. The board, launcher and waiting bubbles are held by
 * handles, which are tested before use because a bubble may be gone by then.
 */
#include "game/game/game.h"

#include <algorithm>
#include <string>

#include "engine/application.h"
#include "engine/camera.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "game/aim/liner.h"
#include "game/aim/shoot_crab.h"
#include "game/base/d.h"
#include "game/bubble/tile.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/define/layers.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

// ---- creation -------------------------------------------------------------

void Game::Awake() {
  if (!instance) {
    instance = Ref<Game>(this);
  } else if (instance.get() != this) {
    Destroy(gameObject());  // a second level object; the remaining steps still run
  }
  Application::sleepTimeout = -1;
  // The handler reaches the level through the static handle, not a captured pointer, so with no
  // level alive it simply answers false.
  if (instance.get() == this)
    Application::SetCloseHandler([] { return instance && instance->OnCloseRequest(); });
  Physics2D::IgnoreLayerCollision(Layers::DEAD_ZONE, Layers::DEAD_ZONE);
  Physics2D::IgnoreLayerCollision(Layers::FRAME, Layers::FRAME);
  SoundManager::Instance().PlayBGM(enumBGM::GAME);
  if (objLiner) scriptLiner = objLiner->GetComponent<Liner>();
}

void Game::OnDestroy() {
  // A duplicate level object also ends here; without this test it would take the handle and the
  // close handler from the level still running.
  if (instance.get() == this) {
    instance.reset();
    Application::SetCloseHandler({});
  }
}

void Game::Start() {
  state = enumState::INIT;
  SetNext();
}

// Expects `state` to be set already. States without a case, TARGETING among them, start no work
// here; they only mark what is allowed.
void Game::SetNext() {
  Debug::Log("SetNext : " + ToString(state));
  if (mbGameOver) GameOver();
  switch (state) {
    case enumState::INIT: Init(); break;
    case enumState::MAKE: StartCoroutine(MakeBoard()); break;
    case enumState::SET_PLAYER: InitPlayer(); break;
    default: break;
  }
}

void Game::Init() {
  DataManager::miPlayCount += 1;
  TransLoader::Instance().Load();
  miTurnCount = 0;
  miScore = 0;
  const int map = DataManager::PlayedMap();
  // A roof cycle is one shot longer than this number: maps up to 48 get 4, so five shots, and maps
  // from 49 on get 7, so eight.
  miTurnCountMax = map < 49 ? 4 : 7;
  if (txtLevel) txtLevel->text = TopBarTitle();
  if (DataManager::IsPractice())
    Debug::Log("Practice run of map " + std::to_string(map) + ": the progress, the map rotation and the crab total stay as they are");

  PatternLoader& loader = PatternLoader::Instance();
  // Leaving here keeps the state at INIT, so neither the board nor the launcher queue is started
  // and aiming never opens.
  if (!loader.LoadPlayable(map)) return;  // logged by the loader; the board is not built
  miaPattern = loader.GetMapData();
  miBubbleCount = loader.GetCount();
  miFishCount = loader.GetFishCount();

  if (txtTotalCrab) txtTotalCrab->text = std::to_string(DataManager::miFish) + "x";
  SetFishText();
  miFishStored = DataManager::miFish;
  state = enumState::MAKE;
  SetNext();
}

std::string Game::TopBarTitle() {
  TransLoader& texts = TransLoader::Instance();
  // The playtest is asked first, so its title wins even if a practice run is set as well.
  if (PatternLoader::Instance().InPlaytest()) return texts.GetLabel(D::Label::TOP_PLAYTEST);
  // Numbered from 1, as the practice picker numbers the maps.
  if (DataManager::IsPractice())
    return TransLoader::Format(texts.GetLabel(D::Label::TOP_PRACTICE), DataManager::miPracticeMap + 1);
  return TransLoader::Format(texts.GetLabel(D::Label::TOP_LEVEL), DataManager::miUserLevel + 1);
}

void Game::SetFishText() {
  if (txtTotalCrab) txtTotalCrab->text = std::to_string(DataManager::miFish) + "x";
  if (txtFish) txtFish->text = std::to_string(miFreeFishCount) + "/" + std::to_string(miFishCount);
}

GameObject& Game::NewBubble(Vector3 position) {
  GameObject& bubble = gameObject().scene().Instantiate(pfBubble, position, 0.f, nullptr, "Bubble");
  // Set here so that board, launcher and waiting bubbles all know their level before SetProperties
  // is called on them.
  if (auto* tile = bubble.GetComponent<Tile>()) tile->level = this;
  return bubble;
}

Routine Game::MakeBoard() {
  listBubbles.clear();
  for (int i = 0; i < miBubbleCount; ++i) {
    int code = miaPattern[static_cast<size_t>(i)];
    // An empty cell is skipped before the wait below, so only bubbles really placed take up
    // building time.
    if (code == 0) continue;
    int row = i / G::COUNT_COL;
    int col = i % G::COUNT_COL;
    GameObject& bubble = NewBubble(GetBubblePosition(row, col));
    Tile* tile = bubble.GetComponent<Tile>();
    tile->SetProperties(col, row, static_cast<enumType>(code), row % 2 == 1);
    tile->mbSnapped = true;
    if (auto* collider = tile->Collider()) collider->SetEnabled(true);
    // As a child of the roof the bubble follows it, so one move of objRoof carries the whole
    // board.
    bubble.transform().SetParent(&objRoof->transform(), true);
    listBubbles.emplace_back(&bubble);
    co_await WaitForSeconds{0.01f};
  }
  // Reached only after the last bubble is in the list, so the first launcher colour is drawn from
  // the complete board.
  state = enumState::SET_PLAYER;
  SetNext();
}

void Game::InitPlayer() {
  if (objLiner) objLiner->SetActive(true);
  MakeWaitBubble();
}

// ---- the launcher queue ---------------------------------------------------

// A new waiting bubble grows in beside the launcher.
void Game::MakeNextBubble() {
  GameObject& bubble = NewBubble(G::posNextMake);
  nextBubble = Ref<GameObject>(&bubble);
  bubble.transform().SetLocalScale({0.1f, 0.1f, 1.f});
  bubble.GetComponent<Tile>()->SetProperties(0, 0, GetExistingType(), false);
  // Both tweens last 0.5 s; the callers wait 0.6 s before the next step, so the bubble has arrived
  // by then.
  Tween::Scale(bubble, G::scaleBubble, 0.5f);
  Tween::Move(bubble, G::posNext, 0.5f);
}

void Game::MakeWaitBubble() {
  MakeNextBubble();
  Invoke(&Game::MoveBubbleToCurrent, 0.6f);
}

void Game::MoveBubbleToCurrent() {
  GameObject* next = nextBubble.get();
  // The bubble may have been destroyed during the delay; the chain then stops here.
  if (!next) return;
  Tween::Move(*next, G::posCur, 0.5f).SetEase(Ease::OutExpo).OnComplete(this, &Game::SetCurrentBubble);
}

void Game::SetCurrentBubble() {
  // Both handles name the same bubble until MakeNextBubble, called at the end, puts a new one in
  // nextBubble.
  curBubble = nextBubble;
  GameObject* cur = curBubble.get();
  if (!cur) return;
  cur->transform().SetPosition(G::posCur);
  if (objLiner) cur->transform().SetParent(&objLiner->transform(), true);
  // Must follow the parenting, as the local position is measured from the liner.
  cur->transform().SetLocalPosition({G::posCurLocal.x, G::posCurLocal.y, 0.f});
  MakeWaitBubbleOnly();
}

// The launcher is loaded at this point, so the chain goes on to CheckTutorial instead of moving
// this bubble up as MakeWaitBubble does.
void Game::MakeWaitBubbleOnly() {
  MakeNextBubble();
  Invoke(&Game::CheckTutorial, 0.6f);
}

void Game::CheckTutorial() {
  // A practice run is for a map already played: no tutorial, and no flag stored.
  if (DataManager::mbTutorial || DataManager::IsPractice()) {
    SetTargetable();
    return;
  }
  // Marked before the popup opens, so closing the app with the tutorial on screen does not bring
  // it back. This path leaves aiming closed until SetTargetable is called from elsewhere.
  DataManager::mbTutorial = true;
  DataManager::Instance().SavePref();
  if (popTutorial) popTutorial->SetActive(true);
}

void Game::DelayTargetable() { Invoke(&Game::SetTargetable, 0.3f); }

void Game::SetTargetable() {
  if (scriptLiner) scriptLiner->ShowLine();
  // Each new aim gets the full time: the count is cleared before StartHurryUp makes its immediate
  // first check.
  mfElapsedTime = 0.f;
  StopHurryUp();
  StartHurryUp();
  state = enumState::TARGETING;
  SetNext();
}

std::vector<enumType> Game::FindColors() const {
  std::vector<enumType> colors;
  for (auto& ref : listBubbles) {
    Tile* t = TileOf(ref);
    if (!t || t->type >= 20) continue;
    // Each colour is listed once, so GetExistingType draws among colours, not bubbles: nine blue
    // and one red make a list of two.
    if (std::find(colors.begin(), colors.end(), t->type) == colors.end()) colors.push_back(t->type);
  }
  return colors;
}

enumType Game::GetExistingType() {
  std::vector<enumType> colors = FindColors();
  // With no colour left on the board there is nothing to index, so a fixed one is given.
  if (colors.empty()) return enumType::BLUE;
  return colors[static_cast<size_t>(Random::Range(0, static_cast<int>(colors.size())))];
}

// The state alone is not enough: the launcher can reach TARGETING while the clear popup is up, and
// a pause leaves the popup as the sign to test.
bool Game::Targetable() const {
  if (state != enumState::TARGETING) return false;
  if (popPause && popPause->activeSelf()) return false;
  if (popClear && popClear->activeSelf()) return false;
  return true;
}

// ---- geometry -------------------------------------------------------------

const Sprite* Game::GetSpriteByType(enumType type) const {
  const auto i = static_cast<size_t>(BubbleSpriteIndex(type));
  // A kind without a high-contrast picture falls back to its normal one.
  if (DataManager::mbHighContrast && sprBubbleHC[i]) return sprBubbleHC[i];
  return sprBubble[i];
}

void Game::RefreshBubbleSprites() {
  auto refresh = [this](const Ref<GameObject>& ref) {
    if (Tile* t = TileOf(ref); t && t->srColor && t->type != enumType::REMOVED) t->srColor->sprite = GetSpriteByType(t->type);
  };
  for (auto& ref : listBubbles) refresh(ref);
  // These two wait outside listBubbles, so the loop above does not reach them.
  refresh(curBubble);
  refresh(nextBubble);
}

Vector2 Game::GetBubblePosition(int row, int column) const { return CellPosition(row, column); }

float Game::GetBottomPosition() const {
  // Returned only when no bubble is alive. The first height found replaces it through `any`, so
  // bubbles at 6.2 and 5.6 give 5.6, not 5.0.
  float bottom = 5.0f;
  bool any = false;
  for (auto& ref : listBubbles) {
    if (GameObject* o = ref.get()) {
      float y = o->transform().position().y;
      bottom = any ? std::min(bottom, y) : y;
      any = true;
    }
  }
  return bottom;
}

// Null covers both a bubble that is gone and an object without a Tile, so callers need a single
// test.
Tile* Game::TileOf(const Ref<GameObject>& obj) const {
  GameObject* o = obj.get();
  return o ? o->GetComponent<Tile>() : nullptr;
}

// ---- outside the flow -------------------------------------------------------

void Game::SetBubble() {
  // Fills the launcher and the waiting place at once, without tweens or delays, and leaves `state`
  // as it is.
  GameObject& cur = NewBubble(G::posCur);
  curBubble = Ref<GameObject>(&cur);
  if (objLiner) cur.transform().SetParent(&objLiner->transform(), true);
  Vector3 local{G::posCurLocal.x, G::posCurLocal.y, 0.f};
  cur.transform().SetLocalPosition(local);
  Debug::Log("curBubble localPosition : " + ToString(local));
  cur.GetComponent<Tile>()->SetProperties(0, 0, GetExistingType(), false);
  GameObject& next = NewBubble(G::posNext);
  nextBubble = Ref<GameObject>(&next);
  next.GetComponent<Tile>()->SetProperties(0, 0, GetExistingType(), false);
}

void Game::PositioningFirst() {
  float lowest = 0.f;
  if (!listBubbles.empty()) {
    lowest = GetBottomPosition();
    Debug::Log("Last Position : " + ToString(lowest));
  }
  float roofY = objRoof->transform().position().y;
  // The larger of two shortfalls, the roof below its place and the lowest bubble below its limit.
  // With 0.5 and 1.2 the roof rises by 1.2, which satisfies both.
  float a = std::max(G::POS_ROOF_Y - roofY, G::BOTTOM_POS_Y - lowest);
  if (a > 0.f) {
    Tween::Move(*objRoof, {0.f, roofY + a, 0.f}, 2.f).SetEase(Ease::OutExpo);
    return;
  }
  state = enumState::SET_PLAYER;
  SetNext();
}

// ---- end of the level and hurry-up ----------------------------------------

void Game::GameOver() {
  StopHurryUp();
  // From here LevelEnded is true, so a later StartHurryUp starts no timer.
  mbGameOver = true;
  if (objCamMain) {
    objCamMain->SetActive(false);
    objCamMain->name = "Copy Camera";
  }
  if (objCamGray) {
    objCamGray->SetActive(true);
    // The grey camera takes over the name as well as the main role, so a lookup by either finds
    // the active one. SetNext may call GameOver again; repeating the swap changes nothing.
    objCamGray->name = "Main Camera";
    Camera::SetMain(objCamGray->GetComponent<Camera>());
  }
  if (scriptCrab) scriptCrab->Dislike();
  if (popFail) popFail->SetActive(true);
}

bool Game::LevelEnded() const {
  return mbGameOver || (popClear && popClear->activeSelf()) || (popFail && popFail->activeSelf());
}

void Game::StartHurryUp() {
  // One timer at most: a second start (a resume whose popup the back key
  // already closed) must not make the warning count twice as fast.
  CancelInvoke(&Game::CheckHurryUp);
  // Once the level has ended nothing hurries the player: after a clear the
  // launcher still advances into an aiming state under the clear popup, and
  // that must not bring the cover and its sound up around the popup.
  if (LevelEnded()) return;
  CheckHurryUp();  // the first check is immediate, then every half second
  InvokeRepeating(&Game::CheckHurryUp, 0.5f, 0.5f);
}

void Game::StopHurryUp() {
  if (objHurryUp) objHurryUp->SetActive(false);
  // Ends the timer but keeps the elapsed time, whereas ResetHurryUp clears the time and lets the
  // timer run.
  CancelInvoke(&Game::CheckHurryUp);
}

void Game::ResetHurryUp() {
  mfElapsedTime = 0.f;
  if (objHurryUp) objHurryUp->SetActive(false);
}

void Game::CheckHurryUp() {
  // The immediate first check already counts half a second, so the sum passes 20 at the 41st
  // check, 20 seconds after the start when it began at zero.
  mfElapsedTime += 0.5f;
  if (objHurryUp) objHurryUp->SetActive(mfElapsedTime > 20.f);
}
