// What the board shows a player beyond the rules, and never changes them:
// the loss line, drawn faintly once the lowest bubble comes within two rows
// of it, and the shots left before the next roof descent as marks along the
// roof that go out one by one.
#pragma once

#include <vector>

#include "engine/object.h"
#include "engine/render.h"

class BoardHints : public engine::Behaviour {
 public:
  static constexpr int kWarnRows = 2;         // the line shows this near
  static constexpr float kLineAlpha = 0.45f;  // faint
  static constexpr float kMarkOutAlpha = 0.2f;
  // With the high-contrast setting: the line plain, a spent mark darker.
  static constexpr float kStrongAlpha = 0.9f;
  static constexpr float kStrongOutAlpha = 0.08f;

  // Set in the scene: the line (a LineRenderer across the field at the
  // level's loss line) and one mark for each shot of a roof cycle, the
  // first to go out first.
  engine::GameObject* objLossLine = nullptr;
  std::vector<engine::SpriteRenderer*> marks;

  bool LineShown() const;
  // The shots before the next descent (0 while a descent is due).
  static int ShotsLeft(int turnCount, int turnCountMax);

 protected:
  void Update() override;
};
