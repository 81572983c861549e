/*
 * Implements the object tree: transforms that hold local values and work out world ones by walking
 * up their parents, and game objects that own components and pass activity changes down. Activity
 * changes go in two passes: RefreshActive first settles the cached flags of the whole subtree,
 * then PropagateActive runs the hooks, so a hook sees the final state. Waking is queued on the
 * scene, while OnDisable is called on the spot. Timed calls, coroutines and delayed destruction
 * are handed to the Runtime.
 */
#include "engine/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/graphic.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/fixed_math.h"

namespace engine {
namespace {

// One counter for all transforms: a change anywhere gets a value larger than
// any before, so "max over the ancestors" only ever grows.
uint64_t NextVersion() {
  static uint64_t counter = 0;
  return ++counter;
}

// Positive angles turn counterclockwise: (1, 0) by 90 degrees gives (0, 1).
Vector2 RotateDeg(Vector2 v, float degrees) {
  if (degrees == 0.f) return v;  // most of the board never turns
  // Our own trig: a shot's start and direction come through here.
  float r = degrees * mathf::Deg2Rad;
  float c = mathf::Cos(r), s = mathf::Sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A parent scaled to zero has no inverse; 0 keeps infinities and NaN out of the local values.
float SafeDiv(float a, float b) { return b == 0.f ? 0.f : a / b; }

}  // namespace

// ---- Transform ---------------------------------------------------------

void Transform::Touch() { version_ = NextVersion(); }

Vector3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

// Stores the local position that gives this world position under the present parent; if the parent
// moves later, the object moves with it.
void Transform::SetPosition(Vector3 world) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
  version_ = NextVersion();
}

// Angles add up without wrapping: 350 under a parent at 20 reads 370.
float Transform::rotation() const { return parent_ ? parent_->rotation() + localRotation_ : localRotation_; }

void Transform::SetRotation(float degrees) {
  localRotation_ = parent_ ? degrees - parent_->rotation() : degrees;
  version_ = NextVersion();
}

// Scales multiply axis by axis and ignore rotation, so a turned child of an unevenly scaled parent
// is stretched along its own axes, not sheared.
Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  Vector3 p = parent_->lossyScale();
  return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

Vector2 Transform::up() const { return RotateDeg({0.f, 1.f}, rotation()); }
Vector2 Transform::right() const { return RotateDeg({1.f, 0.f}, rotation()); }

void Transform::SetUp(Vector2 dir) {
  // A direction shorter than about 0.000001 has no usable angle, so the rotation stays as it was.
  if (dir.sqrMagnitude() < 1e-12f) return;
  // The angle is measured from the y axis, hence the swapped arguments: (0, 1) gives 0 and (1, 0)
  // gives -90.
  SetRotation(mathf::Atan2(-dir.x, dir.y) * mathf::Rad2Deg);
}

// Scales, then turns, then moves. With this transform at (10, 0), scale 2 and rotation 90, local
// (1, 0) becomes (2, 0), then (0, 2), then (10, 2).
Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 s = lossyScale();
  Vector2 v = RotateDeg({local.x * s.x, local.y * s.y}, rotation());
  Vector3 p = position();
  return {p.x + v.x, p.y + v.y, p.z + local.z * s.z};
}

// Undoes TransformPoint in the opposite order: (10, 2) in the same example becomes (0, 2), then
// (2, 0), then (1, 0). On an axis of zero scale the result is 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 p = position();
  Vector3 s = lossyScale();
  Vector2 v = RotateDeg({world.x - p.x, world.y - p.y}, -rotation());
  return {SafeDiv(v.x, s.x), SafeDiv(v.y, s.y), SafeDiv(world.z - p.z, s.z)};
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == this) return;
  // A transform below itself would make every walk up the parents endless, so the move is refused
  // and nothing changes.
  if (newParent && newParent->IsChildOf(*this)) {
    Debug::LogError("SetParent: '" + newParent->gameObject().name + "' is below '" + owner_.name + "'");
    return;
  }
  // Activity and the world pose depend on the parent, so they are read before the link is changed.
  bool wasActive = owner_.activeInHierarchy();
  Vector3 worldPos = position();
  float worldRot = rotation();
  Vector3 worldScale = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = newParent;
  // The child goes to the end of the list, even when the new parent is the old one.
  if (parent_) parent_->children_.push_back(this);
  if (worldPositionStays) {
    if (parent_) {
      Vector3 ps = parent_->lossyScale();
      // A world scale of 4 under a parent scaled 2 is kept as a local 2. Without
      // worldPositionStays the local values are untouched and the object takes its place relative
      // to the new parent.
      localScale_ = {SafeDiv(worldScale.x, ps.x), SafeDiv(worldScale.y, ps.y), SafeDiv(worldScale.z, ps.z)};
      localRotation_ = worldRot - parent_->rotation();
      localPosition_ = parent_->InverseTransformPoint(worldPos);
    } else {
      localScale_ = worldScale;
      localRotation_ = worldRot;
      localPosition_ = worldPos;
    }
  }
  // Needed even if no local value changed: a child of version 3 under a parent of version 9 reads
  // 9, and would drop back to 3 on leaving it.
  version_ = NextVersion();
  owner_.RefreshActive();
  bool nowActive = owner_.activeInHierarchy();
  if (wasActive != nowActive) owner_.PropagateActive(nowActive);
}

// Looks among direct children only, with "a/b" naming a child b of a child a. If the first a has
// no b, the next child named a is tried; inactive children are found too.
Transform* Transform::Find(std::string_view childName) const {
  auto slash = childName.find('/');
  std::string_view head = childName.substr(0, slash);
  for (Transform* c : children_) {
    if (c->owner_.name == head) {
      if (slash == std::string_view::npos) return c;
      if (Transform* t = c->Find(childName.substr(slash + 1))) return t;
    }
  }
  return nullptr;
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

// A change to an ancestor moves this transform too, so the newest version on the path to the root
// counts. A cached world value can be checked against this one number.
uint64_t Transform::version() const {
  uint64_t v = version_;
  for (const Transform* t = parent_; t; t = t->parent_) v = std::max(v, t->version_);
  return v;
}

// ---- Component / Behaviour ----------------------------------------------

Transform& Component::transform() const { return gameObject_->transform(); }

Behaviour::~Behaviour() {
  // Current() may give null, so a behaviour can also be destroyed when there is no runtime.
  if (Runtime* rt = Runtime::Current()) rt->Unregister(*this);
}

void Behaviour::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before waking, or while the object is inactive, only the flag is stored and no hook runs.
  if (!awoken_ || !gameObject().activeInHierarchy()) return;
  if (on && !enabledCalled_) {
    // Set before the hook, so an OnEnable that disables its own behaviour still gets the matching
    // OnDisable.
    enabledCalled_ = true;
    OnEnable();
  } else if (!on && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

void Behaviour::ScheduleCall(MethodKey key, std::function<void()> call, float delay, float rate) {
  Runtime::Get().ScheduleCall(*this, key, std::move(call), delay, rate);
}
void Behaviour::CancelCalls(MethodKey key, bool matchKey) { Runtime::Get().CancelCalls(*this, key, matchKey); }
bool Behaviour::HasCall(MethodKey key) const { return Runtime::Get().HasCall(*this, key); }
RoutineHandle Behaviour::StartCoroutine(Routine routine) { return Runtime::Get().Start(*this, std::move(routine)); }
void Behaviour::StopCoroutine(RoutineHandle handle) { Runtime::Get().Stop(handle); }
void Behaviour::StopAllCoroutines() { Runtime::Get().StopAll(*this); }

// ---- GameObject ---------------------------------------------------------

GameObject::GameObject(Scene& scene, std::string n) : name(std::move(n)), scene_(&scene), transform_(*this) {}

GameObject::~GameObject() {
  // Components go in reverse order of addition (bodies after their colliders).
  lookupType_ = nullptr;
  while (!components_.empty()) components_.pop_back();
}

// Changes flags only and calls no hooks. The parent's cached flag is read, so parents must be
// settled before their children.
void GameObject::RefreshActive() {
  const Transform* p = transform_.parent_;
  const bool now = activeSelf_ && (!p || p->owner_.activeInHierarchy_);
  if (now == activeInHierarchy_) return;  // then nothing below changes either
  activeInHierarchy_ = now;
  for (Transform* t : transform_.children_) t->owner_.RefreshActive();
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool was = activeInHierarchy();
  activeSelf_ = active;
  RefreshActive();
  bool now = activeInHierarchy();
  // Under an inactive parent the object stays inactive either way, so only its own flag changes
  // and no hook runs.
  if (was != now) PropagateActive(now);
}

void GameObject::PropagateActive(bool nowActive) {
  // Components first, then children; a hook may change the hierarchy, so
  // walk copies and re-check state.
  std::vector<Component*> comps;
  comps.reserve(components_.size());
  for (auto& c : components_) comps.push_back(c.get());
  for (Component* c : comps) {
    c->OnHierarchyActiveChanged(nowActive);
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b) continue;
    if (nowActive) {
      // OnEnable is not called here; the scene's wake queue takes the behaviour.
      scene_->QueueWake(*b);
    } else {
      if (b->enabledCalled_) {
        // Cleared first, so an OnDisable that calls SetEnabled(false) does not run a second time.
        b->enabledCalled_ = false;
        b->OnDisable();
      }
      // Deactivating the object stops its coroutines; SetEnabled(false) makes no such call.
      Runtime::Get().StopAll(*b);
    }
  }
  std::vector<Transform*> kids = transform_.children_;
  for (Transform* t : kids) {
    // A child switched off itself was inactive before and still is, so its branch is skipped. One
    // that a hook moved to another parent was dealt with by SetParent.
    if (t->owner_.activeSelf_ && t->parent_ == &transform_) t->owner_.PropagateActive(nowActive);
  }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  // The owner and the component list are set before OnAttached, so the hook can already reach its
  // object.
  raw->gameObject_ = this;
  components_.push_back(std::move(c));
  // Components only ever go with their object, so the list stays true.
  if (auto* g = dynamic_cast<Graphic*>(raw)) graphics_.push_back(g);
  lookupType_ = nullptr;  // a new component may answer a remembered lookup
  raw->OnAttached();
  if (auto* b = dynamic_cast<Behaviour*>(raw)) {
    Runtime::Get().Register(*b);
    // On an inactive object the behaviour is queued later, by PropagateActive.
    if (activeInHierarchy()) scene_->QueueWake(*b);
  }
}

GameObject& GameObject::CreateChild(std::string childName) {
  return scene_->CreateObject(std::move(childName), &transform_);
}

void Destroy(GameObject& obj, float delay) { Runtime::Get().ScheduleDestroy(obj, delay); }
void Destroy(GameObject* obj, float delay) {
  if (obj) Destroy(*obj, delay);
}
void DontDestroyOnLoad(GameObject& obj) { Runtime::Get().MoveToPersistent(obj); }

}  // namespace engine
