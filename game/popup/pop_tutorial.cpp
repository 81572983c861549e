/*
 * Plays a sound when shown; a press hides the panel, then calls DelayTargetable if a Game exists.
 */
#include "game/popup/pop_tutorial.h"

#include "game/game/game.h"
#include "game/sound/sound_manager.h"

void PopTutorial::OnEnable() { SoundManager::Instance().PlayEffect(enumSound::FINGER); }

void PopTutorial::ButtonMain() {
  SoundManager::Instance().PlayButton();
  gameObject().SetActive(false);
  if (Game* game = Game::instance.get()) game->DelayTargetable();
}
