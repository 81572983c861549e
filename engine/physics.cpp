// Physics over Box2D 2.4.
//
//   helpers          layer-collision switches, conversions, hook callers
//   the world        PhysicsWorld::Impl: bodies and fixtures built from the
//                    objects' Rigidbody2D and Collider2D, kept in sync with
//                    their transforms, contact filter and listener; Step and
//                    DispatchContacts (events buffered during the step)
//   Rigidbody2D      body type, velocity, gravity scale, forces, mass
//   Collider2D       enable, trigger, refresh of the shape
//   queries          Physics2D: gravity, layer switches, Raycast, CircleCast
//                    (exact sweeps against rounded cores), OverlapCircleAll
#include "engine/physics.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "engine/log.h"
#include "engine/runtime.h"

namespace engine {
namespace {

// "Unlimited" cast lengths: far beyond any field, short enough for float maths.
constexpr float kMaxCastDistance = 1000.f;
// Every body weighs the same whatever its colliders, as in the usual 2D
// engines, so impulses in game code mean the same velocity change.
constexpr float kBodyMass = 1.f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Shapes below this size make Box2D assert; they are refused instead.
constexpr float kMinExtent = 2.f * b2_linearSlop;

Vector2 g_gravity{0.f, -9.81f};
// Bit b of g_ignore[a]: layers a and b do not collide (kept symmetric).
uint32_t g_ignore[32] = {};
uint64_t g_filterGeneration = 0;

b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
Vector2 FromB2(b2Vec2 v) { return {v.x, v.y}; }
int LayerIndex(int layer) { return layer & 31; }
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

Collider2D* ColliderOf(const b2Fixture* f) {
  return reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer);
}

std::pair<const Collider2D*, const Collider2D*> PairKey(const Collider2D* a, const Collider2D* b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

float CastLength(float distance) {
  if (!(distance > 0.f)) return 0.f;  // also NaN
  return std::min(distance, kMaxCastDistance);
}

b2BodyType ToB2(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Dynamic: return b2_dynamicBody;
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    default: return b2_staticBody;
  }
}

// Behaviour's hooks are protected; the physics world is their only caller
// outside the runtime. Forming the member pointer through a derived class is
// the sanctioned way to reach them.
struct HookCaller : Behaviour {
  static void Collision(Behaviour& b, const Collision2D& c) { (b.*&HookCaller::OnCollisionEnter2D)(c); }
  static void Trigger(Behaviour& b, Collider2D& other) { (b.*&HookCaller::OnTriggerEnter2D)(other); }
};

}  // namespace

bool Physics2D::queriesHitTriggers = true;
bool Physics2D::queriesStartInColliders = true;

// ---- the world -------------------------------------------------------------

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter {
  // One b2Body and the object it follows: either a Rigidbody2D's body or the
  // static body of a collider whose object has no Rigidbody2D.
  struct Body {
    b2Body* b2 = nullptr;
    GameObject* object = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    std::vector<Collider2D*> colliders;
    // The pose last exchanged with the transform, on both sides, so a change
    // by code (teleport) and a move by the solver (write back) tell apart.
    Vector2 position{};
    float rotation = 0.f;  // degrees, as the transform reports it
    b2Vec2 b2Position{};
    float b2Angle = 0.f;
    Vector2 scale{1.f, 1.f};
    uint64_t syncedVersion = ~0ull;  // the transform's version() when the pose was last compared
    int layer = 0;
    bool badPoseLogged = false;
  };

  struct ContactEvent {
    Ref<Collider2D> a, b;
    Vector2 point{}, normal{};  // normal from a towards b
    bool trigger = false;
  };

  Impl() : world(ToB2(g_gravity)) {
    world.SetContactListener(this);
    world.SetContactFilter(this);
  }
  ~Impl() override;

  Body* NewBody(GameObject& obj, Rigidbody2D* rb, b2BodyType type);
  void DestroyBody(Body* body);
  bool AttachRigidbody(Rigidbody2D& rb);
  void DetachRigidbody(Rigidbody2D& rb);
  void AttachCollider(Collider2D& c);
  void DetachCollider(Collider2D& c);
  void Bind(Collider2D& c);
  void Rebuild(Collider2D& c);
  void DestroyFixtures(Collider2D& c);
  void ApplyMass(Body& body);
  void Sync();
  void SyncBody(Body& body);
  void WriteBack();

  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;

  bool Accepts(const b2Fixture* f, int layerMask) const;

  b2World world;
  std::vector<std::unique_ptr<Body>> bodies;
  std::vector<Collider2D*> unbound;  // attached, waiting for a body
  std::vector<ContactEvent> events;
  std::map<std::pair<const Collider2D*, const Collider2D*>, int> touching;
  uint64_t filterGeneration = g_filterGeneration;
};

struct Rigidbody2D::Impl {
  PhysicsWorld::Impl* world = nullptr;
  PhysicsWorld::Impl::Body* body = nullptr;
  Vector2 velocity{};
  bool bullet = false;
};

struct Collider2D::Impl {
  PhysicsWorld::Impl* world = nullptr;
  PhysicsWorld::Impl::Body* body = nullptr;
  std::vector<b2Fixture*> fixtures;
  bool dirty = true;
  // What the fixtures were built from; the public fields may change at any time.
  Vector2 builtOffset{};
  float builtFriction = 0.f;
  float builtBounciness = 0.f;
  bool badShapeLogged = false;
};

PhysicsWorld::Impl::~Impl() {
  // Components can outlive the world (a runtime torn down first): leave them
  // detached rather than pointing at freed bodies.
  for (auto& body : bodies) {
    if (body->rigidbody) {
      body->rigidbody->impl()->world = nullptr;
      body->rigidbody->impl()->body = nullptr;
    }
    for (Collider2D* c : body->colliders) {
      c->impl()->world = nullptr;
      c->impl()->body = nullptr;
      c->impl()->fixtures.clear();
    }
  }
  for (Collider2D* c : unbound) c->impl()->world = nullptr;
  world.SetContactListener(nullptr);
}

PhysicsWorld::Impl::Body* PhysicsWorld::Impl::NewBody(GameObject& obj, Rigidbody2D* rb, b2BodyType type) {
  auto body = std::make_unique<Body>();
  body->object = &obj;
  body->rigidbody = rb;
  b2BodyDef def;
  def.type = type;
  def.enabled = obj.activeInHierarchy();
  if (rb) {
    def.gravityScale = rb->gravityScale();
    def.fixedRotation = rb->freezeRotation();
    def.bullet = rb->impl()->bullet;
    def.linearVelocity = ToB2(rb->impl()->velocity);
  }
  body->b2 = world.CreateBody(&def);
  body->layer = obj.layer;
  Body* raw = body.get();
  bodies.push_back(std::move(body));
  SyncBody(*raw);
  return raw;
}

void PhysicsWorld::Impl::DestroyBody(Body* body) {
  // Destroying the b2Body takes its fixtures and contacts (EndContact keeps
  // the touching counts right).
  for (Collider2D* c : body->colliders) c->impl()->fixtures.clear();
  world.DestroyBody(body->b2);
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](auto& b) { return b.get() == body; });
  if (it != bodies.end()) {
    std::swap(*it, bodies.back());
    bodies.pop_back();
  }
}

bool PhysicsWorld::Impl::AttachRigidbody(Rigidbody2D& rb) {
  GameObject& obj = rb.gameObject();
  for (Rigidbody2D* other : obj.GetComponents<Rigidbody2D>()) {
    if (other != &rb && other->impl()->body) {
      Debug::LogError("'" + obj.name + "' already has a Rigidbody2D; the second one is ignored");
      return false;
    }
  }
  Body* body = NewBody(obj, &rb, ToB2(rb.bodyType()));
  rb.impl()->body = body;
  // Colliders that came first leave their own static bodies for this one.
  for (Collider2D* c : obj.GetComponents<Collider2D>()) {
    auto* ci = c->impl();
    if (ci->world != this) continue;
    if (ci->body && ci->body->rigidbody == nullptr) {
      Body* own = ci->body;
      DestroyFixtures(*c);
      own->colliders.clear();
      DestroyBody(own);
      ci->body = nullptr;
    } else if (ci->body) {
      continue;
    }
    std::erase(unbound, c);
    ci->body = body;
    body->colliders.push_back(c);
    Rebuild(*c);
  }
  ApplyMass(*body);
  return true;
}

void PhysicsWorld::Impl::DetachRigidbody(Rigidbody2D& rb) {
  Body* body = rb.impl()->body;
  rb.impl()->body = nullptr;
  if (!body) return;
  // The colliders stay (unless they go too) and get static bodies of their
  // own at the next sync; their objects may be half torn down right now.
  for (Collider2D* c : body->colliders) {
    c->impl()->body = nullptr;
    c->impl()->dirty = true;
    unbound.push_back(c);
  }
  DestroyBody(body);
}

void PhysicsWorld::Impl::AttachCollider(Collider2D& c) {
  c.impl()->dirty = true;
  unbound.push_back(&c);
}

void PhysicsWorld::Impl::DetachCollider(Collider2D& c) {
  auto* ci = c.impl();
  std::erase(unbound, &c);
  Body* body = ci->body;
  ci->body = nullptr;
  if (!body) return;
  DestroyFixtures(c);
  std::erase(body->colliders, &c);
  if (body->rigidbody == nullptr) {
    DestroyBody(body);
  } else {
    ApplyMass(*body);
  }
}

void PhysicsWorld::Impl::Bind(Collider2D& c) {
  auto* ci = c.impl();
  GameObject& obj = c.gameObject();
  Body* body = nullptr;
  if (auto* rb = obj.GetComponent<Rigidbody2D>(); rb && rb->impl()->body && rb->impl()->world == this) {
    body = rb->impl()->body;
  } else {
    body = NewBody(obj, nullptr, b2_staticBody);
  }
  ci->body = body;
  body->colliders.push_back(&c);
  Rebuild(c);
  ApplyMass(*body);
}

void PhysicsWorld::Impl::DestroyFixtures(Collider2D& c) {
  auto* ci = c.impl();
  if (ci->body && ci->body->b2) {
    for (b2Fixture* f : ci->fixtures) ci->body->b2->DestroyFixture(f);
  }
  ci->fixtures.clear();
}

void PhysicsWorld::Impl::Rebuild(Collider2D& c) {
  auto* ci = c.impl();
  if (!ci->body || world.IsLocked()) {
    ci->dirty = true;
    return;
  }
  DestroyFixtures(c);
  ci->dirty = false;
  ci->builtOffset = c.offset;
  ci->builtFriction = c.friction;
  ci->builtBounciness = c.bounciness;
  if (!c.enabled()) return;

  Body& body = *ci->body;
  const Vector2 s = body.scale;
  const Vector2 offset{c.offset.x * s.x, c.offset.y * s.y};
  b2FixtureDef def;
  def.friction = c.friction;
  def.restitution = c.bounciness;
  def.restitutionThreshold = 0.f;  // slow bounces still reflect
  def.density = 1.f;
  def.isSensor = c.isTrigger();
  def.userData.pointer = reinterpret_cast<uintptr_t>(&c);

  auto refuse = [&](const char* why) {
    if (!ci->badShapeLogged) Debug::LogError("Collider on '" + c.gameObject().name + "' ignored: " + why);
    ci->badShapeLogged = true;
  };
  auto add = [&](const b2Shape& shape) {
    def.shape = &shape;
    ci->fixtures.push_back(body.b2->CreateFixture(&def));
  };

  if (auto* circle = dynamic_cast<CircleCollider2D*>(&c)) {
    float r = circle->radius() * std::max(std::abs(s.x), std::abs(s.y));
    if (!(r > 0.f) || !std::isfinite(r) || !Finite(offset)) return refuse("radius must be positive");
    b2CircleShape shape;
    shape.m_p = ToB2(offset);
    shape.m_radius = r;
    add(shape);
  } else if (auto* box = dynamic_cast<BoxCollider2D*>(&c)) {
    float hx = 0.5f * box->size().x * std::abs(s.x), hy = 0.5f * box->size().y * std::abs(s.y);
    if (!(hx * 2.f >= kMinExtent && hy * 2.f >= kMinExtent) || !std::isfinite(hx) || !std::isfinite(hy) ||
        !Finite(offset))
      return refuse("box too small");
    b2PolygonShape shape;
    shape.SetAsBox(hx, hy, ToB2(offset), 0.f);
    add(shape);
  } else if (auto* edge = dynamic_cast<EdgeCollider2D*>(&c)) {
    // One two-sided segment per pair of points: Box2D's chains collide on one
    // side only, and walls must reflect from either.
    bool any = false;
    const auto& pts = edge->points();
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      b2Vec2 v1 = ToB2({pts[i].x * s.x + offset.x, pts[i].y * s.y + offset.y});
      b2Vec2 v2 = ToB2({pts[i + 1].x * s.x + offset.x, pts[i + 1].y * s.y + offset.y});
      if (!v1.IsValid() || !v2.IsValid() || b2Distance(v1, v2) < b2_linearSlop) continue;
      b2EdgeShape shape;
      shape.SetTwoSided(v1, v2);
      add(shape);
      any = true;
    }
    if (!any) return refuse("an edge needs two distinct points");
  }
}

void PhysicsWorld::Impl::ApplyMass(Body& body) {
  if (!body.rigidbody || !body.b2 || body.b2->GetType() != b2_dynamicBody || world.IsLocked()) return;
  body.b2->ResetMassData();
  b2MassData md;
  body.b2->GetMassData(&md);
  if (md.mass == kBodyMass) return;
  // Box2D 2.4 leaves a body without dense fixtures massless, and a massless
  // body ignores gravity and impulses: a dropped bubble must still fall.
  md.I = md.mass > 0.f ? md.I * (kBodyMass / md.mass) : 0.f;
  md.mass = kBodyMass;
  body.b2->SetMassData(&md);
}

void PhysicsWorld::Impl::Sync() {
  if (world.IsLocked()) return;
  if (!unbound.empty()) {
    std::vector<Collider2D*> pending;
    pending.swap(unbound);
    for (Collider2D* c : pending)
      if (!c->impl()->body) Bind(*c);
  }
  bool refilterAll = filterGeneration != g_filterGeneration;
  filterGeneration = g_filterGeneration;
  for (auto& body : bodies) {
    SyncBody(*body);
    if (refilterAll)
      for (b2Fixture* f = body->b2->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
  }
}

void PhysicsWorld::Impl::SyncBody(Body& body) {
  // World poses are compared rather than change counters: a parent moved by
  // a tween, a roof creeping down or a re-parent all show up the same way.
  Transform& t = body.object->transform();
  bool scaleChanged = false;
  // Unless the transform or a parent changed since the last sync, the world
  // pose is the one compared then and the comparisons would find nothing.
  const uint64_t version = t.version();
  if (version != body.syncedVersion) {
    body.syncedVersion = version;
    Vector2 p = t.position().xy();
    float rot = t.rotation();
    if (!Finite(p) || !std::isfinite(rot)) {
      if (!body.badPoseLogged) Debug::LogError("Physics: '" + body.object->name + "' has an invalid position");
      body.badPoseLogged = true;
    } else if (p != body.position || rot != body.rotation) {
      body.position = p;
      body.rotation = rot;
      body.b2Position = ToB2(p);
      body.b2Angle = rot * mathf::Deg2Rad;
      body.b2->SetTransform(body.b2Position, body.b2Angle);
    }
    Vector3 s3 = t.lossyScale();
    Vector2 s{s3.x, s3.y};
    if (s != body.scale && Finite(s)) {
      body.scale = s;
      scaleChanged = true;
    }
  }
  bool shapesChanged = false;
  for (Collider2D* c : body.colliders) {
    auto* ci = c->impl();
    if (ci->dirty || scaleChanged || c->offset != ci->builtOffset) {
      Rebuild(*c);
      shapesChanged = true;
    } else if (c->friction != ci->builtFriction || c->bounciness != ci->builtBounciness) {
      ci->builtFriction = c->friction;
      ci->builtBounciness = c->bounciness;
      for (b2Fixture* f : ci->fixtures) {
        f->SetFriction(c->friction);
        f->SetRestitution(c->bounciness);
      }
    }
  }
  if (shapesChanged) ApplyMass(body);
  if (body.object->layer != body.layer) {
    body.layer = body.object->layer;
    for (b2Fixture* f = body.b2->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
  }
}

void PhysicsWorld::Impl::WriteBack() {
  for (auto& bp : bodies) {
    Body& body = *bp;
    if (!body.rigidbody || body.b2->GetType() == b2_staticBody || !body.b2->IsEnabled() || !body.b2->IsAwake())
      continue;
    b2Vec2 p = body.b2->GetPosition();
    float angle = body.b2->GetAngle();
    bool moved = p != body.b2Position;
    bool turned = !body.rigidbody->freezeRotation() && angle != body.b2Angle;
    if (!moved && !turned) continue;
    Transform& t = body.object->transform();
    if (moved) t.SetPosition(Vector3{p.x, p.y, t.position().z});
    if (turned) t.SetRotation(angle * mathf::Rad2Deg);
    body.b2Position = p;
    body.b2Angle = angle;
    body.position = t.position().xy();
    body.rotation = t.rotation();
  }
}

bool PhysicsWorld::Impl::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  const Collider2D* ca = ColliderOf(a);
  const Collider2D* cb = ColliderOf(b);
  if (!ca || !cb) return true;
  int la = LayerIndex(ca->gameObject().layer), lb = LayerIndex(cb->gameObject().layer);
  return ((g_ignore[la] >> lb) & 1u) == 0;
}

void PhysicsWorld::Impl::BeginContact(b2Contact* contact) {
  Collider2D* a = ColliderOf(contact->GetFixtureA());
  Collider2D* b = ColliderOf(contact->GetFixtureB());
  if (!a || !b) return;
  // Colliders of several fixtures (edge chains) report one enter per pair.
  if (touching[PairKey(a, b)]++ > 0) return;
  ContactEvent e;
  e.a = a;
  e.b = b;
  e.trigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
  if (!e.trigger) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    int n = contact->GetManifold()->pointCount;
    e.normal = FromB2(wm.normal);
    if (n > 0) {
      b2Vec2 sum(0.f, 0.f);
      for (int i = 0; i < n; ++i) sum += wm.points[i];
      e.point = FromB2(sum) / static_cast<float>(n);
    }
  }
  events.push_back(std::move(e));
}

void PhysicsWorld::Impl::EndContact(b2Contact* contact) {
  const Collider2D* a = ColliderOf(contact->GetFixtureA());
  const Collider2D* b = ColliderOf(contact->GetFixtureB());
  auto it = touching.find(PairKey(a, b));
  if (it != touching.end() && --it->second <= 0) touching.erase(it);
}

bool PhysicsWorld::Impl::Accepts(const b2Fixture* f, int layerMask) const {
  const Collider2D* c = ColliderOf(f);
  if (!c || !c->enabled()) return false;
  if (f->IsSensor() && !Physics2D::queriesHitTriggers) return false;
  return ((static_cast<uint32_t>(layerMask) >> LayerIndex(c->gameObject().layer)) & 1u) != 0;
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::Step(float dt) {
  if (!(dt > 0.f)) return;
  impl_->Sync();
  impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
  impl_->WriteBack();
}

namespace {

bool Usable(const Collider2D* c) {
  return c && c->enabled() && c->gameObject().activeInHierarchy() && !c->gameObject().IsDestroyPending();
}

// Handlers may add components or disable others: walk handles, check each.
template <class F>
void ForEachEnabledBehaviour(GameObject& obj, F&& f) {
  std::vector<Ref<Behaviour>> list;
  for (Behaviour* b : obj.GetComponents<Behaviour>()) list.emplace_back(b);
  for (auto& ref : list)
    if (Behaviour* b = ref.get(); b && b->enabled() && b->gameObject().activeInHierarchy()) f(*b);
}

}  // namespace

void PhysicsWorld::DispatchContacts() {
  std::vector<Impl::ContactEvent> events;
  events.swap(impl_->events);
  for (auto& e : events) {
    if (!Usable(e.a.get()) || !Usable(e.b.get())) continue;
    for (int side = 0; side < 2; ++side) {
      Collider2D* self = (side == 0 ? e.a : e.b).get();
      Collider2D* other = (side == 0 ? e.b : e.a).get();
      if (!Usable(self) || !Usable(other)) break;
      if (e.trigger) {
        ForEachEnabledBehaviour(self->gameObject(), [&](Behaviour& b) {
          if (Collider2D* o = (side == 0 ? e.b : e.a).get()) HookCaller::Trigger(b, *o);
        });
      } else {
        Collision2D c;
        c.collider = other;
        c.otherCollider = self;
        c.gameObject = &other->gameObject();
        c.rigidbody = other->attachedRigidbody();
        c.point = e.point;
        c.normal = side == 0 ? e.normal : -e.normal;
        ForEachEnabledBehaviour(self->gameObject(), [&](Behaviour& b) { HookCaller::Collision(b, c); });
      }
    }
  }
}

int PhysicsWorld::bodyCount() const { return impl_->world.GetBodyCount(); }

// ---- Rigidbody2D -------------------------------------------------------------

Rigidbody2D::Rigidbody2D() : impl_(std::make_unique<Impl>()) {}

Rigidbody2D::~Rigidbody2D() {
  if (impl_->world) impl_->world->DetachRigidbody(*this);
}

void Rigidbody2D::OnAttached() {
  auto* world = &Runtime::Get().physics().impl();
  if (world->AttachRigidbody(*this)) impl_->world = world;
}

void Rigidbody2D::OnHierarchyActiveChanged(bool active) {
  if (impl_->body && !impl_->world->world.IsLocked()) impl_->body->b2->SetEnabled(active);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  type_ = type;
  if (!impl_->body || impl_->world->world.IsLocked()) return;
  impl_->body->b2->SetType(ToB2(type));
  impl_->world->ApplyMass(*impl_->body);
}

Vector2 Rigidbody2D::velocity() const {
  return impl_->body ? FromB2(impl_->body->b2->GetLinearVelocity()) : impl_->velocity;
}

void Rigidbody2D::SetVelocity(Vector2 v) {
  if (!Finite(v)) return;
  impl_->velocity = v;
  if (impl_->body) impl_->body->b2->SetLinearVelocity(ToB2(v));
}

void Rigidbody2D::SetGravityScale(float g) {
  gravityScale_ = g;
  if (impl_->body) {
    impl_->body->b2->SetGravityScale(g);
    impl_->body->b2->SetAwake(true);
  }
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
  if (!impl_->body || !Finite(force)) return;
  if (mode == ForceMode2D::Impulse) {
    impl_->body->b2->ApplyLinearImpulseToCenter(ToB2(force), true);
  } else {
    impl_->body->b2->ApplyForceToCenter(ToB2(force), true);
  }
}

void Rigidbody2D::SetFreezeRotation(bool f) {
  freezeRotation_ = f;
  if (!impl_->body || impl_->world->world.IsLocked()) return;
  impl_->body->b2->SetFixedRotation(f);
  impl_->world->ApplyMass(*impl_->body);
}

void Rigidbody2D::SetBullet(bool bullet) {
  impl_->bullet = bullet;
  if (impl_->body) impl_->body->b2->SetBullet(bullet);
}

float Rigidbody2D::mass() const {
  if (impl_->body && impl_->body->b2->GetType() == b2_dynamicBody) return impl_->body->b2->GetMass();
  return kBodyMass;
}

// ---- Collider2D --------------------------------------------------------------

Collider2D::Collider2D() : impl_(std::make_unique<Impl>()) {}

Collider2D::~Collider2D() {
  if (impl_->world) impl_->world->DetachCollider(*this);
}

void Collider2D::OnAttached() {
  impl_->world = &Runtime::Get().physics().impl();
  impl_->world->AttachCollider(*this);
}

void Collider2D::OnHierarchyActiveChanged(bool active) {
  auto* body = impl_->body;
  if (body && body->rigidbody == nullptr && !impl_->world->world.IsLocked()) body->b2->SetEnabled(active);
}

void Collider2D::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  Refresh();
}

void Collider2D::SetTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  Refresh();
}

void Collider2D::Refresh() {
  impl_->dirty = true;
  if (impl_->world && impl_->body) {
    impl_->world->Rebuild(*this);
    impl_->world->ApplyMass(*impl_->body);
  }
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (impl_->body) return impl_->body->rigidbody;
  return impl_->world ? gameObject().GetComponent<Rigidbody2D>() : nullptr;
}

// ---- queries -----------------------------------------------------------------

namespace {

PhysicsWorld::Impl& World() {
  auto& w = Runtime::Get().physics().impl();
  w.Sync();
  return w;
}

template <class F>
struct QueryFn : b2QueryCallback {
  explicit QueryFn(F f) : fn(std::move(f)) {}
  bool ReportFixture(b2Fixture* fixture) override { return fn(fixture); }
  F fn;
};

template <class F>
void Query(const b2World& world, b2AABB box, F&& f) {
  QueryFn<std::decay_t<F>> cb(std::forward<F>(f));
  world.QueryAABB(&cb, box);
}

b2AABB Box(Vector2 a, Vector2 b, float pad) {
  b2AABB box;
  box.lowerBound = {std::min(a.x, b.x) - pad, std::min(a.y, b.y) - pad};
  box.upperBound = {std::max(a.x, b.x) + pad, std::max(a.y, b.y) + pad};
  return box;
}

// The core of a fixture's shape (the points its rounding radius surrounds)
// and the distance from a point to that core.
struct Core {
  b2DistanceProxy proxy;
  b2Transform xf;
  b2Vec2 world[b2_maxPolygonVertices];
  int count = 0;
  Core(const b2Fixture* f, int child) {
    proxy.Set(f->GetShape(), child);
    xf = f->GetBody()->GetTransform();
    count = std::min<int>(proxy.m_count, b2_maxPolygonVertices);
    for (int i = 0; i < count; ++i) world[i] = b2Mul(xf, proxy.m_vertices[i]);
  }
  // Distance from p to the core and the nearest core point.
  float DistanceTo(b2Vec2 p, b2Vec2* nearest) const {
    if (count == 1) {
      *nearest = world[0];
      return b2Distance(p, world[0]);
    }
    b2DistanceInput in;
    in.proxyA = proxy;
    in.transformA = xf;
    in.proxyB.Set(&p, 1, 0.f);
    in.transformB.SetIdentity();
    in.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    *nearest = out.pointA;
    return out.distance;
  }
};

// Entry of the ray o + d·t into a circle (c, R); o must lie outside it.
// Written to stay exact far from the circle (a cast hundreds of units long).
bool RayCircle(b2Vec2 o, b2Vec2 d, b2Vec2 c, float R, float maxT, float* t) {
  double mx = double(o.x) - c.x, my = double(o.y) - c.y;
  double b = mx * d.x + my * d.y;
  if (b > 0.0) return false;  // outside and moving away
  double px = mx - b * d.x, py = my - b * d.y;  // from the centre to the line
  double disc = double(R) * R - (px * px + py * py);
  if (disc < 0.0) return false;
  double cc = mx * mx + my * my - double(R) * R;
  double far = -b + std::sqrt(disc);
  double hit = far > 0.0 ? std::max(0.0, cc / far) : 0.0;
  if (hit > maxT) return false;
  *t = static_cast<float>(hit);
  return true;
}

struct SweepHit {
  float t = 0.f;
  b2Vec2 normal{0.f, 0.f};
};

// First contact of a circle of radius r moving from o along unit d (at most
// maxT) with a rounded core: the ray against the core grown by R = r + the
// shape's own radius, faces and vertex arcs. Exact for circles, boxes, edges.
bool SweepCore(const Core& core, float r, b2Vec2 o, b2Vec2 d, float maxT, SweepHit* hit) {
  const float R = r + core.proxy.m_radius;
  bool found = false;
  float best = maxT;
  auto face = [&](b2Vec2 v1, b2Vec2 v2, b2Vec2 n) {
    float denom = b2Dot(d, n);
    if (denom >= 0.f) return;
    b2Vec2 a = v1 + R * n;
    float t = b2Dot(a - o, n) / denom;
    if (t < 0.f || t > best) return;
    b2Vec2 e = v2 - v1;
    float ee = b2Dot(e, e);
    float u = b2Dot(o + t * d - a, e);
    if (u < 0.f || u > ee) return;
    best = t;
    hit->t = t;
    hit->normal = n;
    found = true;
  };
  if (core.count >= 3) {
    for (int i = 0; i < core.count; ++i) {
      b2Vec2 v1 = core.world[i], v2 = core.world[(i + 1) % core.count];
      b2Vec2 n = b2Cross(v2 - v1, 1.f);
      n.Normalize();
      face(v1, v2, n);
    }
  } else if (core.count == 2) {
    b2Vec2 n = b2Cross(core.world[1] - core.world[0], 1.f);
    n.Normalize();
    face(core.world[0], core.world[1], n);
    face(core.world[1], core.world[0], -n);
  }
  for (int i = 0; i < core.count; ++i) {
    float t;
    if (RayCircle(o, d, core.world[i], R, best, &t)) {
      best = t;
      b2Vec2 n = o + t * d - core.world[i];
      n.Normalize();
      hit->t = t;
      hit->normal = n;
      found = true;
    }
  }
  return found;
}

// A cast that starts inside a collider hits it at once.
RaycastHit2D StartHit(Collider2D* c, Vector2 origin, Vector2 point, Vector2 normal) {
  RaycastHit2D hit;
  hit.collider = c;
  hit.point = point;
  hit.normal = normal;
  hit.centroid = origin;
  return hit;
}

}  // namespace

Vector2 Physics2D::gravity() { return g_gravity; }

void Physics2D::SetGravity(Vector2 g) {
  if (!Finite(g)) return;
  g_gravity = g;
  Runtime::Get().physics().impl().world.SetGravity(ToB2(g));
}

void Physics2D::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  int a = LayerIndex(layerA), b = LayerIndex(layerB);
  if (ignore) {
    g_ignore[a] |= 1u << b;
    g_ignore[b] |= 1u << a;
  } else {
    g_ignore[a] &= ~(1u << b);
    g_ignore[b] &= ~(1u << a);
  }
  ++g_filterGeneration;
}

void Physics2D::ResetLayerCollisions() {
  for (uint32_t& row : g_ignore) row = 0;
  ++g_filterGeneration;
}

bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) {
  return ((g_ignore[LayerIndex(layerA)] >> LayerIndex(layerB)) & 1u) != 0;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  Vector2 d = direction.normalized();
  if (d == Vector2{} || !Finite(origin)) return {};
  auto& w = World();
  const float length = CastLength(distance);

  if (queriesStartInColliders) {
    RaycastHit2D inside;
    Query(w.world, Box(origin, origin, b2_linearSlop), [&](b2Fixture* f) {
      if (!w.Accepts(f, layerMask) || !f->TestPoint(ToB2(origin))) return true;
      inside = StartHit(ColliderOf(f), origin, origin, -d);
      return false;
    });
    if (inside) return inside;
  }
  if (length <= 0.f) return {};

  struct Closest : b2RayCastCallback {
    PhysicsWorld::Impl* w;
    int mask;
    b2Fixture* fixture = nullptr;
    b2Vec2 point, normal;
    float fraction = 1.f;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fr) override {
      if (!w->Accepts(f, mask)) return -1.f;
      fixture = f;
      point = p;
      normal = n;
      fraction = fr;
      return fr;
    }
  } cb;
  cb.w = &w;
  cb.mask = layerMask;
  w.world.RayCast(&cb, ToB2(origin), ToB2(origin + d * length));
  if (!cb.fixture) return {};
  RaycastHit2D hit;
  hit.collider = ColliderOf(cb.fixture);
  hit.point = FromB2(cb.point);
  hit.normal = FromB2(cb.normal);
  hit.distance = cb.fraction * length;
  hit.fraction = cb.fraction;
  hit.centroid = hit.point;
  return hit;
}

RaycastHit2D Physics2D::CircleCast(Vector2 origin, float radius, Vector2 direction, float distance, int layerMask) {
  Vector2 d = direction.normalized();
  if (d == Vector2{} || !Finite(origin) || !std::isfinite(radius)) return {};
  auto& w = World();
  const float r = std::max(radius, 0.f);
  const float length = CastLength(distance);
  const b2Vec2 o = ToB2(origin), dir = ToB2(d);

  RaycastHit2D best;
  float bestT = length;
  Query(w.world, Box(origin, origin + d * length, r + b2_linearSlop), [&](b2Fixture* f) {
    if (!w.Accepts(f, layerMask)) return true;
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      Core core(f, child);
      const float R = r + core.proxy.m_radius;
      b2Vec2 nearest;
      float dist = core.DistanceTo(o, &nearest);
      if (dist < R) {
        // The cast starts in this collider.
        if (!queriesStartInColliders) continue;
        Vector2 n = dist > b2_epsilon ? FromB2(o - nearest) / dist : -d;
        Vector2 surface = dist > b2_epsilon ? FromB2(nearest) + n * core.proxy.m_radius : origin;
        best = StartHit(ColliderOf(f), origin, surface, n);
        return false;
      }
      SweepHit sh;
      if (SweepCore(core, r, o, dir, bestT, &sh) && (!best || sh.t < bestT)) {
        bestT = sh.t;
        best.collider = ColliderOf(f);
        best.distance = sh.t;
        best.fraction = length > 0.f ? sh.t / length : 0.f;
        best.centroid = origin + d * sh.t;
        best.normal = FromB2(sh.normal);
        best.point = best.centroid - best.normal * r;
      }
    }
    return true;
  });
  return best;
}

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vector2 point, float radius, int layerMask) {
  std::vector<Collider2D*> out;
  if (!Finite(point) || !(radius >= 0.f)) return out;
  auto& w = World();
  const b2Vec2 p = ToB2(point);
  Query(w.world, Box(point, point, radius + b2_linearSlop), [&](b2Fixture* f) {
    if (!w.Accepts(f, layerMask)) return true;
    Collider2D* c = ColliderOf(f);
    if (std::find(out.begin(), out.end(), c) != out.end()) return true;
    for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
      Core core(f, child);
      b2Vec2 nearest;
      bool inside = f->TestPoint(p) || core.DistanceTo(p, &nearest) < radius + core.proxy.m_radius;
      if (inside) {
        out.push_back(c);
        break;
      }
    }
    return true;
  });
  return out;
}

}  // namespace engine
