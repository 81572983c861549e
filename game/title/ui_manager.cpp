#include "game/title/ui_manager.h"

#include <string>

#include "base/ad_manager.h"
#include "base/my_google.h"
#include "base/usettings.h"
#include "engine/animator.h"
#include "engine/application.h"
#include "engine/input.h"
#include "engine/popup.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "game/auto/demo_player.h"
#include "game/base/d.h"
#include "game/bubble/tile.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/define/define.h"
#include "game/define/scene_names.h"
#include "game/popup/popups.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {

SoundManager& Sound() { return SoundManager::Instance(); }

std::string Text(int index) { return TransLoader::Instance().GetStringAtIndex(index); }

void SetText(TextLabel* label, const std::string& text) {
  if (label) label->text = text;
}

void Show(GameObject* obj) {
  if (obj) obj->SetActive(true);
}

}  // namespace

std::string ToString(UIManager::uiState state) {
  using S = UIManager::uiState;
  switch (state) {
    case S::Enjoy: return "Enjoy";
    case S::Head: return "Head";
    case S::LegUp: return "LegUp";
    case S::LegDown: return "LegDown";
    case S::Cry: return "Cry";
    case S::Disappear: return "Disappear";
    case S::Make: return "Make";
    case S::Title: return "Title";
    case S::Change: return "Change";
  }
  return std::to_string(static_cast<int>(state));
}

void UIManager::Awake() {
  DemoPlayer::Stop();  // back on the title, whatever brought us here
  Application::sleepTimeout = -1;  // the screen stays on while the app runs
  Application::fullScreen = false;
  DataManager::Instance().LoadPref();
  TransLoader::Instance().Load();
  LoadProgress();
}

void UIManager::LoadProgress() {
  // A map that cannot be played leaves the preview empty (the loader logs
  // it once); the rest of the title works as ever.
  PatternLoader& loader = PatternLoader::Instance();
  const bool loaded = loader.LoadPlayable(DataManager::miCurrentMap);
  miaPattern = loaded ? loader.GetMapData() : std::vector<int>{};
  miBubbleCount = loaded ? loader.GetCount() : 0;
  const int fish = loaded ? loader.GetFishCount() : 0;

  const std::string level = "Lv. " + std::to_string(DataManager::miUserLevel + 1);
  SetText(txtLevelTop, level);
  SetText(txtLevel, level);
  SetText(txtTotalCrab, std::to_string(DataManager::miFish) + "x");
  SetText(txtTitle, Text(D::TXT_TITLE));
  SetText(txtPlease, Text(D::TXT_RESCUE_UP));
  SetText(txtPlease2, Text(D::TXT_RESCUE_DOWN));
  SetText(txtCountCrab, TransLoader::Format(Text(D::TXT_RESCUE_COUNT), fish));
}

void UIManager::SetButtonsFocusable(bool on) {
  std::vector<Button*> buttons;
  for (GameObject* obj : {objTopBar, objButtons, objStartButton})
    if (obj) obj->GetComponentsInChildren<Button>(buttons, true);
  for (Button* b : buttons) b->focusable = on;
}

void UIManager::Start() {
  SetButtonsFocusable(false);
  if (objBlind) Tween::Alpha(*objBlind, 0.f, 1.f);
  state = uiState::Head;
  Invoke(&UIManager::SetNext, 1.f);
}

void UIManager::Update() {
  // The press that skips the intro still works the button it hit; the back
  // key below still ends the app.
  if (IntroRunning() && Input::AnyPressThisFrame()) FinishIntro();
  // A demo of the next map after a while without input on the finished
  // title (not while a popup is open over it).
  const bool waiting = objStartButton && objStartButton->activeSelf() && !Popups::Top();
  idle_ = waiting && !Input::AnyInputThisFrame() ? idle_ + Time::unscaledDeltaTime : 0.f;
  if (idle_ >= DemoPlayer::kIdleSeconds) {
    idle_ = 0.f;
    state = uiState::Change;
    DemoPlayer::Start(DataManager::miCurrentMap);
    return;
  }
  // The popup stack takes the back key while a popup is open; on the title
  // itself the app ends.
  if (Input::GetKeyDown(KeyCode::Escape)) ADManager::Instance().ShowExit();
}

void UIManager::SetNext() {
  switch (state) {
    case uiState::Head:
      Sound().PlayBGM(enumBGM::INTRO);
      Sound().PlayEffect(enumSound::BUBBLE_INTRO);
      RandomBubbleBG();
      state = uiState::LegUp;
      if (objOcto) Tween::Move(*objOcto, posHead, 1.5f).SetEase(Ease::OutExpo).OnComplete(this, &UIManager::SetNext);
      break;
    case uiState::LegUp:
      Sound().PlayEffect(enumSound::SCREAM);
      state = uiState::LegDown;
      if (objLegUp) Tween::Move(*objLegUp, posOctoLegUp, 0.3f).OnComplete(this, &UIManager::SetNext);
      break;
    case uiState::LegDown:
      state = uiState::Cry;
      if (objLegDown) Tween::Move(*objLegDown, posOctoLegDown, 0.3f).OnComplete(this, &UIManager::SetNext);
      break;
    case uiState::Cry:
      for (GameObject* crab : objCrabs)
        if (auto* animator = crab ? crab->GetComponent<Animator>() : nullptr) animator->SetBool("Sad", true);
      state = uiState::Disappear;
      Invoke(&UIManager::SetNext, 1.f);
      break;
    case uiState::Disappear:
      if (transformAll) {
        for (GameObject* member : {objOcto, objLegUp, objLegDown})
          if (member) member->transform().SetParent(transformAll, true);
        for (GameObject* crab : objCrabs)
          if (crab) crab->transform().SetParent(transformAll, true);
      }
      state = uiState::Make;
      if (transformAll)
        Tween::Move(transformAll->gameObject(), posDisappear, 0.5f).OnComplete(this, &UIManager::SetNext);
      break;
    case uiState::Make: StartCoroutine(MakeBoard()); break;
    case uiState::Title: StartCoroutine(TitleRoutine()); break;
    case uiState::Enjoy:
    case uiState::Change: break;
  }
}

const Sprite* UIManager::SpriteOf(enumType kind) const {
  const auto i = static_cast<size_t>(BubbleSpriteIndex(kind));
  return DataManager::mbHighContrast && sprBubbleHC[i] ? sprBubbleHC[i] : sprBubble[i];
}

int UIManager::Cells() const { return std::min(miBubbleCount, static_cast<int>(miaPattern.size())); }

void UIManager::MakeCell(int i) {
  const auto kind = static_cast<enumType>(miaPattern[static_cast<size_t>(i)]);
  if (kind == enumType::REMOVED || !pfBubble) return;
  const int row = i / G::COUNT_COL;
  const int col = i % G::COUNT_COL;
  const Vector2 at = CellPosition(row, col);
  GameObject& bubble = gameObject().scene().Instantiate(pfBubble, {at.x, at.y, 0.f}, 0.f, nullptr, "Bubble");
  if (Tile* tile = bubble.GetComponent<Tile>()) tile->SetProperties(col, row, kind, row % 2 == 1, SpriteOf(kind));
  board_.emplace_back(&bubble);
}

Routine UIManager::MakeBoard() {
  Show(objTopBar);
  board_.clear();
  for (nextCell_ = 0; nextCell_ < Cells(); ++nextCell_) {
    if (miaPattern[static_cast<size_t>(nextCell_)] == 0) continue;  // empty cells take no time
    MakeCell(nextCell_);
    co_await WaitForSeconds{0.01f};
  }
  state = uiState::Title;
  SetNext();
}

void UIManager::ShowProgress() {
  LoadProgress();
  // Before the board routine the new map is simply the one it makes; once it
  // has started, the preview is made again at once, and a running routine
  // finds nothing left to add.
  if (state != uiState::Make && state != uiState::Title && state != uiState::Change) return;
  for (auto& bubble : board_)
    if (GameObject* b = bubble.get()) Destroy(*b);
  board_.clear();
  for (nextCell_ = 0; nextCell_ < Cells(); ++nextCell_) MakeCell(nextCell_);
}

bool UIManager::IntroRunning() const {
  return state != uiState::Enjoy && state != uiState::Change && objStartButton && !objStartButton->activeSelf();
}

void UIManager::FinishIntro() {
  // Nothing of the chain may run after this: its tweens, delayed steps and
  // routines go, and each step's end is set here instead.
  const uiState was = state;
  CancelInvoke(&UIManager::SetNext);
  StopAllCoroutines();
  for (GameObject* obj : {objBlind, objOcto, objLegUp, objLegDown, popStart, objButtons})
    if (obj) Tween::Cancel(*obj);
  if (transformAll) Tween::Cancel(transformAll->gameObject());
  if (txtLevel) Tween::Cancel(txtLevel->gameObject());

  if (objBlind)
    for (Graphic* g : objBlind->graphics()) g->SetAlpha(0.f);
  if (was == uiState::Head) {
    // Skipped before the octopus set off: the title's music and sea still start.
    Sound().PlayBGM(enumBGM::INTRO);
    RandomBubbleBG();
  }
  // Until the group leaves (Disappear), everyone still moves on their own.
  const bool grouped = was == uiState::Make || was == uiState::Title;
  if (!grouped) {
    if (objOcto) objOcto->transform().SetPosition(posHead);
    if (objLegUp) objLegUp->transform().SetPosition(posOctoLegUp);
    if (objLegDown) objLegDown->transform().SetPosition(posOctoLegDown);
  }
  for (GameObject* crab : objCrabs)
    if (auto* animator = crab ? crab->GetComponent<Animator>() : nullptr) animator->SetBool("Sad", true);
  if (transformAll) {
    if (!grouped) {
      for (GameObject* member : {objOcto, objLegUp, objLegDown})
        if (member) member->transform().SetParent(transformAll, true);
      for (GameObject* crab : objCrabs)
        if (crab) crab->transform().SetParent(transformAll, true);
    }
    transformAll->SetPosition(posDisappear);
  }

  // The board: what the routine has not made yet, all at once.
  Show(objTopBar);
  if (!grouped) {
    board_.clear();
    nextCell_ = 0;
  } else if (was == uiState::Make && nextCell_ < Cells() && !board_.empty()) {
    ++nextCell_;  // the routine made this cell and was waiting after it
  }
  if (was != uiState::Title)
    for (; nextCell_ < Cells(); ++nextCell_) MakeCell(nextCell_);

  if (!DataManager::mbIntroShow) {
    DataManager::mbIntroShow = true;
    Show(objTitle);
  }
  if (txtLevel) txtLevel->SetAlpha(1.f);
  if (popStart) popStart->transform().SetPosition({0.f, -2.f, 0.f});
  Show(objBabyCrab);
  if (objButtons) objButtons->transform().SetPosition({0.f, 0.f, 0.f});
  Show(objStartButton);
  SetButtonsFocusable(true);
  state = uiState::Title;
}

Routine UIManager::TitleRoutine() {
  if (!DataManager::mbIntroShow) {
    // Not stored: the logo shows on the first title screen of each start only.
    DataManager::mbIntroShow = true;
    Show(objTitle);
    co_await WaitForSeconds{0.2f};
  }
  if (txtLevel) {
    txtLevel->SetAlpha(0.01f);
    Tween::Alpha(txtLevel->gameObject(), 1.f, 1.f);
  }
  co_await WaitForSeconds{0.2f};
  if (popStart) Tween::Move(*popStart, {0.f, -2.f, 0.f}, 0.5f);
  co_await WaitForSeconds{0.5f};
  Sound().PlayEffect(enumSound::HELPME);
  Show(objBabyCrab);
  co_await WaitForSeconds{0.1f};
  if (objButtons) Tween::Move(*objButtons, {0.f, 0.f, 0.f}, 0.2f);
  co_await WaitForSeconds{0.2f};
  Show(objStartButton);
  SetButtonsFocusable(true);
}

void UIManager::RandomBubbleBG() {
  if (pfBubbleBG)
    gameObject().scene().Instantiate(pfBubbleBG, {Random::Range(-2.75f, 2.75f), -3.8f, 0.f}, 0.f, nullptr, "BubbleBG");
  Invoke(&UIManager::RandomBubbleBG, Random::Range(1.5f, 4.f));
}

void UIManager::BtnPlay() {
  Sound().PlayButton();
  DataManager::miPracticeMap = -1;  // the real next level, after any practice
  ADManager::Instance().Show();
  SceneManager::LoadScene(kSceneGame);
}

void UIManager::BtnRanking() {
  Sound().PlayButton();
  MyGoogle::Instance().OpenLeaderBoard();
}

void UIManager::BtnRate() {
  Sound().PlayButton();
  Application::OpenURL(std::string(USettings::URL_MARKET_WEB));
}

void UIManager::BtnShare() {
  Sound().PlayButton();
  ShareGame();
}

void UIManager::BtnOtherGames() {
  Sound().PlayButton();
  Application::OpenURL(std::string(USettings::URL_MARKET_PUB_WEB));
}

void UIManager::BtnExit() { ADManager::Instance().ShowExit(); }

void UIManager::ChangeScene() {
  DataManager::miPracticeMap = -1;
  SceneManager::LoadScene(kSceneGame);
}

void UIManager::BtnPractice() {
  Sound().PlayButton();
  if (popPractice) popPractice->SetActive(true);
}
