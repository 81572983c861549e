// The title's demo: after a while without input on the finished title, the
// autoplay plays the next map as a practice run (nothing stored) with "DEMO"
// on screen. Any input, or the end of the level, goes back to the title.
#pragma once

#include "engine/math.h"
#include "engine/object.h"
#include "engine/process_state.h"

class DemoPlayer : public engine::Behaviour {
 public:
  static constexpr float kIdleSeconds = 30.f;  // on the finished title before a demo starts
  static constexpr float kEndHold = 3.f;       // the result popup stays this long

  // Starts a demo of `map` (from the title).
  static void Start(int map);
  // Ends a demo without a scene change (the title, a test).
  static void Stop();
  static bool Running();

 protected:
  void Awake() override;
  void OnDestroy() override;
  void Update() override;

 private:
  void Feed();
  void Leave();

  enum class Phase { Waiting, Pressed, Flying };
  Phase phase_ = Phase::Waiting;
  engine::Vector2 target_{};
  float ended_ = -1.f;  // unscaled seconds the level has been over
  bool leaving_ = false;
};
REEFPOP_PROCESS_STATE(DemoPlayer, Session, &DemoPlayer::Stop);
