// The launcher crab: its controller's parameters, and the poses that show them.
#pragma once

#include <string>

#include "engine/animator.h"
#include "engine/object.h"
#include "engine/render.h"

class ShootCrab : public engine::Behaviour {
 public:
  engine::Animator* animator = nullptr;  // found on the object at creation

  void Control();
  void StopControl();
  void Like();
  void Dislike();
  void LikeContinue();

 protected:
  void Awake() override;
};

// Shows the launcher crab's controller on screen: the aiming pose while
// "Control" is on, a happy hop for "Like", a sulk for "Dislike", and a
// cheering loop after "LikeContinue".
class CrabPoses : public engine::Behaviour {
 public:
  engine::SpriteRenderer* body = nullptr;
  const engine::Sprite* idle = nullptr;
  const engine::Sprite* aim = nullptr;
  const engine::Sprite* like = nullptr;
  const engine::Sprite* dislike = nullptr;

  enum class Pose { Idle, Aim, Like, Dislike };
  Pose pose() const { return pose_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  void Show(Pose p);
  engine::Animator* animator_ = nullptr;
  Pose pose_ = Pose::Idle;
  float reaction_ = 0.f;  // seconds left of a Like/Dislike reaction
  bool cheering_ = false;
  float hopClock_ = 0.f;
  engine::Vector3 rest_{};
};
