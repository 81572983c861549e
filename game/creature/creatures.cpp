/*
 * Moves the creatures and runs small timed effects. The crabs and the fish loop by chaining: a
 * step ends in a tween or a delay whose callback chooses the next one. The crabs also set "Walk",
 * "Like" and "Dislike" on their Animator, and WalkCycle reads these names to pose its body sprite.
 * The walkers move the whole object, while WalkCycle and CrabMood only offset the body from its
 * stored rest position.
 */
#include "game/creature/creatures.h"

#include <algorithm>
#include <cmath>

#include "engine/animator.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/time.h"
#include "engine/tween.h"

using namespace engine;

namespace {

// Moving at `speed` units per second: the tween lasts distance / speed.
float TravelTime(float from, float to, float speed) { return speed > 0.f ? std::fabs(to - from) / speed : 0.f; }

}  // namespace

// Picks a random target and speed, turns the creature by its scale and returns the tween so the
// caller can add easing and a callback. Going from x -1 to 2 at speed 1.5 takes 2 s. startY must
// be set first, because the tween also moves to that height.
Tween WalkFields::WalkTo(GameObject& self, Vector3 rightScale, Vector3 leftScale) {
  targetX = Random::Range(minX, maxX);
  speedX = Random::Range(minSpeed, maxSpeed);
  float x = self.transform().position().x;
  self.transform().SetLocalScale(targetX < x ? leftScale : rightScale);
  return Tween::Move(self, {targetX, startY, 0.f}, TravelTime(x, targetX, speedX));
}

// ---- MovingCrab ---------------------------------------------------------------

void MovingCrab::Start() {
  animator = gameObject().GetComponent<Animator>();
  startY = transform().position().y;
  RandomAction();
}

// Also runs when a walk ends, so "Walk" is cleared first. A draw of 0 just waits, 1 and 2 add a
// reaction, and each of these draws again after 3 s; 3 starts a walk, whose end draws again.
void MovingCrab::RandomAction() {
  if (animator) animator->SetBool("Walk", false);
  int a = Random::Range(0, 4);
  if (a < 3) {
    if (a == 1 && animator) animator->SetTrigger("Dislike");
    if (a == 2 && animator) animator->SetTrigger("Like");
    Invoke(&MovingCrab::RandomAction, 3.f);
    return;
  }
  if (animator) animator->SetBool("Walk", true);
  WalkTo(gameObject(), RIGHT_SCALE, LEFT_SCALE).OnComplete(this, &MovingCrab::RandomAction);
}

// ---- BabyCrab -------------------------------------------------------------------

void BabyCrab::Start() {
  animator = gameObject().GetComponent<Animator>();
  Vector3 p = transform().position();
  // Falls straight down to minY; a drop of 6 units at speedY 3 takes 2 s.
  Tween::Move(gameObject(), {p.x, minY, 0.f}, TravelTime(p.y, minY, speedY))
      .SetEase(Ease::InQuad)
      .OnComplete(this, &BabyCrab::Landed);
}

void BabyCrab::Landed() {
  // Taken only after the fall: with the height from Start, the first walk would carry the crab
  // back up.
  startY = transform().position().y;
  RandomAction();
}

void BabyCrab::RandomAction() {
  if (animator) animator->SetBool("Walk", false);
  // Only a draw of 0 walks; otherwise the crab stands for 3 s and draws again.
  if (Random::Range(0, 3) != 0) {
    Invoke(&BabyCrab::RandomAction, 3.f);
    return;
  }
  if (animator) animator->SetBool("Walk", true);
  WalkTo(gameObject(), RIGHT_SCALE, LEFT_SCALE).OnComplete(this, &BabyCrab::RandomAction);
}

// ---- MovingFish -------------------------------------------------------------------

void MovingFish::Start() {
  startY = transform().position().y;
  Swim();
}

void MovingFish::Swim() {
  // There is no pause between swims: each arrival starts the next one, and the easing slows the
  // fish as it nears its target.
  WalkTo(gameObject(), RIGHT_SCALE, LEFT_SCALE).SetEase(Ease::OutExpo).OnComplete(this, &MovingFish::Swim);
}

// ---- VolumeExplosion, timers ---------------------------------------------------------

void VolumeExplosion::Update() {
  const double t = Time::realtimeSinceStartup;
  const double L = loopduration;
  const double twoPi = 2.0 * 3.14159265358979;
  // Three sine waves a third of a loop apart cancel out, so the channels add up to 0.75 and the
  // division below can't meet zero. At t = 0 they are about 0.25, 0.68 and -0.18, corrected to
  // 0.33, 0.91 and -0.24; the tint then gives 0.83, 1 and 0.5.
  r = static_cast<float>(std::sin(twoPi * t / L) * 0.5 + 0.25);
  g = static_cast<float>(std::sin(twoPi * (t / L + 1.0 / 3.0)) * 0.5 + 0.25);
  b = static_cast<float>(std::sin(twoPi * (t / L + 2.0 / 3.0)) * 0.5 + 0.25);
  correction = 1.f / (r + g + b);
  r *= correction;
  g *= correction;
  b *= correction;
  channelFactor = {r, g, b};
  // Our sprite "shader": tint towards the dominant channel, never darker than
  // half, so the burst shimmers through the colours.
  if (auto* sr = gameObject().GetComponent<SpriteRenderer>()) {
    auto tint = [](float c) { return std::fmin(1.f, std::fmax(0.5f, 0.5f + c)); };
    sr->color = Color(tint(r), tint(g), tint(b), sr->color.a);
  }
}

void VolumeExplosion::RemoveIt() { Destroy(gameObject()); }

void TimedDestroy::Start() { Destroy(gameObject(), destroyTime); }

void TimedParticle::Awake() { Invoke(&TimedParticle::DestroyNow, destroyTime); }

void TimedParticle::DestroyNow() { Destroy(gameObject()); }

// ---- WalkCycle --------------------------------------------------------------------------

void WalkCycle::Start() {
  animator_ = gameObject().GetComponent<Animator>();
  if (body) bodyRest_ = body->transform().localPosition();
}

void WalkCycle::Update() {
  if (!body) return;
  float dt = Time::deltaTime;
  if (animator_) {
    // Consuming the trigger makes one request start one reaction of 0.8 s. If both are set,
    // "Dislike" wins because it is read last.
    if (animator_->ConsumeTrigger("Like")) {
      react_ = 0.8f;
      like_ = true;
    }
    if (animator_->ConsumeTrigger("Dislike")) {
      react_ = 0.8f;
      like_ = false;
    }
  }
  Vector3 offset{};
  if (react_ > 0.f) {
    react_ -= dt;
    // Time since the reaction began, so both motions start near the rest position: a hop for like,
    // a quick sideways shake for dislike.
    float phase = 0.8f - react_;
    offset = like_ ? Vector3{0.f, 0.25f * std::fabs(std::sin(phase * 8.f)), 0.f}
                   : Vector3{0.04f * std::sin(phase * 45.f), 0.f, 0.f};
  }
  bool walking = animator_ && animator_->GetBool("Walk");
  if (walking) {
    clock_ += dt;
    // Odd frame counts show the second pose, raised slightly. With a frameTime of 0.2, a clock of
    // 0.3 gives 1 and the second pose, 0.5 gives 2 and the first.
    bool second = static_cast<int>(clock_ / frameTime) % 2 == 1;
    body->sprite = second && frameB ? frameB : frameA;
    offset.y += second ? 0.03f : 0.f;
  } else {
    body->sprite = frameA;
  }
  body->transform().SetLocalPosition(bodyRest_ + offset);
}

// ---- CrabMood ---------------------------------------------------------------

void CrabMood::Start() {
  animator_ = gameObject().GetComponent<Animator>();
  if (body) rest_ = body->transform().localPosition();
  // A random start keeps several crabs from hopping in step.
  clock_ = Random::Range(0.f, 6.f);
}

void CrabMood::Update() {
  clock_ += Time::deltaTime;
  sad_ = animator_ && animator_->GetBool("Sad");
  const engine::Sprite* pose = sad_ ? sad : happy;
  if (body && body->sprite != pose) body->sprite = pose;
  if (!body) return;
  // Happy: a little hop. Sad: sunk a bit and shivering.
  const Vector3 offset = sad_ ? Vector3{0.025f * std::sin(clock_ * 40.f), -0.06f, 0.f}
                              : Vector3{0.f, 0.08f * std::fabs(std::sin(clock_ * 5.f)), 0.f};
  body->transform().SetLocalPosition(rest_ + offset);
}

// ---- RisingBubble -----------------------------------------------------------

void RisingBubble::Start() {
  speed_ = Random::Range(0.7f, 1.3f);
  sway_ = Random::Range(0.05f, 0.2f);
  phase_ = Random::Range(0.f, 6.28f);
  baseX_ = transform().position().x;
  const float size = Random::Range(0.6f, 1.4f);
  transform().SetLocalScale({size, size, 1.f});
}

// The sway is added to baseX_ rather than to the current x, so it doesn't build up. One unit below
// topY the opacity is 0.5 * 0.8 = 0.4.
void RisingBubble::Update() {
  phase_ += Time::deltaTime * 2.f;
  Vector3 p = transform().position();
  p.y += speed_ * Time::deltaTime;
  p.x = baseX_ + sway_ * std::sin(phase_);
  transform().SetPosition(p);
  // Fade over the last two units before the top.
  const float alpha = std::clamp((topY - p.y) / 2.f, 0.f, 1.f) * 0.8f;
  for (Graphic* g : gameObject().GetComponents<Graphic>()) g->SetAlpha(alpha);
  if (p.y > topY) Destroy(gameObject());
}

