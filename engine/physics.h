// 2D physics over Box2D 2.4: bodies, circle/box/edge colliders with tags and
// layers, a layer-collision switch, buffered contact and trigger events, and
// ray and circle casts filtered by layer mask. World units are metres.
//
// A collider belongs to the Rigidbody2D on its own object; without one it is
// static and follows its object's transform (so colliders parented to a moving
// roof move with it). Dynamic bodies write their position back to the object.
// Collider sizes and offsets are in the object's units (its scale applies);
// every dynamic body has a mass of 1 whatever its colliders.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine {

class Collider2D;

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
enum class ForceMode2D { Force, Impulse };

class Rigidbody2D : public Component {
 public:
  Rigidbody2D();
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return type_; }
  void SetBodyType(RigidbodyType2D type);
  Vector2 velocity() const;
  void SetVelocity(Vector2 v);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float g);
  void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);
  bool freezeRotation() const { return freezeRotation_; }
  void SetFreezeRotation(bool f);
  // Continuous collision for fast bodies (no tunnelling through thin things).
  void SetBullet(bool bullet);
  float mass() const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  void OnAttached() override;
  void OnHierarchyActiveChanged(bool active) override;

 private:
  RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
  float gravityScale_ = 1.f;
  bool freezeRotation_ = false;
  std::unique_ptr<Impl> impl_;
};

class Collider2D : public Component {
 public:
  ~Collider2D() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool trigger);
  Vector2 offset{};
  float friction = 0.f;
  float bounciness = 0.f;  // restitution; 1 reflects without loss
  Rigidbody2D* attachedRigidbody() const;

  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  Collider2D();
  void OnAttached() override;
  void OnHierarchyActiveChanged(bool active) override;
  // Rebuilds the shape after a size change.
  void Refresh();

 private:
  bool enabled_ = true;
  bool isTrigger_ = false;
  std::unique_ptr<Impl> impl_;
  friend class PhysicsWorld;
};

class CircleCollider2D : public Collider2D {
 public:
  float radius() const { return radius_; }
  void SetRadius(float r) { radius_ = r; Refresh(); }

 private:
  float radius_ = 0.5f;
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size() const { return size_; }
  void SetSize(Vector2 s) { size_ = s; Refresh(); }

 private:
  Vector2 size_{1.f, 1.f};
};

class EdgeCollider2D : public Collider2D {
 public:
  const std::vector<Vector2>& points() const { return points_; }
  void SetPoints(std::vector<Vector2> p) { points_ = std::move(p); Refresh(); }

 private:
  std::vector<Vector2> points_{{-0.5f, 0.f}, {0.5f, 0.f}};
};

struct Collision2D {
  Collider2D* collider = nullptr;       // the other collider
  Collider2D* otherCollider = nullptr;  // this object's collider
  GameObject* gameObject = nullptr;     // the other object
  Rigidbody2D* rigidbody = nullptr;     // the other body (may be null)
  Vector2 point{};
  Vector2 normal{};  // from this object towards the other
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vector2 point{};
  Vector2 normal{};
  Vector2 centroid{};  // circle casts: the circle's centre at contact
  float distance = 0.f;
  float fraction = 0.f;
  explicit operator bool() const { return collider != nullptr; }
  Transform* transform() const { return collider ? &collider->transform() : nullptr; }
};

class Physics2D {
 public:
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  static constexpr int AllLayers = ~0;

  static Vector2 gravity();
  static void SetGravity(Vector2 g);
  // Objects on these two layers stop colliding with each other (a == b: within one layer).
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  // Every layer collides with every layer again (what each scene load starts from).
  static void ResetLayerCollisions();
  static bool GetIgnoreLayerCollision(int layerA, int layerB);
  // Casts skip disabled colliders; like the usual 2D engines they also see
  // triggers and colliders that contain the origin, unless switched off.
  static bool queriesHitTriggers;
  static bool queriesStartInColliders;
  static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = Infinity,
                              int layerMask = AllLayers);
  static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = Infinity,
                                 int layerMask = AllLayers);
  static std::vector<Collider2D*> OverlapCircleAll(Vector2 point, float radius, int layerMask = AllLayers);
};

// The runtime's side: one world per process.
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  // Moves bodies that follow their transforms, steps, writes dynamic bodies
  // back to their objects and buffers the contacts that began.
  void Step(float dt);
  // Calls OnCollisionEnter2D / OnTriggerEnter2D for the buffered contacts
  // whose colliders still exist.
  void DispatchContacts();
  int bodyCount() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
