/*
 * Animates object properties and plain numbers over time. The factory functions go through Make,
 * which puts a shared state into one list; the returned handle adjusts that same state, and
 * UpdateAll advances it each frame through delay, easing and Apply. Start values are read at the
 * first step after the delay, except for Value tweens, which bring their own. Ending or cancelling
 * a tween only sets a flag, and UpdateAll removes flagged states once its loop is over.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fixed_math.h"
#include "engine/graphic.h"

namespace engine {

float Evaluate(Ease ease, float t) {
  t = mathf::Clamp01(t);
  // Our own exp2 and sin: the roof and the bubbles it carries move by these.
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    // The formula alone would stop at 1 - 2^-10, about 0.999, so t = 1 is answered exactly.
    case Ease::OutExpo: return t >= 1.f ? 1.f : 1.f - mathf::Exp2(-10.f * t);
    // A decaying sine around 1 with period 0.3. The quarter-period shift s = 0.075 makes the curve
    // start at 0; at t = 0.15 the sine is 1, giving 2^-1.5 + 1, about 1.35, an overshoot.
    case Ease::OutElastic: {
      if (t <= 0.f) return 0.f;
      if (t >= 1.f) return 1.f;
      const float p = 0.3f;
      const float s = p / 4.f;
      return mathf::Exp2(-10.f * t) * mathf::Sin((t - s) * (2.f * mathf::PI) / p) + 1.f;
    }
  }
  return t;
}

namespace detail {

enum class TweenKind { Move, MoveLocal, MoveX, MoveY, Scale, Alpha, Value };

struct TweenState {
  TweenKind kind;
  Ref<GameObject> target;
  // Only compared as an address to find an object's tweens, never dereferenced; access goes
  // through target.
  GameObject* targetKey = nullptr;
  // Kinds that animate a single number, MoveY included, keep it in x.
  Vector3 from{}, to{};
  float duration = 0.f;
  float elapsed = 0.f;
  float delay = 0.f;
  Ease ease = Ease::Linear;
  bool ignoreTimeScale = false;
  bool started = false;
  bool finished = false;
  std::function<void()> onComplete;
  std::function<void(float)> onUpdate;
};

}  // namespace detail

namespace {

using detail::TweenKind;
using detail::TweenState;

std::vector<std::shared_ptr<TweenState>>& Active() {
  static std::vector<std::shared_ptr<TweenState>> list;
  return list;
}

std::vector<Graphic*> Graphics(GameObject& go) {
  std::vector<Graphic*> out;
  go.GetComponentsInChildren<Graphic>(out, true);
  return out;
}

Vector3 Current(TweenState& s, GameObject& go) {
  Transform& t = go.transform();
  switch (s.kind) {
    case TweenKind::Move: return t.position();
    case TweenKind::MoveLocal: return t.localPosition();
    case TweenKind::MoveX: return {t.position().x, 0.f, 0.f};
    case TweenKind::MoveY: return {t.position().y, 0.f, 0.f};
    case TweenKind::Scale: return t.localScale();
    // The first graphic's alpha stands for the whole group, so the others take on its value at the
    // first step.
    case TweenKind::Alpha: {
      auto g = Graphics(go);
      return {g.empty() ? 1.f : g.front()->alpha(), 0.f, 0.f};
    }
    case TweenKind::Value: return s.from;
  }
  return {};
}

void Apply(TweenState& s, GameObject& go, float e) {
  Vector3 v = mathf::Lerp(s.from, s.to, e);
  Transform& t = go.transform();
  switch (s.kind) {
    case TweenKind::Move: t.SetPosition(v); break;
    case TweenKind::MoveLocal: t.SetLocalPosition(v); break;
    case TweenKind::MoveX: {
      Vector3 p = t.position();
      t.SetPosition({v.x, p.y, p.z});
      break;
    }
    // The y and z of MoveX, or x and z here, are read afresh each step, so movement on the other
    // axes by other code survives.
    case TweenKind::MoveY: {
      Vector3 p = t.position();
      t.SetPosition({p.x, v.x, p.z});
      break;
    }
    case TweenKind::Scale: t.SetLocalScale(v); break;
    case TweenKind::Alpha:
      for (Graphic* g : Graphics(go)) g->SetAlpha(v.x);
      break;
    case TweenKind::Value:
      if (s.onUpdate) s.onUpdate(v.x);
      break;
  }
}

// A negative duration becomes 0, which finishes at the tween's first step.
Tween Make(TweenKind kind, GameObject& target, Vector3 to, float seconds) {
  auto s = std::make_shared<TweenState>();
  s->kind = kind;
  s->target = Ref<GameObject>(&target);
  s->targetKey = &target;
  s->to = to;
  s->duration = std::max(0.f, seconds);
  Active().push_back(s);
  return Tween(s);
}

}  // namespace

Tween& Tween::SetEase(Ease ease) {
  if (state_) state_->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (state_) state_->delay = std::max(0.f, seconds);
  return *this;
}
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (state_) state_->ignoreTimeScale = ignore;
  return *this;
}
Tween& Tween::OnComplete(std::function<void()> done) {
  if (state_) state_->onComplete = std::move(done);
  return *this;
}
// The completion is dropped, not run.
void Tween::Cancel() {
  if (state_) state_->finished = true;
}
bool Tween::IsActive() const { return state_ && !state_->finished && state_->target; }

Tween Tween::Move(GameObject& t, Vector3 to, float s) { return Make(TweenKind::Move, t, to, s); }
Tween Tween::MoveLocal(GameObject& t, Vector3 to, float s) { return Make(TweenKind::MoveLocal, t, to, s); }
Tween Tween::MoveX(GameObject& t, float to, float s) { return Make(TweenKind::MoveX, t, {to, 0.f, 0.f}, s); }
Tween Tween::MoveY(GameObject& t, float to, float s) { return Make(TweenKind::MoveY, t, {to, 0.f, 0.f}, s); }
Tween Tween::Scale(GameObject& t, Vector3 to, float s) { return Make(TweenKind::Scale, t, to, s); }
Tween Tween::Alpha(GameObject& t, float to, float s) { return Make(TweenKind::Alpha, t, {to, 0.f, 0.f}, s); }
Tween Tween::Value(GameObject& owner, float from, float to, float s, std::function<void(float)> onUpdate) {
  Tween tw = Make(TweenKind::Value, owner, {to, 0.f, 0.f}, s);
  tw.state_->from = {from, 0.f, 0.f};
  tw.state_->onUpdate = std::move(onUpdate);
  return tw;
}

void Tween::Cancel(GameObject& target) {
  for (auto& s : Active())
    if (s->targetKey == &target) s->finished = true;
}

bool Tween::IsTweening(GameObject& target) {
  for (auto& s : Active())
    if (s->targetKey == &target && !s->finished && s->target) return true;
  return false;
}

int Tween::ActiveCount() {
  int n = 0;
  for (auto& s : Active())
    if (!s->finished && s->target) ++n;
  return n;
}

void Tween::UpdateAll(float deltaTime, float unscaledDeltaTime) {
  auto& list = Active();
  size_t n = list.size();  // tweens made by completions start next frame
  for (size_t i = 0; i < n; ++i) {
    // A callback may add tweens and reallocate the list; indexing and this copied pointer stay
    // valid where a reference would not.
    std::shared_ptr<TweenState> s = list[i];
    if (s->finished) continue;
    GameObject* go = s->target.get();
    if (!go || go->IsDestroyPending()) {
      s->finished = true;  // its object is gone: no completion
      continue;
    }
    float dt = s->ignoreTimeScale ? unscaledDeltaTime : deltaTime;
    if (s->delay > 0.f) {
      // Time left over from the delay counts towards the tween: with 0.01 left and a step of 0.03,
      // elapsed starts at 0.02.
      s->delay -= dt;
      if (s->delay > 0.f) continue;
      dt = -s->delay;
      s->delay = 0.f;
    }
    if (!s->started) {
      s->started = true;
      // Read this late, a delayed tween starts from wherever earlier movement left the object.
      if (s->kind != TweenKind::Value) s->from = Current(*s, *go);
    }
    s->elapsed += dt;
    // Zero duration is handled first to avoid dividing by zero.
    float t = s->duration <= 0.f ? 1.f : std::min(1.f, s->elapsed / s->duration);
    Apply(*s, *go, t >= 1.f ? 1.f : Evaluate(s->ease, t));
    if (t >= 1.f) {
      s->finished = true;
      if (s->onComplete) {
        // Flagged finished and moved out before the call, so the callback sees this tween as
        // inactive, and its captures are freed even if a handle is kept.
        auto done = std::move(s->onComplete);
        done();
      }
    }
  }
  std::erase_if(list, [](const std::shared_ptr<TweenState>& s) { return s->finished; });
}

void Tween::Clear() { Active().clear(); }

}  // namespace engine
