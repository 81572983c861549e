/*
 * Plays one map without a person: Start sets a flag and loads the game scene, and a DemoPlayer
 * that wakes while the flag is set registers Feed as the synthetic input source. Feed moves
 * through at most one phase a call, so the press and the release of a shot come in separate calls
 * with the same target. Update measures how long the level has been over and then leaves.
 */
#include "game/auto/demo_player.h"

#include "engine/input.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "game/auto/aim_chooser.h"
#include "game/define/scene_names.h"
#include "game/game/game.h"
#include "game/popup/popups.h"
#include "game/progress/data_manager.h"

using namespace engine;

namespace {
bool gRunning = false;
}

void DemoPlayer::Start(int map) {
  gRunning = true;
  DataManager::miPracticeMap = map;
  Debug::Log("Demo of map " + std::to_string(map));
  SceneManager::LoadScene(kSceneGame);
}

void DemoPlayer::Stop() {
  if (!gRunning) return;
  gRunning = false;
  DataManager::miPracticeMap = -1;
  Input::SetSyntheticSource({});
}

bool DemoPlayer::Running() { return gRunning; }

void DemoPlayer::Awake() {
  if (!gRunning) {
    gameObject().SetActive(false);
    return;
  }
  Ref<DemoPlayer> self(this);
  Input::SetSyntheticSource([self] {
    if (DemoPlayer* demo = self.get()) demo->Feed();
  });
}

void DemoPlayer::OnDestroy() {
  // After Stop the source is already cleared and the flag is down, so this leaves alone whatever
  // source was set since.
  if (gRunning) Input::SetSyntheticSource({});
}

void DemoPlayer::Leave() {
  if (leaving_) return;
  leaving_ = true;
  Stop();
  LoadTitleScene();
}

// Runs as the frame's buttons are about to be dispatched, after the devices'
// events: a person's input ends the demo; otherwise the autoplay's pointer.
void DemoPlayer::Feed() {
  if (leaving_) return;
  if (Input::AnyInputThisFrame()) {
    Leave();
    return;
  }
  Game* game = Game::instance.get();
  if (!game || game->LevelEnded()) return;
  switch (phase_) {
    case Phase::Waiting:
      if (!game->Targetable() || !game->TileOf(game->curBubble)) return;
      target_ = autoplay::ChooseAim(*game).target;
      Input::FeedWorldPointer(PointerPhase::Down, target_);
      phase_ = Phase::Pressed;
      return;
    case Phase::Pressed:
      Input::FeedWorldPointer(PointerPhase::Up, target_);
      phase_ = Phase::Flying;
      return;
    case Phase::Flying:
      if (game->state == enumState::INPLAY) return;
      phase_ = Phase::Waiting;
      return;
  }
}

void DemoPlayer::Update() {
  Game* game = Game::instance.get();
  if (!game || !game->LevelEnded()) return;
  // The -1 marks a level still running. Without this reset the hold would last a second longer, 4
  // s instead of 3.
  if (ended_ < 0.f) ended_ = 0.f;
  ended_ += Time::unscaledDeltaTime;
  if (ended_ >= kEndHold) Leave();
}
