// Creatures and timers that run by themselves once placed in a scene.
#pragma once

#include "engine/animator.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/render.h"
#include "engine/tween.h"

// Walking fields shared by the crab, the baby crab and the fish.
struct WalkFields {
  float minX = -3.f, maxX = 3.f;
  float minSpeed = 0.1f, maxSpeed = 0.5f;
  float targetX = 0.f;
  float speedX = 0.5f;
  float startY = 0.f;

  // Picks a target and a speed, faces that way (right when the target is
  // where it stands) and moves there along startY; the tween is returned so
  // the caller chooses the easing and what happens on arrival.
  engine::Tween WalkTo(engine::GameObject& self, engine::Vector3 rightScale, engine::Vector3 leftScale);
};

// A crab that idles, cheers, sulks or walks to random places.
class MovingCrab : public engine::Behaviour, public WalkFields {
 public:
  engine::Vector3 RIGHT_SCALE{1.f, 1.f, 1.f};
  engine::Vector3 LEFT_SCALE{-1.f, 1.f, 1.f};
  engine::Animator* animator = nullptr;
  void RandomAction();

 protected:
  void Start() override;
};

// A freed baby crab: drops to the sea floor, then wanders.
class BabyCrab : public engine::Behaviour, public WalkFields {
 public:
  engine::Vector3 RIGHT_SCALE{0.35f, 0.35f, 1.f};
  engine::Vector3 LEFT_SCALE{-0.35f, 0.35f, 1.f};
  float minY = -4.8f;
  float speedY = 3.f;
  engine::Animator* animator = nullptr;
  void Landed();
  void RandomAction();

 protected:
  void Start() override;
};

// A fish that swims back and forth.
class MovingFish : public engine::Behaviour, public WalkFields {
 public:
  engine::Vector3 RIGHT_SCALE{1.f, 1.f, 1.f};
  engine::Vector3 LEFT_SCALE{-1.f, 1.f, 1.f};
  MovingFish() { speedX = 2.f; }
  void Swim();

 protected:
  void Start() override;
};

// Cycles the colour channels of an effect; our sprite tint reads the factor.
class VolumeExplosion : public engine::Behaviour {
 public:
  float loopduration = 2.f;
  float r = 0.f, g = 0.f, b = 0.f;
  float correction = 1.f;
  engine::Vector3 channelFactor{};  // (r, g, b), summing to 1
  void RemoveIt();

 protected:
  void Update() override;
};

class TimedDestroy : public engine::Behaviour {
 public:
  float destroyTime = 1.f;

 protected:
  void Start() override;
};

class TimedParticle : public engine::Behaviour {
 public:
  float destroyTime = 5.f;
  void DestroyNow();

 protected:
  void Awake() override;
};

// Shows a creature's controller: a two-frame walk while "Walk" is on, a hop
// for "Like", a shiver for "Dislike".
class WalkCycle : public engine::Behaviour {
 public:
  engine::SpriteRenderer* body = nullptr;
  const engine::Sprite* frameA = nullptr;
  const engine::Sprite* frameB = nullptr;
  float frameTime = 0.14f;

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Animator* animator_ = nullptr;
  float clock_ = 0.f;
  float react_ = 0.f;
  bool like_ = false;
  engine::Vector3 bodyRest_{};
};

// A crab of the title's intro: it bobs happily until its animator's "Sad"
// is set, then shows its sad picture and trembles.
class CrabMood : public engine::Behaviour {
 public:
  engine::SpriteRenderer* body = nullptr;
  const engine::Sprite* happy = nullptr;
  const engine::Sprite* sad = nullptr;

  bool IsSad() const { return sad_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Animator* animator_ = nullptr;
  engine::Vector3 rest_{};
  float clock_ = 0.f;
  bool sad_ = false;
};

// A bubble of the sea behind the title: rises with a gentle sway and fades
// out near the top, then removes itself.
class RisingBubble : public engine::Behaviour {
 public:
  float topY = 6.9f;  // removed above this height

 protected:
  void Start() override;
  void Update() override;

 private:
  float speed_ = 1.f;
  float sway_ = 0.f;
  float phase_ = 0.f;
  float baseX_ = 0.f;
};

