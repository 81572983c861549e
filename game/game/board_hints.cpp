#include "game/game/board_hints.h"

#include <algorithm>

#include "game/define/define.h"
#include "game/game/game.h"
#include "game/progress/data_manager.h"

using namespace engine;

int BoardHints::ShotsLeft(int turnCount, int turnCountMax) { return std::max(0, turnCountMax + 1 - turnCount); }

bool BoardHints::LineShown() const { return objLossLine && objLossLine->activeSelf(); }

void BoardHints::Update() {
  Game* game = Game::instance.get();
  if (!game) return;
  const bool strong = DataManager::mbHighContrast;
  if (objLossLine) {
    auto* line = objLossLine->GetComponent<LineRenderer>();
    if (line) {
      const float alpha = strong ? kStrongAlpha : kLineAlpha;
      if (line->color.a != alpha) line->color.a = alpha;
    }
    if (line && line->points.empty()) {
      const float y = game->POS_Y_GAMEOVER;
      line->points = {{G::MIN_X, y, 0.f}, {G::MAX_X, y, 0.f}};
      line->textureScale = {(G::MAX_X - G::MIN_X) / 0.25f, 1.f};  // a dot every quarter unit
    }
    // Drawn only; the loss itself stays the level's own test of each bubble.
    const bool near = !game->listBubbles.empty() && !game->mbGameOver &&
                      game->GetBottomPosition() - game->POS_Y_GAMEOVER <= kWarnRows * G::INTERVAL_Y + 1e-3f;
    if (near != objLossLine->activeSelf()) objLossLine->SetActive(near);
  }
  const int left = ShotsLeft(game->miTurnCount, game->miTurnCountMax);
  const int cycle = game->miTurnCountMax + 1;
  for (size_t i = 0; i < marks.size(); ++i) {
    SpriteRenderer* m = marks[i];
    const int at = static_cast<int>(i);
    // Only the marks of this map's cycle (five or eight) show; they go out
    // from the left as the shots are taken.
    const bool used = at < cycle;
    if (m->visible != used) m->visible = used;
    const float alpha = at >= cycle - left ? 1.f : (strong ? kStrongOutAlpha : kMarkOutAlpha);
    if (m->color.a != alpha) m->color.a = alpha;
  }
}
