// One bubble: a board bubble, the current or waiting bubble of the launcher,
// a shot in flight, or a bubble being popped or dropped.
#pragma once

#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "game/define/define.h"

// What a bubble of a level asks of it: the picture of a kind, the resolution
// after a placement and the count of a freed crab. The level (Game) gives
// itself to every bubble it makes; a bubble without one (the title's board)
// asks nothing.
class BubbleLevel : public engine::Behaviour {
 public:
  virtual const engine::Sprite* GetSpriteByType(enumType type) const = 0;
  virtual void RemoveProcess(engine::GameObject& obj) = 0;
  virtual void AddFreeFishCount() = 0;
};

class Tile : public engine::Behaviour {
 public:
  engine::Ref<BubbleLevel> level;  // set by the level that made it
  engine::Prefab pfExplosion;   // pop effect made where a popped bubble was
  engine::Prefab pfCrab;        // a freed baby crab
  engine::SpriteRenderer* srColor = nullptr;
  engine::GameObject* objBaby = nullptr;  // the trapped crab drawn inside a fish bubble
  int col = 0;
  int row = 0;
  enumType type = enumType::REMOVED;
  bool mbShift = false;
  bool mbRemoved = false;
  bool mbSnapped = false;
  bool mbProcessed = false;
  bool mbFish = false;
  engine::Rigidbody2D* rb = nullptr;
  bool ballInPlay = false;
  engine::Vector3 originalPos{};
  float shake = 0.f;
  float shakeAmount = 0.04f;
  float decreaseFactor = 1.f;

  // Cell, kind and picture (from the level's sprite table); a fish kind
  // (20 and up) is stored as its colour with the crab shown.
  void SetProperties(int col, int row, enumType type, bool shift);
  // The same with a given picture (the title screen's decorative board).
  void SetProperties(int col, int row, enumType type, bool shift, const engine::Sprite* sprite);
  // Cell and shift only, marked placed.
  void SetProperties(int col, int row, bool shift);

  engine::CircleCollider2D* Collider() const;

  // Flight and snapping.
  void Fire(engine::Vector2 dir);
  void SnapBubble(engine::Vector2 pos, int col, int row, bool shift);
  void SnapToRoof(engine::Vector2 pos);
  // The cells a bubble touching the placed bubble at `pos` may take, in the
  // order ties are broken; and the roof's eight row-0 cells.
  static std::vector<SNAP_INFO> SnapCandidates(engine::Vector2 pos, int col, int row, bool shift);
  static std::vector<SNAP_INFO> RoofCandidates(engine::Vector2 pos);
  // The candidate nearest to `from` (strictly nearer than 2.0 and than any earlier one).
  static const SNAP_INFO* Nearest(const std::vector<SNAP_INFO>& candidates, engine::Vector2 from, float* distance);

  // Pop, drop, bump and shake.
  void SetRemovedPop();
  void SetRemoved();
  void DelayRemove();
  void SetWaveWithForce();
  void Comback();
  void StartShake(float time);
  void Shake();
  void TweenShake() {}

 protected:
  void Awake() override;
  void FixedUpdate() override;
  void OnCollisionEnter2D(const engine::Collision2D& collision) override;

 private:
  void ApplyKind(enumType kind, const engine::Sprite* sprite);
  void PlaceAt(const SNAP_INFO& cell);
  void FreeCrab();
};
