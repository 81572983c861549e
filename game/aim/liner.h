// The aim pivot: turns towards the finger, or as the keys or a pad turn it,
// draws the guide and fires.
//
// Keys: Left/Right (or A/D) turn the aim, faster the longer they are held;
// with Shift each press turns it one fine step (and holding on turns it
// slowly). Space or Return fires. A pad's D-pad turns it as the keys do, its
// left stick as far over as it is pushed, and A fires. Escape and the pad's
// B are the back key; P and Start pause. Whichever device was used last
// aims (Input::lastDevice): the keys' and pads' aim moves the crab, the
// wheel, the guide and the hurry-up countdown as a drag does.
#pragma once

#include <functional>

#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics.h"

class DotLiner;
class Wheel;
class ShootCrab;

class Liner : public engine::Behaviour {
 public:
  static constexpr float MIN_DIR_Y = 0.4f;  // lower bound of the raw aim vector's y
  // Every aim, whatever turns it (pointer, keys, pad, a script's pointer),
  // stays within this many degrees of straight up (right positive): a
  // flatter shot crosses from wall to wall for ages, a flat one for ever.
  static constexpr float kMaxAimAngle = 80.f;
  // `dir` held to kMaxAimAngle: as it is when within it, else the unit
  // vector at the limit on its side. An infinite part counts as its sign,
  // nothing at all (NaN) as straight up.
  static engine::Vector2 ClampAim(engine::Vector2 dir);
  // The aim of a pointer at `offset` from the pivot: the raw vector's y held
  // at MIN_DIR_Y or more, then ClampAim (not normalised).
  static engine::Vector2 PointerAim(engine::Vector2 offset);
  // Keys and pads, in degrees a second.
  static constexpr float kKeyTurnSpeed = 40.f;  // a second, when a key goes down
  static constexpr float kKeyTurnAccel = 80.f;  // a second per second held
  static constexpr float kKeyMaxTurnSpeed = 110.f;
  static constexpr float kFineStep = 0.5f;      // Shift and a press
  static constexpr float kFineDelay = 0.3f;     // then, held on,
  static constexpr float kFineSpeed = 6.f;      // degrees a second

  // What the aim asks of the level, given by the scene: whether a shot may
  // be aimed now, the shot itself, and the back and pause keys (the back key
  // reaches here only with no popup open).
  std::function<bool()> targetable;
  std::function<void(engine::Vector2 dir)> shoot;
  std::function<void()> backKey;
  std::function<void()> pauseKey;

  engine::GameObject* objGhost = nullptr;
  engine::GameObject* p1 = nullptr;
  engine::GameObject* p2 = nullptr;
  engine::GameObject* sL = nullptr;  // its distance from the pivot is the preview radius
  Wheel* scriptWheel = nullptr;
  ShootCrab* scriptCrab = nullptr;
  DotLiner* dotLiner1 = nullptr;
  DotLiner* dotLiner2 = nullptr;

  engine::Transform* curTransform = nullptr;
  engine::Vector2 mousePos{};
  engine::Vector2 mousePosBefore{};
  engine::Vector2 mouseDir{};
  float distReal = 0.16f;

  void Init();
  // Activates the pivot so its per-frame handling runs.
  void ShowLine();
  // Hides the ghost bubble and both dotted segments; the pivot stays active.
  void HideLine();
  void HideDirections();
  // Redraws the guide for the pivot's current direction.
  void DrawDirections();
  // The guide's first cast: a circle of `radius` from `origin` along `up`
  // against everything a flying bubble can touch, as far as `distance` (the
  // guide's is unlimited). Its centre at the first contact is
  // origin + up * hit.distance.
  static engine::RaycastHit2D PreviewCast(engine::Vector2 origin, float radius, engine::Vector2 up,
                                          float distance = engine::Physics2D::Infinity);
  // The path a shot takes from `origin` along `up`, from the same casts:
  // to the first thing it touches, and when that is a side wall, off it as
  // the bounce sends it, to the next thing it touches (one bounce). `end`
  // is the shot's centre where it touches that last thing (the ghost bubble
  // of the aiming help); `hit` is that last cast's hit, empty when nothing
  // was touched at all.
  struct ShotPath {
    engine::Vector2 bend{};  // the centre at the first contact
    engine::Vector2 end{};
    bool bounced = false;
    engine::RaycastHit2D hit{};
  };
  static ShotPath PathOf(engine::Vector2 origin, float radius, engine::Vector2 up);
  static constexpr float kWallClearance = 1e-3f;

 protected:
  void Awake() override;
  void Update() override;

 private:
  void HandleTouch();
  void HandleMouse();
  void HandleKeys();
  void TurnBy(float degrees);
  void DrawShotPath(engine::Vector2 origin, engine::Vector2 up);  // the aiming help
  void AimAt(engine::Vector2 world);  // the "moved" step: pose, wheel, turn, guide
  void Fire(engine::Vector2 world);   // the release step
  engine::Vector2 PointerWorld() const;
  bool pressOnButton_ = false;        // a press that began on a button is not an aim
  float turnHeld_ = 0.f;              // seconds a turn key (or the stick) has been held
  bool guideShown_ = false;
};
