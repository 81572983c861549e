// Game objects, their transform hierarchy, components and behaviours.
//
// Ownership: a Scene owns its GameObjects (std::unique_ptr); a GameObject owns
// its components. Everything else refers to them through Ref<T> handles or
// through references that are not kept across frames.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/routine.h"

namespace engine {

class GameObject;
class Scene;
class Behaviour;
class Collider2D;
class Graphic;
struct Collision2D;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return owner_; }

  // Local placement, relative to the parent (or the world when there is none).
  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 p) { localPosition_ = p; Touch(); }
  float localRotation() const { return localRotation_; }  // degrees about z
  void SetLocalRotation(float degrees) { localRotation_ = degrees; Touch(); }
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 s) { localScale_ = s; Touch(); }

  // World placement.
  Vector3 position() const;
  void SetPosition(Vector3 world);
  float rotation() const;  // degrees about z
  void SetRotation(float degrees);
  Vector3 lossyScale() const;
  Vector2 up() const;     // the local +y axis in world space
  Vector2 right() const;  // the local +x axis in world space
  // Turn about z so that up() points along dir (a look rotation with forward +z).
  void SetUp(Vector2 dir);
  void Rotate(float degrees) { SetLocalRotation(localRotation_ + degrees); }

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  Transform* parent() const { return parent_; }
  // worldPositionStays keeps the world position, rotation and scale.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(static_cast<size_t>(i)); }
  Transform* Find(std::string_view childName) const;  // direct child by name, or "a/b" path
  Transform* root();
  bool IsChildOf(const Transform& other) const;

  // Bumped on every change of this transform or an ancestor; lets physics
  // tell when a body has to follow its object.
  uint64_t version() const;

 private:
  void Touch();
  GameObject& owner_;
  Vector3 localPosition_{};
  float localRotation_ = 0.f;
  Vector3 localScale_{1.f, 1.f, 1.f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  uint64_t version_ = 0;
  friend class GameObject;
  friend class Scene;
  friend class Runtime;
};

class Component : public Object {
 public:
  ~Component() override = default;
  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;

 protected:
  Component() = default;
  // Engine-side components (colliders, bodies, renderers) hear about their
  // object here; behaviours use the lifecycle hooks of Behaviour instead.
  virtual void OnAttached() {}
  virtual void OnHierarchyActiveChanged(bool /*active*/) {}

 private:
  GameObject* gameObject_ = nullptr;
  friend class GameObject;
};

// Identity of a member function, so delayed calls can be cancelled by naming
// the same member again.
struct MethodKey {
  const std::type_info* type = nullptr;
  unsigned char bytes[2 * sizeof(void*)] = {};
  template <class T>
  static MethodKey Of(void (T::*m)()) {
    static_assert(sizeof(m) <= sizeof(bytes));
    MethodKey k;
    k.type = &typeid(T);
    std::memcpy(k.bytes, &m, sizeof(m));
    return k;
  }
  bool operator==(const MethodKey& o) const {
    return type == o.type && std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
  }
};

// A scripted component. The engine calls the hooks below; none of them may
// destroy other objects immediately (Destroy is deferred) or change the
// physics world inside a contact callback (contacts arrive after the step).
class Behaviour : public Component {
 public:
  ~Behaviour() override;
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  // Delayed and repeating calls of a member function, on game time: they
  // stop with the time scale and are dropped when this behaviour is destroyed.
  template <class T>
  void Invoke(void (T::*method)(), float delay) {
    ScheduleCall(MethodKey::Of(method), MakeCall(method), delay, -1.f);
  }
  template <class T>
  void InvokeRepeating(void (T::*method)(), float delay, float rate) {
    ScheduleCall(MethodKey::Of(method), MakeCall(method), delay, rate);
  }
  template <class T>
  void CancelInvoke(void (T::*method)()) {
    CancelCalls(MethodKey::Of(method), true);
  }
  void CancelInvoke() { CancelCalls(MethodKey{}, false); }
  template <class T>
  bool IsInvoking(void (T::*method)()) const {
    return HasCall(MethodKey::Of(method));
  }

  // Resumable routines: they run until their first wait at once, and stop
  // when this behaviour is destroyed or its object is deactivated.
  // Pitfall (g++ 12): never build a lambda with captures inside a co_await
  // expression; name it in a local first.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

 protected:
  // Called once, when the object is first active in the hierarchy, after
  // the scene or template that made it has set its fields.
  virtual void Awake() {}
  // Each time the behaviour becomes enabled and its object active.
  virtual void OnEnable() {}
  // Once, before the first Update.
  virtual void Start() {}
  // Each frame, on scaled game time (Time::deltaTime).
  virtual void Update() {}
  // Each frame after Update, delayed calls, routines and tweens.
  virtual void LateUpdate() {}
  // Each physics step (0.02 s of game time), before the step.
  virtual void FixedUpdate() {}
  // After the physics step in which this object's collider started touching
  // another (non-trigger) collider.
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  // After the step in which a collider entered this object's trigger (or this
  // object's collider entered another object's trigger).
  virtual void OnTriggerEnter2D(Collider2D&) {}
  // When the behaviour is disabled or its object deactivated; also before destruction.
  virtual void OnDisable() {}
  // When the object (or this component) is destroyed, at the end of the frame.
  virtual void OnDestroy() {}

 private:
  template <class T>
  std::function<void()> MakeCall(void (T::*method)()) {
    T* self = static_cast<T*>(this);
    return [self, method] { (self->*method)(); };
  }
  void ScheduleCall(MethodKey key, std::function<void()> call, float delay, float rate);
  void CancelCalls(MethodKey key, bool matchKey);
  bool HasCall(MethodKey key) const;

  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not since
  friend class GameObject;
  friend class Runtime;
  friend class Scene;
};

// Builds a template's content on a fresh object (its components, children and
// their fields); the engine then wakes it as a whole.
using Prefab = std::function<void(GameObject&)>;

class GameObject : public Object {
  // What every frame's walks over the objects read first, kept at the front,
  // beside the destroy flag.
  bool activeInHierarchy_ = true;
  std::vector<Graphic*> graphics_;  // its components that are drawn, in order

 public:
  GameObject(Scene& scene, std::string name);
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return *scene_; }

  bool activeSelf() const { return activeSelf_; }
  // Active itself and every parent up to the root.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);
  bool CompareTag(std::string_view t) const { return tag == t; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    // The last lookup is remembered: game code asks the same object for the
    // same component many times a frame, and dynamic_cast is not cheap.
    if (lookupType_ == &typeid(T)) return static_cast<T*>(lookupResult_);
    T* found = nullptr;
    for (auto& c : components_)
      if ((found = dynamic_cast<T*>(c.get()))) break;
    lookupType_ = &typeid(T);
    lookupResult_ = found;
    return found;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (auto* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* ch : transform_.children())
      ch->gameObject().GetComponentsInChildren<T>(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Its components that are drawn, in the order they were added.
  const std::vector<Graphic*>& graphics() const { return graphics_; }

  // A new child object (a "new GameObject" placed under this one).
  GameObject& CreateChild(std::string childName);

 private:
  void Attach(std::unique_ptr<Component> c);
  void PropagateActive(bool nowActive);
  // Works activeInHierarchy out again here and below, after this object's
  // activeSelf or parent changed; every change of either calls it.
  void RefreshActive();
  Scene* scene_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  mutable const std::type_info* lookupType_ = nullptr;
  mutable void* lookupResult_ = nullptr;
  bool activeSelf_ = true;
  friend class Scene;
  friend class Runtime;
  friend class Transform;
};

inline bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && !IsDestroyPending() && gameObject().activeInHierarchy();
}

// Deferred destruction: the object (with its children) disappears at the end
// of the frame, or after `delay` seconds of game time.
void Destroy(GameObject& obj, float delay = 0.f);
void Destroy(GameObject* obj, float delay = 0.f);
// Keeps a root object alive across scene loads.
void DontDestroyOnLoad(GameObject& obj);

}  // namespace engine
