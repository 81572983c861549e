/*
 * Runs the popups of a level: the two results play a timed reveal, and the others answer their
 * buttons. PopClear and PopFail are small state machines in which OnEnable starts SetNext, and
 * each stage shows one piece, moves the state on and schedules the next call. Level facts and
 * follow-up actions come in through callbacks, which are tested before use where this code calls
 * them. Settings and progress live in the DataManager, shared by all the popups.
 */
#include "game/popup/popups.h"

#include <string>

#include "base/ad_manager.h"
#include "base/my_google.h"
#include "base/u_android.h"
#include "base/usettings.h"
#include "engine/application.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "game/base/d.h"
#include "game/data/pattern_loader.h"
#include "game/data/trans_loader.h"
#include "game/define/scene_names.h"
#include "game/progress/data_manager.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {

std::string Text(int index) { return TransLoader::Instance().GetStringAtIndex(index); }

void SetText(TextLabel* label, const std::string& text) {
  if (label) label->text = text;
}

SoundManager& Sound() { return SoundManager::Instance(); }

// A popup without the callback reports 0 freed crabs rather than calling an empty function, which
// would throw.
int Freed(const LevelOutcome& level) { return level.freedCrabs ? level.freedCrabs() : 0; }

// How long a resume button's popup stays after the press (its button's
// feedback shows) while the level already moves on.
constexpr float kResumeDelay = 0.3f;

}  // namespace

// A playtest of the map editor goes back to the editor instead.
void LoadTitleScene() {
  SceneManager::LoadScene(PatternLoader::Instance().InPlaytest() ? kSceneEditor : kSceneTitle);
}

void ShareGame() {
  std::string body = TransLoader::Lines(Text(D::TXT_SHARE));
  UAndroid::Instance().ShareText(Text(D::TXT_TITLE), body + "\n" + std::string(USettings::URL_MARKET_WEB));
}

// ---- PopClear -------------------------------------------------------------------

void PopClear::Awake() {
  // The slide ends at x 0 and keeps the height the panel was placed at, so only the horizontal
  // start position matters to the scene.
  posTarget = {0.f, transform().position().y, 0.f};
  SetText(txtResultUp, Text(D::TXT_CLEAR_UP));
  SetText(txtCount, TransLoader::Format(Text(D::TXT_RESCUE_COUNT), Freed(level)));
  SetText(txtResultDown, Text(D::TXT_CLEAR_DOWN));
  SetText(txtReview, Text(D::TXT_REVIEW));
}

void PopClear::OnEnable() {
  if (objPractice) objPractice->SetActive(DataManager::IsPractice());
  Sound().PlayEffect(enumSound::POPUP);
  Sound().PlayBGM(enumBGM::WIN);
  // The progress is stored before the player touches anything.
  DataManager& data = DataManager::Instance();
  data.LevelUp();
  // A level cleared before the roof ever moved is noted separately; without the callback it is not
  // counted.
  if (level.roofDescents && level.roofDescents() == 0) data.ClearedWithoutDescent();
  data.UpdateUsed();
  data.MakeNewMapIndex();
  // Saving comes last so that it follows all the progress updates above.
  data.SavePref();
  state = enumState::Move;
  SetNext();
}

void PopClear::SetNext() {
  switch (state) {
    case enumState::Move:
      // The state moves on before the tween starts, because its completion calls SetNext again and
      // must land in the next case. The crab thus appears after 0.5 s, the shine at about 0.7, the
      // title at 0.9 and the touch hint at 1.1.
      state = enumState::Crab;
      Tween::Move(gameObject(), posTarget, 0.5f).OnComplete(this, &PopClear::SetNext);
      break;
    case enumState::Crab:
      Sound().PlayEffect(enumSound::YEAH);
      if (objCrab) objCrab->SetActive(true);
      state = enumState::Shine;
      Invoke(&PopClear::SetNext, 0.2f);
      break;
    case enumState::Shine:
      if (objBright) objBright->SetActive(true);
      state = enumState::Wow;
      Invoke(&PopClear::SetNext, 0.2f);
      break;
    case enumState::Wow:
      if (objTitle) objTitle->SetActive(true);
      state = enumState::Touchable;
      Invoke(&PopClear::SetNext, 0.2f);
      break;
    // The reveal ends here: nothing more is scheduled, and the next step comes from ButtonMain.
    case enumState::Touchable:
      if (objTouch) objTouch->SetActive(true);
      break;
    case enumState::Review:
      // Marks the review step as passed, so a further press of the main button goes straight to
      // the title.
      mbCheckReview = true;
      // The question appears only if it was not accepted before and the play count is a multiple
      // of ten: 20 asks, 21 goes on to the title.
      if (DataManager::mbReviewed || DataManager::miPlayCount % 10 != 0) {
        LoadTitleScene();
        break;
      }
      if (objTitle) objTitle->SetActive(false);
      Sound().PlayEffect(enumSound::HELPME);
      if (objReview) objReview->SetActive(true);
      break;
  }
}

// Each way out loads the title, whose load puts the time scale back.
void PopClear::ButtonMain() {
  Sound().PlayButton();
  if (mbCheckReview) {
    LoadTitleScene();
    return;
  }
  // The first press does not leave directly: it enters the Review stage, which either loads the
  // title or puts up the question.
  state = enumState::Review;
  SetNext();
}

void PopClear::ButtonReview() {
  Sound().PlayButton();
  DataManager::mbReviewed = true;
  // The flag is stored before the browser opens, so the question stays away in later runs too.
  // Choosing later leaves the flag alone, and a later tenth play can ask again.
  DataManager::Instance().SavePref();
  Application::OpenURL(std::string(USettings::URL_MARKET_WEB));
  LoadTitleScene();
}

void PopClear::ButtonLater() {
  Sound().PlayButton();
  LoadTitleScene();
}

// ---- PopFail --------------------------------------------------------------------

void PopFail::Awake() {
  posTarget = {0.f, transform().position().y, 0.f};
  SetText(txtResultUp, Text(D::TXT_FAIL_UP));
  // The failure text counts the crabs left behind: with 12 in the map and 5 freed it shows 7.
  int trapped = PatternLoader::Instance().GetFishCount() - Freed(level);
  SetText(txtCount, TransLoader::Format(Text(D::TXT_RESCUE_COUNT), trapped));
  SetText(txtResultDown, Text(D::TXT_FAIL_DOWN));
}

void PopFail::OnEnable() {
  if (objPractice) objPractice->SetActive(DataManager::IsPractice());
  Sound().PlayEffect(enumSound::POPUP);
  Sound().PlayBGM(enumBGM::LOSE);
  state = enumState::Move;
  SetNext();
}

void PopFail::SetNext() {
  switch (state) {
    case enumState::Move:
      // Same pattern as PopClear with one stage fewer: crab at 0.5 s, title at about 0.7, touch
      // hint at 0.9. Nothing is stored on this path.
      state = enumState::Crab;
      Tween::Move(gameObject(), posTarget, 0.5f).OnComplete(this, &PopFail::SetNext);
      break;
    case enumState::Crab:
      if (objCrab) objCrab->SetActive(true);
      state = enumState::Oops;
      Invoke(&PopFail::SetNext, 0.2f);
      break;
    case enumState::Oops:
      if (objTitle) objTitle->SetActive(true);
      state = enumState::Touchable;
      Invoke(&PopFail::SetNext, 0.2f);
      break;
    case enumState::Touchable:
      if (objTouch) objTouch->SetActive(true);
      break;
  }
}

void PopFail::ButtonMain() {
  Sound().PlayButton();
  LoadTitleScene();
}

// ---- PopPause -------------------------------------------------------------------

void PopPause::OnOpen() {
  // The button texts are looked up on the first opening only; the sound plays on every one.
  if (!texts_) {
    texts_ = true;
    SetText(txtButton1, Text(D::TXT_BTN_LEADER));
    SetText(txtButton2, Text(D::TXT_BTN_RATE));
    SetText(txtButton3, Text(D::TXT_BTN_SHARE));
    SetText(txtButton4, Text(D::TXT_BTN_OTHER));
    SetText(txtButton5, Text(D::TXT_BTN_HOME));
  }
  Sound().PlayEffect(enumSound::POPUP);
}

void PopPause::BtnResume() {
  Sound().PlayButton();
  // The level's hide callback is handed over along with the delay, since resuming must also
  // restart the hurry-up, not just close the panel.
  if (popup) popup->CloseAfter(kResumeDelay, hide);
}

void PopPause::BtnRanking() {
  Sound().PlayButton();
  MyGoogle::Instance().OpenLeaderBoard();
}

void PopPause::BtnRate() {
  Sound().PlayButton();
  Application::OpenURL(std::string(USettings::URL_MARKET_WEB));
}

void PopPause::BtnShare() {
  Sound().PlayButton();
  ShareGame();
}

void PopPause::BtnOtherGames() {
  Sound().PlayButton();
  Application::OpenURL(std::string(USettings::URL_MARKET_PUB_WEB));
}

void PopPause::BtnHome() { LoadTitleScene(); }

// ---- PopExit --------------------------------------------------------------------

void PopExit::OnOpen() {
  SetText(txtTitle, Text(D::TXT_TITLE));
  SetText(txtPopTitle, Text(D::TXT_EXIT));
  Sound().PlayEffect(enumSound::POPUP);
}

void PopExit::BtnResume() {
  Sound().PlayButton();
  // Unlike the pause popup, no callback is passed here: closing the question is all there is to
  // do.
  if (popup) popup->CloseAfter(kResumeDelay);
}

void PopExit::BtnExit() { ADManager::Instance().ShowExit(); }

// ---- PopSetting -----------------------------------------------------------------

void PopSetting::SetButton() {
  // Each switch picture is taken from the stored flag, so the handlers below call this after
  // toggling; called before, it would show the old setting.
  if (btnMusic) btnMusic->sprite = DataManager::mbMusic ? spriteOn : spriteOff;
  if (btnEffect) btnEffect->sprite = DataManager::mbEffect ? spriteOn : spriteOff;
  if (btnAiming) btnAiming->sprite = DataManager::mbAiming ? spriteOn : spriteOff;
  if (btnAimHelp) btnAimHelp->sprite = DataManager::mbAimHelp ? spriteOn : spriteOff;
  if (btnHighContrast) btnHighContrast->sprite = DataManager::mbHighContrast ? spriteOn : spriteOff;
}

void PopSetting::BtnMusic() {
  Sound().PlayButton();
  DataManager::Instance().ToggleMusic();
  // Told after the toggle, so the sound manager can act on the new setting.
  Sound().MusicSwitched();
  SetButton();
}

void PopSetting::BtnEffect() {
  Sound().PlayButton();
  DataManager::Instance().ToggleEffect();
  SetButton();
}

void PopSetting::BtnAiming() {
  Sound().PlayButton();
  DataManager::Instance().ToggleAiming();
  SetButton();
}

void PopSetting::BtnAimHelp() {
  Sound().PlayButton();
  DataManager::Instance().ToggleAimHelp();
  SetButton();
}

void PopSetting::BtnHighContrast() {
  Sound().PlayButton();
  DataManager::Instance().ToggleHighContrast();
  // Runs after the toggle so that the board is redrawn with the new value; it is optional, as a
  // scene without bubbles has nothing to refresh.
  if (refreshBubbles) refreshBubbles();
  SetButton();
}

void PopSetting::BtnClose() {
  Sound().PlayButton();
  if (popup) popup->Close();
}

// ---- PopTutorial ----------------------------------------------------------------

void PopTutorial::OnOpen() { Sound().PlayEffect(enumSound::FINGER); }

void PopTutorial::ButtonMain() {
  Sound().PlayButton();
  Back();
}

void PopTutorial::Back() {
  if (popup) popup->Close();
  // The level is told after the close is requested, and even when no popup is attached, so it is
  // not left waiting.
  if (done) done();
}
