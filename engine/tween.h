// Tweens of position, one coordinate, scale, alpha and plain values. They run
// on game time, belong to their target object (destroying it drops them
// without completion) and can be cancelled per object.
//
//   Tween::Move(obj, G::posCur, 0.5f).SetEase(Ease::OutExpo).OnComplete(this, &Game::SetCurrentBubble);
#pragma once

#include <functional>
#include <memory>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

enum class Ease { Linear, OutExpo, OutElastic, InQuad };

// Eased progress for t in [0, 1].
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState;
}

class Tween {
 public:
  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenState> s) : state_(std::move(s)) {}

  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  Tween& SetIgnoreTimeScale(bool ignore = true);
  Tween& OnComplete(std::function<void()> done);
  // Completion that calls a member of a behaviour, skipped if it is gone.
  template <class T>
  Tween& OnComplete(T* owner, void (T::*method)()) {
    Ref<T> ref(owner);
    return OnComplete([ref, method] {
      if (T* o = ref.get()) (o->*method)();
    });
  }
  void Cancel();
  bool IsActive() const;

  // World position.
  static Tween Move(GameObject& target, Vector3 to, float seconds);
  static Tween MoveLocal(GameObject& target, Vector3 to, float seconds);
  static Tween MoveX(GameObject& target, float to, float seconds);
  static Tween MoveY(GameObject& target, float to, float seconds);
  static Tween Scale(GameObject& target, Vector3 to, float seconds);
  // Alpha of every Graphic on the object and its children.
  static Tween Alpha(GameObject& target, float to, float seconds);
  // A plain value from `from` to `to`, handed to `onUpdate` each frame.
  static Tween Value(GameObject& owner, float from, float to, float seconds, std::function<void(float)> onUpdate);

  static void Cancel(GameObject& target);
  static bool IsTweening(GameObject& target);
  static int ActiveCount();

  // Called by the runtime once per frame.
  static void UpdateAll(float deltaTime, float unscaledDeltaTime);
  static void Clear();

 private:
  std::shared_ptr<detail::TweenState> state_;
};

}  // namespace engine
