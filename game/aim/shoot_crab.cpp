/*
 * Carries the crab's moods through Animator parameters. ShootCrab only sets the Control flag and
 * the triggers; CrabPoses, when it shares that Animator, consumes them each frame and turns them
 * into a sprite and an offset. Cheering outranks a timed reaction, which outranks aiming or
 * idling.
 */
#include "game/aim/shoot_crab.h"

#include <cmath>

#include "engine/time.h"

using namespace engine;

void ShootCrab::Awake() { animator = gameObject().GetComponent<Animator>(); }

void ShootCrab::Control() {
  if (animator) animator->SetBool("Control", true);
}
void ShootCrab::StopControl() {
  if (animator) animator->SetBool("Control", false);
}
void ShootCrab::Like() {
  if (animator) animator->SetTrigger("Like");
}
void ShootCrab::Dislike() {
  if (animator) animator->SetTrigger("Dislike");
}
void ShootCrab::LikeContinue() {
  if (animator) animator->SetTrigger("LikeContinue");
}

void CrabPoses::Start() {
  animator_ = gameObject().GetComponent<Animator>();
  // Offsets are added to this fixed position, so hops never build up into drift.
  rest_ = transform().localPosition();
  Show(Pose::Idle);
}

void CrabPoses::Show(Pose p) {
  pose_ = p;
  if (!body) return;
  switch (p) {
    case Pose::Idle: body->sprite = idle; break;
    case Pose::Aim: body->sprite = aim; break;
    case Pose::Like: body->sprite = like; break;
    case Pose::Dislike: body->sprite = dislike; break;
  }
}

void CrabPoses::Update() {
  if (!animator_) return;
  if (animator_->ConsumeTrigger("LikeContinue")) cheering_ = true;
  if (animator_->ConsumeTrigger("Like")) {
    reaction_ = 0.9f;
    hopClock_ = 0.f;
    Show(Pose::Like);
  }
  // Tested after the cheers, so it wins when they arrive in the same frame, and it alone ends the
  // cheering loop.
  if (animator_->ConsumeTrigger("Dislike")) {
    reaction_ = 0.9f;
    hopClock_ = 0.f;
    cheering_ = false;
    Show(Pose::Dislike);
  }
  float dt = Time::deltaTime;
  Vector3 offset{};
  if (cheering_) {
    Show(Pose::Like);
    hopClock_ += dt;
    offset.y = 0.18f * std::fabs(std::sin(hopClock_ * 7.f));
  } else if (reaction_ > 0.f) {
    reaction_ -= dt;
    hopClock_ += dt;
    if (pose_ == Pose::Like) offset.y = 0.22f * std::fabs(std::sin(hopClock_ * 9.f));
    // Scaling by the time left makes the shake fade out, from about 0.045 units to nothing.
    if (pose_ == Pose::Dislike) offset.x = 0.05f * std::sin(hopClock_ * 40.f) * reaction_;
  } else {
    Show(animator_->GetBool("Control") ? Pose::Aim : Pose::Idle);
  }
  transform().SetLocalPosition(rest_ + offset);
}
