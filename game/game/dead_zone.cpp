/*
 * Passes two scene events on to the running Game: a placed bubble in the zone means a loss, and
 * the launcher's animation releases the shot.
 */
#include "game/game/dead_zone.h"

#include "engine/log.h"
#include "game/bubble/tile.h"
#include "game/game/game.h"
#include "game/sound/sound_manager.h"

using namespace engine;

namespace {
const char* Bool(bool b) { return b ? "True" : "False"; }
}  // namespace

void DeadZone::OnTriggerEnter2D(Collider2D& other) {
  GameObject& obj = other.gameObject();
  if (!obj.CompareTag("Bubble")) return;
  Tile* tile = obj.GetComponent<Tile>();
  if (!tile) return;
  Debug::LogWarning(obj.name + ", " + Bool(tile->mbRemoved) + ", " + Bool(tile->mbSnapped));
  // Bubbles that are not snapped, or already removed, may cross the zone without ending the level.
  if (!tile->mbRemoved && tile->mbSnapped) {
    if (Game* game = Game::instance.get()) game->GameOver();
  }
}

void Octo::Shoot() {
  SoundManager::Instance().PlayEffect(enumSound::BUBBLE_SHOOT);
  if (Game* game = Game::instance.get()) game->ShootByOcto();
}
