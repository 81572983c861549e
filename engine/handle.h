// Liveness tokens and handles. Anything that can be destroyed (objects,
// components) carries a token; a Ref<T> reads as empty once its target is gone,
// and using an empty one stops with a message (engine/check.h).
#pragma once

#include <memory>
#include <string>

#include "engine/check.h"

namespace engine {

class Object {
 public:
  Object() : alive_(std::make_shared<bool>(true)) {}
  virtual ~Object() { *alive_ = false; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::shared_ptr<const bool>& AliveToken() const { return aliveConst_; }
  // True once Destroy was called; the object still exists until the end of the frame.
  bool IsDestroyPending() const { return destroyPending_; }

 protected:
  void MarkDestroyPending() { destroyPending_ = true; }

 private:
  std::shared_ptr<bool> alive_;
  std::shared_ptr<const bool> aliveConst_ = alive_;
  bool destroyPending_ = false;
  friend class Runtime;
  friend class Scene;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}  // NOLINT
  Ref(T* p) : ptr_(p), alive_(p ? p->AliveToken() : nullptr) {}  // NOLINT
  Ref(T& p) : Ref(&p) {}  // NOLINT

  T* get() const { return (alive_ && *alive_) ? ptr_ : nullptr; }
  // Using an empty handle is a programmer error, caught here with a message
  // rather than by a crash further on; ask get() or bool first when it may be.
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { ptr_ = nullptr; alive_.reset(); }

  template <class U>
  Ref<U> As() const {
    T* p = get();
    return Ref<U>(p ? dynamic_cast<U*>(p) : nullptr);
  }

 private:
  T* Checked() const {
    T* p = get();
    if (!p) CheckFailed(std::string("Ref: used while empty (never set, or its object was destroyed) in ") +
                            __PRETTY_FUNCTION__, __FILE__, __LINE__);
    return p;
  }

  T* ptr_ = nullptr;
  std::shared_ptr<const bool> alive_;
};

}  // namespace engine
