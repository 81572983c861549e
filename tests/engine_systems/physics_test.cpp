// Physics as the bubble game uses it: a shot bubble flying at a constant
// 12 units/s that bounces off frictionless walls, reports its first touch of a
// placed bubble before sinking into it, layers, triggers, body-type changes,
// bodies that follow their transforms, and the casts of the aim preview.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

// At this speed a shot covers 12 * 0.02 = 0.24 units in a step. Most step counts below follow from
// that: 50 steps are 12 units.
constexpr float kSpeed = 12.f;
constexpr float kShotRadius = 0.35f;
constexpr float kBubbleRadius = 0.37f;
constexpr float kStep = 0.02f;
// How far a shot may sink into what it touches before the touch is reported.
constexpr float kMaxOverlap = 0.02f;
// Box2D rounds boxes and edges by this much; shots stop there, casts too.
constexpr float kSkin = 0.01f;

// A snapshot taken inside the collision callback. It holds the other object's name rather than a
// pointer, so it can still be read after that object is destroyed.
struct Touch {
  std::string other;
  Vector2 selfPos;
  Vector2 normal;
  Vector2 velocity;
  int step;
};

// Global so that a Flyer can stamp its touches. Step raises it before each tick, so the first step
// of a test is number 1.
int g_step = 0;

// Keeps the speed constant, as the game's bubble does each physics step.
class Flyer : public Behaviour {
 public:
  std::vector<Touch> touches;
  std::vector<std::string> triggers;
  std::function<void(const Collision2D&)> onHit;

 protected:
  void FixedUpdate() override {
    auto* rb = gameObject().GetComponent<Rigidbody2D>();
    Vector2 v = rb->velocity();
    // Rescales the velocity and keeps its direction: (3, 4) becomes (7.2, 9.6). A body at rest is
    // left alone, as it has no direction; this lets a bubble that has been placed stay still.
    if (v.magnitude() > 1e-5f) rb->SetVelocity(v.normalized() * kSpeed);
  }
  void OnCollisionEnter2D(const Collision2D& c) override {
    // The touch is recorded before onHit runs, because a handler may move, reparent or stop the
    // shot and so change the position and velocity stored here.
    touches.push_back({c.gameObject->name, transform().position().xy(), c.normal,
                       gameObject().GetComponent<Rigidbody2D>()->velocity(), g_step});
    if (onHit) onHit(c);
  }
  void OnTriggerEnter2D(Collider2D& other) override { triggers.push_back(other.gameObject().name); }
};

// Counts what a placed object hears.
class Listener : public Behaviour {
 public:
  std::vector<std::string> collisions;
  // Normals as the placed object hears them, kept to compare with the shot's own.
  std::vector<Vector2> normals;
  std::vector<std::string> triggers;

 protected:
  void OnCollisionEnter2D(const Collision2D& c) override {
    collisions.push_back(c.gameObject->name);
    normals.push_back(c.normal);
  }
  void OnTriggerEnter2D(Collider2D& other) override { triggers.push_back(other.gameObject().name); }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { g_step = 0; }
  void TearDown() override {
    // Ignored layer pairs and the query flags are static, so they are put back by hand; otherwise
    // a test that changes them would alter the next one.
    for (int a = 0; a < 32; ++a)
      for (int b = 0; b < 32; ++b) Physics2D::IgnoreLayerCollision(a, b, false);
    Physics2D::queriesHitTriggers = true;
    Physics2D::queriesStartInColliders = true;
    Runtime::Reset();
  }
  Scene& scene() { return Runtime::Get().activeScene(); }

  // Each tick passes exactly one physics step's time, so n ticks advance the world by n steps,
  // with no remainder carried over.
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ++g_step;
      Runtime::Get().Tick(kStep);
    }
  }

  // A placed bubble: a static body that follows its transform.
  GameObject& Bubble(const std::string& name, Vector2 pos, bool withBody = true, Transform* parent = nullptr) {
    // Without a body the collider stands alone, and the physics gives it a static body of its own.
    // The position is a world position even under a parent.
    GameObject& go = scene().CreateObject(name, parent);
    go.tag = "Bubble";
    go.transform().SetPosition(pos);
    if (withBody) go.AddComponent<Rigidbody2D>().SetBodyType(RigidbodyType2D::Static);
    go.AddComponent<CircleCollider2D>().SetRadius(kBubbleRadius);
    go.AddComponent<Listener>();
    return go;
  }

  // A vertical line from y = -20 to 20 at the given x. The points are relative to the object, so
  // only its position carries x.
  GameObject& Wall(const std::string& name, float x) {
    GameObject& go = scene().CreateObject(name);
    go.transform().SetPosition({x, 0.f});
    auto& edge = go.AddComponent<EdgeCollider2D>();
    edge.SetPoints({{0.f, -20.f}, {0.f, 0.f}, {0.f, 20.f}});  // two segments, one collider
    // No friction keeps the speed along the wall, and a bounciness of 1 gives back all the speed
    // into it. Together they make the bounce a mirror reflection, which the angle test relies on.
    edge.friction = 0.f;
    edge.bounciness = 1.f;
    go.AddComponent<Listener>();
    return go;
  }

  // Sends a shot from a point along a direction of any length. Returns the Flyer, through which
  // tests read the touches and reach the object itself.
  Flyer& Shoot(Vector2 from, Vector2 dir) {
    GameObject& go = scene().CreateObject("shot");
    go.transform().SetPosition(from);
    auto& rb = go.AddComponent<Rigidbody2D>();
    // Without gravity and rotation the path is a straight line, and bullet mode has the physics
    // sweep the shot between steps instead of testing only where it ends up.
    rb.SetGravityScale(0.f);
    rb.SetFreezeRotation(true);
    rb.SetBullet(true);
    go.AddComponent<CircleCollider2D>().SetRadius(kShotRadius);
    rb.SetVelocity(dir.normalized() * kSpeed);
    return go.AddComponent<Flyer>();
  }
};

Vector2 Pos(GameObject& go) { return go.transform().position().xy(); }

TEST_F(PhysicsTest, ShotReportsFirstTouchOnceBeforeSinkingIn) {
  struct Case {
    const char* name;
    float offsetX;  // sideways offset of the target from the line of flight
    bool withBody;
  };
  // The radii add up to 0.72, so an offset of 0.68 only grazes: contact comes with the centres
  // about 0.24 apart in height, and the normal is nearly sideways.
  const Case cases[] = {{"head-on", 0.f, true}, {"off-centre", 0.4f, true}, {"glancing", 0.68f, true},
                        {"collider only", 0.2f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& target = Bubble("target", {c.offsetX, 4.f}, c.withBody);
    Flyer& shot = Shoot({0.f, 0.f}, {0.f, 1.f});
    GameObject& shotObj = shot.gameObject();
    float closest = 1e9f;
    // The limit of 60 steps is 14.4 units, far more than the 4 to the target; it ends the loop if
    // no touch is ever reported.
    for (int i = 0; i < 60 && shot.touches.empty(); ++i) {
      Step();
      closest = std::min(closest, Vector2::Distance(Pos(shotObj), Pos(target)));
    }
    Step(10);  // resting against it afterwards reports nothing new
    ASSERT_EQ(shot.touches.size(), 1u);
    EXPECT_EQ(shot.touches[0].other, "target");
    // The centres may come no closer than 0.72 - 0.02 = 0.70 at the end of a step.
    EXPECT_GE(closest, kShotRadius + kBubbleRadius - kMaxOverlap) << "the shot sank into the bubble";
    EXPECT_LE(Vector2::Distance(shot.touches[0].selfPos, Pos(target)), kShotRadius + kBubbleRadius + 0.01f);
    // The normal points from the shot towards the bubble it touched.
    Vector2 towards = (Pos(target) - shot.touches[0].selfPos).normalized();
    // (Measured after the step, when the shot has slid on a little.)
    EXPECT_GT(Vector2::Dot(shot.touches[0].normal, towards), 0.98f);
    auto* heard = target.GetComponent<Listener>();
    // Asserted, not just expected, because the lines below read the first normal.
    ASSERT_EQ(heard->collisions, std::vector<std::string>{"shot"});
    // Both sides hear of the same contact, each with the normal pointing away from itself, so the
    // two are opposite.
    EXPECT_NEAR(heard->normals[0].x, -shot.touches[0].normal.x, 1e-6f);
    EXPECT_NEAR(heard->normals[0].y, -shot.touches[0].normal.y, 1e-6f);
    // Both go, followed by a step, so the next case starts without this bubble and shot.
    Destroy(target);
    Destroy(shotObj);
    Step();
  }
}

TEST_F(PhysicsTest, ShotNeverSlipsThroughAGapNarrowerThanItself) {
  // Centres 1.2 apart leave a gap of 0.46, less than the shot's 0.7 width.
  GameObject& left = Bubble("left", {-0.6f, 5.f});
  GameObject& right = Bubble("right", {0.6f, 5.f});
  // One shot down the middle and two off to a side, so the gap is tried with both bubbles met
  // together and with one met first.
  for (float x : {0.f, 0.05f, -0.1f}) {
    SCOPED_TRACE(x);
    Flyer& shot = Shoot({x, 0.f}, {0.f, 1.f});
    float maxY = -1e9f;
    for (int i = 0; i < 60 && shot.touches.empty(); ++i) {
      Step();
      maxY = std::max(maxY, Pos(shot.gameObject()).y);
    }
    ASSERT_FALSE(shot.touches.empty());
    // In the middle, contact comes at a height of about 4.6. Reaching 5, the line between the
    // centres, would mean that the shot had squeezed in.
    EXPECT_LT(maxY, 5.f) << "the shot got between the two bubbles";
    // Both distances are checked, since a shot that touches one bubble can be pushed into the
    // other.
    for (GameObject* b : {&left, &right})
      EXPECT_GE(Vector2::Distance(Pos(shot.gameObject()), Pos(*b)), kShotRadius + kBubbleRadius - kMaxOverlap);
    Destroy(shot.gameObject());
    Step();
  }
}

TEST_F(PhysicsTest, FrictionlessWallReflectsTheShotAtAnyAngle) {
  const float wallX = 2.96f;
  Wall("wall", wallX);
  for (float degreesFromVertical : {3.f, 8.f, 30.f, 45.f, 75.f, 85.f}) {
    SCOPED_TRACE(degreesFromVertical);
    float a = degreesFromVertical * mathf::Deg2Rad;
    Vector2 dir{std::sin(a), std::cos(a)};
    // The shot starts 1.5 from the wall, so its centre has 1.15 to go sideways. At 3 degrees from
    // vertical that takes about 22 units of flight, or 92 steps, and it passes y = 0, where the
    // wall's two segments meet. At 85 degrees it takes five steps.
    Flyer& shot = Shoot({wallX - 1.5f, -10.f}, dir);
    float maxX = -1e9f;
    for (int i = 0; i < 200 && shot.touches.empty(); ++i) {
      Step();
      maxX = std::max(maxX, Pos(shot.gameObject()).x);
    }
    ASSERT_EQ(shot.touches.size(), 1u);
    EXPECT_EQ(shot.touches[0].other, "wall");
    // The normal points from the shot to the wall, so it is +x here; casts report theirs the other
    // way round.
    EXPECT_NEAR(shot.touches[0].normal.x, 1.f, 1e-3f);
    // Gives the Flyer steps in which to restore the speed after the bounce, and time to show a
    // second touch if there were one.
    Step(3);
    maxX = std::max(maxX, Pos(shot.gameObject()).x);
    EXPECT_LE(maxX, wallX - kShotRadius + kMaxOverlap);
    Vector2 v = shot.gameObject().GetComponent<Rigidbody2D>()->velocity();
    EXPECT_NEAR(v.magnitude(), kSpeed, 1e-3f) << "the next step restores the speed";
    Vector2 d = v.normalized();
    // A vertical wall turns round only the x part of the direction.
    EXPECT_NEAR(d.x, -dir.x, 2e-3f) << "angle in equals angle out";
    EXPECT_NEAR(d.y, dir.y, 2e-3f);
    EXPECT_EQ(shot.touches.size(), 1u) << "one wall of two segments is one touch";
    Destroy(shot.gameObject());
    Step();
  }
}

TEST_F(PhysicsTest, IgnoredLayersPassThroughAndTriggersDoNotDeflect) {
  GameObject& target = Bubble("target", {0.f, 3.f});
  // The layer is set after the collider was made, so the physics has to take it from the object as
  // it is later.
  target.layer = 10;
  GameObject& zone = scene().CreateObject("zone");
  zone.transform().SetPosition({0.f, 1.5f});
  // A strip 4 wide and 0.2 high across the line of flight, so the shot cannot miss it.
  zone.AddComponent<BoxCollider2D>().SetSize({4.f, 0.2f});
  zone.GetComponent<BoxCollider2D>()->SetTrigger(true);
  auto& zoneEars = zone.AddComponent<Listener>();

  Physics2D::IgnoreLayerCollision(9, 10);
  // Set as (9, 10) and read as (10, 9): the order of the pair does not matter.
  EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(10, 9));
  Flyer& shot = Shoot({0.f, 0.f}, {0.f, 1.f});
  shot.gameObject().layer = 9;
  // 50 steps are 12 units, far past the bubble at 3 even if the trigger had cost the shot some
  // speed.
  Step(50);
  EXPECT_TRUE(shot.touches.empty());
  EXPECT_GT(Pos(shot.gameObject()).y, 6.f) << "passed through the ignored bubble";
  EXPECT_NEAR(Pos(shot.gameObject()).x, 0.f, 1e-4f) << "the trigger did not deflect it";
  EXPECT_EQ(shot.triggers, std::vector<std::string>{"zone"});
  EXPECT_EQ(zoneEars.triggers, std::vector<std::string>{"shot"});
  EXPECT_TRUE(target.GetComponent<Listener>()->collisions.empty());

  // Switching back applies to what is already overlapping as well.
  Destroy(shot.gameObject());
  Step();
  Flyer& second = Shoot({0.f, 0.f}, {0.f, 1.f});
  second.gameObject().layer = 9;
  // The pair is let go only after the shot exists, yet the collision at a height of about 2.28
  // still has to happen.
  Physics2D::IgnoreLayerCollision(9, 10, false);
  Step(30);
  ASSERT_EQ(second.touches.size(), 1u);
  EXPECT_EQ(second.touches[0].other, "target");

  // Changing an object's layer at run time counts too.
  Destroy(second.gameObject());
  Step();
  Physics2D::IgnoreLayerCollision(9, 10);
  Flyer& third = Shoot({0.f, 0.f}, {0.f, 1.f});
  third.gameObject().layer = 9;
  Step();
  // The shot now shares the target's layer, so the ignored pair 9 and 10 no longer covers it. Only
  // the next line, layer 10 against itself, lets it through.
  third.gameObject().layer = 10;
  Physics2D::IgnoreLayerCollision(10, 10);
  Step(30);
  EXPECT_TRUE(third.touches.empty()) << "layer 10 within itself is ignored too";
}

TEST_F(PhysicsTest, LauncherBubbleGoesStaticDynamicStaticAndFollowsItsParents) {
  GameObject& roof = scene().CreateObject("roof");
  roof.transform().SetPosition({0.f, 6.f});
  // The position is a world position, so under the roof at 6 the bubble's local place is one unit
  // down.
  GameObject& placed = Bubble("placed", {0.f, 5.f}, true, &roof.transform());

  GameObject& pivot = scene().CreateObject("pivot");
  pivot.transform().SetPosition({0.f, -4.f});
  GameObject& bubble = scene().CreateObject("bubble", &pivot.transform());
  bubble.tag = "Bubble";
  // One unit up from the pivot at (0, -4), so the world position is (0, -3).
  bubble.transform().SetLocalPosition({0.f, 1.f});
  auto& rb = bubble.AddComponent<Rigidbody2D>();
  rb.SetBodyType(RigidbodyType2D::Static);
  rb.SetGravityScale(0.f);
  auto& col = bubble.AddComponent<CircleCollider2D>();
  col.SetRadius(kShotRadius);
  // While it waits in the launcher the bubble has a body but nothing can touch it.
  col.SetEnabled(false);
  Flyer& flyer = bubble.AddComponent<Flyer>();
  Step();

  // Turning the pivot carries the static body along (seen by a cast once enabled).
  pivot.transform().SetRotation(-90.f);  // up now points to +x
  col.SetEnabled(true);
  // The quarter turn puts the bubble at (1, -4), so a ray coming from the right meets it at x =
  // 1.35. No step runs in between: the cast has to see the new transform and the enabled collider
  // by itself.
  auto probe = Physics2D::Raycast({5.f, -4.f}, {-1.f, 0.f}, 10.f);
  ASSERT_TRUE(probe);
  EXPECT_EQ(&probe.collider->gameObject(), &bubble);
  EXPECT_NEAR(probe.point.x, 1.f + kShotRadius, 1e-3f);
  col.SetEnabled(false);
  EXPECT_FALSE(Physics2D::Raycast({5.f, -4.f}, {-1.f, 0.f}, 10.f)) << "a disabled collider is not hit";

  // Fire: unparent keeping the world position, dynamic, collider on.
  pivot.transform().SetRotation(0.f);
  Vector2 snapped{0.37f, 4.36f};
  // Runs inside the collision callback, as the game does when a shot sticks. The new parent comes
  // before the position, so the snapped place is set in the world and not shifted by the roof.
  flyer.onHit = [&](const Collision2D& c) {
    bubble.transform().SetParent(c.gameObject->transform().parent());
    rb.SetBodyType(RigidbodyType2D::Static);
    bubble.transform().SetPosition(snapped);
  };
  bubble.transform().SetParent(nullptr);
  // The type changes before the velocity is set, because a static body in Box2D takes none.
  rb.SetBodyType(RigidbodyType2D::Dynamic);
  col.SetEnabled(true);
  rb.SetVelocity({0.f, kSpeed});
  EXPECT_FLOAT_EQ(rb.mass(), 1.f);
  // The contact is 7.28 units away, about 31 steps. The remaining steps show that the bubble stays
  // where it was snapped.
  Step(40);
  ASSERT_EQ(flyer.touches.size(), 1u);
  EXPECT_EQ(flyer.touches[0].other, "placed");
  // Becoming static clears the velocity, and the Flyer does not start a resting body again.
  EXPECT_EQ(rb.velocity(), Vector2{});
  EXPECT_NEAR(Pos(bubble).x, snapped.x, 1e-5f);
  EXPECT_NEAR(Pos(bubble).y, snapped.y, 1e-5f);

  // The roof creeps down a row: both bodies follow it.
  roof.transform().SetPosition({0.f, 5.4f});
  Step();
  // The roof went down by 0.6, so the placed bubble is at 4.4 and the snapped one at 3.76. One ray
  // comes from the left and one from the right, each at its own bubble's height.
  auto hitPlaced = Physics2D::Raycast({-3.f, 4.4f}, {1.f, 0.f}, 10.f);
  ASSERT_TRUE(hitPlaced);
  EXPECT_EQ(&hitPlaced.collider->gameObject(), &placed);
  auto hitSnapped = Physics2D::Raycast({3.f, 3.76f}, {-1.f, 0.f}, 10.f);
  ASSERT_TRUE(hitSnapped);
  EXPECT_EQ(&hitSnapped.collider->gameObject(), &bubble);
  EXPECT_NEAR(hitSnapped.point.x, snapped.x + kShotRadius, 1e-3f);
}

TEST_F(PhysicsTest, DroppedBubbleHopsWithTheImpulseAndFalls) {
  GameObject& bubble = Bubble("drop", {0.f, 0.f});
  GameObject& below = Bubble("below", {0.f, -1.f});
  auto* rb = bubble.GetComponent<Rigidbody2D>();
  rb->SetBodyType(RigidbodyType2D::Dynamic);
  // With the collider off the body remains and still moves, so it falls without touching anything.
  bubble.GetComponent<CircleCollider2D>()->SetEnabled(false);
  rb->AddForce({2.f, 3.f}, ForceMode2D::Impulse);
  rb->SetGravityScale(1.f);
  // An impulse changes the velocity at once by impulse over mass, so with a mass of 1 the (2, 3)
  // is also the velocity, before a step has run.
  EXPECT_NEAR(rb->velocity().x, 2.f, 1e-5f) << "bodies weigh 1 whatever their colliders";
  EXPECT_NEAR(rb->velocity().y, 3.f, 1e-5f);
  Step(100);
  // Two seconds of flight give 3 * 2 - 0.5 * 9.81 * 4, about -13.6, well below the limit.
  EXPECT_LT(Pos(bubble).y, -5.f) << "falls through everything";
  EXPECT_TRUE(below.GetComponent<Listener>()->collisions.empty());
}

TEST_F(PhysicsTest, ABodyAddedAfterItsColliderTakesItOver) {
  GameObject& ball = scene().CreateObject("ball");
  ball.transform().SetPosition({0.f, 2.f});
  ball.AddComponent<CircleCollider2D>().SetRadius(0.3f);
  Step();
  // The collider has no Rigidbody2D, yet it counts as one body: the static one made for it.
  EXPECT_EQ(Runtime::Get().physics().bodyCount(), 1);
  auto& rb = ball.AddComponent<Rigidbody2D>();
  EXPECT_EQ(Runtime::Get().physics().bodyCount(), 1) << "the collider's own static body is gone";
  EXPECT_EQ(ball.GetComponent<CircleCollider2D>()->attachedRigidbody(), &rb);
  Step(25);  // half a second of gravity
  // The formula gives 0.774. Stepping adds each step's gravity before moving, so the ball falls
  // about 0.05 further, which the tolerance covers.
  EXPECT_NEAR(Pos(ball).y, 2.f - 0.5f * 9.81f * 0.25f, 0.1f);
  auto hit = Physics2D::Raycast({-3.f, Pos(ball).y}, {1.f, 0.f}, 10.f);
  ASSERT_TRUE(hit) << "the collider moved with its new body";
  EXPECT_EQ(&hit.collider->gameObject(), &ball);
  Destroy(ball);
  Step();
  // Destroying the object takes its body out of the world as well, so no body is left behind.
  EXPECT_EQ(Runtime::Get().physics().bodyCount(), 0);
}

TEST_F(PhysicsTest, MovingAFlyingBodyByCodeTeleportsIt) {
  Flyer& shot = Shoot({0.f, 0.f}, {1.f, 0.f});
  Step(5);
  // Five steps of 0.24 units, 1.2 in all.
  EXPECT_NEAR(Pos(shot.gameObject()).x, 5 * kStep * kSpeed, 1e-3f);
  shot.transform().SetPosition(Vector3{-3.f, 2.f, 7.f});
  Step();
  // One step on from the new place, at -2.76: the jump moves the body but keeps its velocity.
  EXPECT_NEAR(Pos(shot.gameObject()).x, -3.f + kStep * kSpeed, 1e-3f);
  EXPECT_NEAR(Pos(shot.gameObject()).y, 2.f, 1e-4f);
  EXPECT_FLOAT_EQ(shot.transform().position().z, 7.f) << "depth is the drawing's, kept";
}

TEST_F(PhysicsTest, EventsOfCollidersGoneBeforeDispatchAreDropped) {
  // The shot touches two bubbles in the same step; handling the first touch
  // takes both bubbles out, so the second touch is never delivered.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    // The bubbles lie the same distance to either side of the line of flight, so the shot reaches
    // both at a height of about 2.48 in one step.
    GameObject& left = Bubble("left", {-0.5f, 3.f});
    GameObject& right = Bubble("right", {0.5f, 3.f});
    Flyer& shot = Shoot({0.f, 0.f}, {0.f, 1.f});
    shot.onHit = [&](const Collision2D&) {
      // Takes out both bubbles from inside the first callback, while the second touch of that step
      // is still waiting to be delivered.
      for (GameObject* b : {&left, &right}) {
        if (destroy) {
          Destroy(*b);
        } else {
          b->GetComponent<CircleCollider2D>()->SetEnabled(false);
        }
      }
    };
    int heardBefore = 0;
    for (int i = 0; i < 30 && shot.touches.empty(); ++i) {
      // Sampled before each step, so the last value is from just before the step with the touch;
      // it shows that neither bubble heard anything early.
      heardBefore = static_cast<int>(left.GetComponent<Listener>()->collisions.size() +
                                     right.GetComponent<Listener>()->collisions.size());
      Step();
    }
    EXPECT_EQ(heardBefore, 0);
    EXPECT_EQ(shot.touches.size(), 1u);
    // The listeners are read only in the disabled case, since after Destroy the bubbles are gone.
    if (!destroy) {
      // Whichever bubble's side came first may have heard it; never both.
      EXPECT_LE(left.GetComponent<Listener>()->collisions.size() + right.GetComponent<Listener>()->collisions.size(),
                1u);
      Destroy(left);
      Destroy(right);
    }
    Destroy(shot.gameObject());
    Step();
  }
}

TEST_F(PhysicsTest, InactiveObjectsLeaveThePhysics) {
  GameObject& target = Bubble("target", {0.f, 2.f});
  target.SetActive(false);
  Flyer& shot = Shoot({0.f, 0.f}, {0.f, 1.f});
  Step(30);
  EXPECT_TRUE(shot.touches.empty());
  // Compares the collider instead of expecting no hit, because the shot has flown on to about 7.2
  // and lies in the path of this cast.
  EXPECT_FALSE(Physics2D::CircleCast({0.f, -5.f}, 0.3f, {0.f, 1.f}, 20.f, 1 << 0 | 1 << 1)
                   .collider == target.GetComponent<CircleCollider2D>());
  target.SetActive(true);
  // The target at 2 comes before the shot on this ray, and it is found without a step after it is
  // made active again.
  auto hit = Physics2D::Raycast({0.f, -5.f}, {0.f, 1.f}, 20.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit.collider->gameObject(), &target);
}

// ---- casts -------------------------------------------------------------------

// Where a circle of radius r moving from o along unit d first touches a
// circle (c, R): the ray against radius R + r, in double precision.
bool AnalyticCircleCast(Vector2 o, Vector2 d, float r, Vector2 c, float R, Vector2* centroid) {
  // Solves t * t + 2 * b * t + cc = 0 for the distance t along d, which must have length 1.
  // Straight up from (0, -4) to a circle at (0.3, 4) with radii adding up to 0.70, b is -8 and cc
  // is 63.6, so t = 8 - sqrt(0.4) = 7.37.
  double mx = o.x - c.x, my = o.y - c.y;
  double b = mx * d.x + my * d.y;
  double cc = mx * mx + my * my - double(R + r) * double(R + r);
  double disc = b * b - cc;
  // A negative discriminant means that the path misses the circle; a positive b means that it
  // leads away from it.
  if (disc < 0 || b > 0) return false;
  // The smaller root is the first touch; the larger one would be where the circle leaves on the
  // far side.
  double t = -b - std::sqrt(disc);
  *centroid = {static_cast<float>(o.x + d.x * t), static_cast<float>(o.y + d.y * t)};
  return true;
}

TEST_F(PhysicsTest, CircleCastAgainstABubbleMatchesTheAnalyticContact) {
  const Vector2 centre{0.3f, 4.f};
  Bubble("target", centre);
  const float r = 0.33f;
  const Vector2 origin{0.f, -4.f};
  // The angles include both outcomes: at -4 and 10 degrees the path passes more than 0.70 from the
  // centre and misses, while the others hit.
  for (float angle : {0.f, 3.f, -4.f, 5.f, 6.f, 10.f}) {
    SCOPED_TRACE(angle);
    float a = angle * mathf::Deg2Rad;
    Vector2 d{std::sin(a), std::cos(a)};
    Vector2 expected;
    bool expectHit = AnalyticCircleCast(origin, d, r, centre, kBubbleRadius, &expected);
    // The mask 257 is 1 + 256, so it takes in layers 0 and 8; the bubble is on the default layer.
    auto hit = Physics2D::CircleCast(origin, r, d, Physics2D::Infinity, 257);
    ASSERT_EQ(static_cast<bool>(hit), expectHit);
    if (!expectHit) continue;
    // Circles have no skin, unlike the walls and boxes of the next test, so kSkin does not appear
    // in these checks.
    EXPECT_NEAR(hit.centroid.x, expected.x, 1e-4f);
    EXPECT_NEAR(hit.centroid.y, expected.y, 1e-4f);
    EXPECT_NEAR(hit.distance, Vector2::Distance(origin, expected), 1e-4f);
    // The contact lies on the bubble's surface, the normal points back out.
    EXPECT_NEAR(Vector2::Distance(hit.point, centre), kBubbleRadius, 1e-4f);
    EXPECT_NEAR(Vector2::Distance(hit.point, hit.centroid), r, 1e-4f);
    Vector2 n = (hit.centroid - centre).normalized();
    EXPECT_NEAR(hit.normal.x, n.x, 1e-4f);
    EXPECT_NEAR(hit.normal.y, n.y, 1e-4f);
  }
}

TEST_F(PhysicsTest, CircleCastAgainstWallsAndBoxesIsExact) {
  Wall("wall", 2.96f);
  GameObject& box = scene().CreateObject("box");
  box.transform().SetPosition({-2.f, 3.f});
  box.AddComponent<BoxCollider2D>().SetSize({2.f, 1.f});
  const float r = 0.33f;

  // Wall: the centre stops r short of it whatever the angle.
  auto hit = Physics2D::CircleCast({0.f, 0.f}, r, Vector2{1.f, 1.f}.normalized(), Physics2D::Infinity);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject().name, "wall");
  // 2.96 - 0.33 - 0.01, so the centre stops at x = 2.62.
  EXPECT_NEAR(hit.centroid.x, 2.96f - r - kSkin, 1e-4f);
  // The cast runs along the diagonal from the origin, so x and y stay equal; a difference would
  // mean that the centre had left its path.
  EXPECT_NEAR(hit.centroid.x - hit.centroid.y, 0.f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1.f, 1e-4f);

  // Box face from below, then its corner.
  hit = Physics2D::CircleCast({-2.f, 0.f}, r, {0.f, 1.f}, 10.f);
  ASSERT_TRUE(hit);
  // The box is centred at 3 and is 1 high, so its underside is at 2.5 and the centre stops at
  // 2.16.
  EXPECT_NEAR(hit.centroid.y, 2.5f - r - kSkin, 1e-4f);
  EXPECT_NEAR(hit.normal.y, -1.f, 1e-4f);
  // This path runs 0.2 to the right of the box's edge at x = -1. That is less than the radius, so
  // the circle meets the corner and not the face.
  hit = Physics2D::CircleCast({-0.8f, 0.f}, r, {0.f, 1.f}, 10.f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject().name, "box");
  // Corner (-1, 2.5): the centre passes it at r (plus the skin).
  EXPECT_NEAR(Vector2::Distance(hit.centroid, {-1.f, 2.5f}), r + kSkin, 1e-4f);
  // The cast goes straight up, so touching the corner must not push the centre sideways.
  EXPECT_NEAR(hit.centroid.x, -0.8f, 1e-5f);
}

TEST_F(PhysicsTest, CastsSeeOnlyTheMaskedEnabledColliders) {
  struct Case {
    const char* name;
    std::function<void(GameObject&)> change;
    int mask;
    bool hitsNear;
  };
  // The far bubble can be hit in every case. A cast that reports it has really passed over the
  // near one, which a plain miss would not show.
  const Case cases[] = {
      {"plain", [](GameObject&) {}, Physics2D::AllLayers, true},
      {"layer outside the mask", [](GameObject& g) { g.layer = 3; }, 257, false},
      {"layer 8 inside the mask", [](GameObject& g) { g.layer = 8; }, 257, true},
      {"disabled collider", [](GameObject& g) { g.GetComponent<CircleCollider2D>()->SetEnabled(false); },
       Physics2D::AllLayers, false},
      {"inactive object", [](GameObject& g) { g.SetActive(false); }, Physics2D::AllLayers, false},
      {"trigger", [](GameObject& g) { g.GetComponent<CircleCollider2D>()->SetTrigger(true); },
       Physics2D::AllLayers, true},
      {"trigger, triggers off",
       [](GameObject& g) {
         g.GetComponent<CircleCollider2D>()->SetTrigger(true);
         Physics2D::queriesHitTriggers = false;
       },
       Physics2D::AllLayers, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject& nearB = Bubble("near", {0.f, 2.f});
    GameObject& farB = Bubble("far", {0.f, 6.f});
    // Layer 8 is in both masks used here, so the far bubble stays visible throughout.
    farB.layer = 8;
    // Changed after the bubbles are made and with no step before the casts, so the queries have to
    // take up the new state at once.
    c.change(nearB);
    const char* expected = c.hitsNear ? "near" : "far";
    auto cast = Physics2D::CircleCast({0.f, 0.f}, 0.3f, {0.f, 1.f}, Physics2D::Infinity, c.mask);
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast.collider->gameObject().name, expected);
    auto ray = Physics2D::Raycast({0.f, 0.f}, {0.f, 1.f}, Physics2D::Infinity, c.mask);
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray.collider->gameObject().name, expected);
    // The ray ends at the surface, so the distance is 1.63 to the near bubble and 5.63 to the far
    // one.
    EXPECT_NEAR(ray.distance, (c.hitsNear ? 2.f : 6.f) - kBubbleRadius, 1e-4f);
    // A small circle at the near bubble's centre, out of the far one's reach, so the count is 1 or
    // 0.
    auto overlap = Physics2D::OverlapCircleAll({0.f, 2.f}, 0.1f, c.mask);
    EXPECT_EQ(overlap.size(), c.hitsNear ? 1u : 0u);
    // The last case turns this static flag off, so it is put back at the end of each round.
    Physics2D::queriesHitTriggers = true;
    Destroy(nearB);
    Destroy(farB);
    Step();
  }
}

TEST_F(PhysicsTest, CastsFromInsideAColliderAndBeyondReach) {
  GameObject& around = Bubble("around", {0.f, 0.f});
  Bubble("ahead", {0.f, 3.f});
  // The ray starts inside the bubble, 0.1 from its centre. It hits at distance 0, with the start
  // itself as the point.
  auto ray = Physics2D::Raycast({0.1f, 0.f}, {0.f, 1.f});
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray.collider->gameObject().name, "around");
  EXPECT_EQ(ray.distance, 0.f);
  EXPECT_EQ(ray.point, (Vector2{0.1f, 0.f}));
  // The centres are 0.5 apart and the radii add up to 0.67, so the circle overlaps the bubble from
  // the start.
  auto cast = Physics2D::CircleCast({0.f, -0.5f}, 0.3f, {0.f, 1.f});
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast.collider->gameObject().name, "around");
  EXPECT_EQ(cast.distance, 0.f);

  // With this off, a collider that the cast starts in is left out and the one behind it is found.
  Physics2D::queriesStartInColliders = false;
  ray = Physics2D::Raycast({0.1f, 0.f}, {0.f, 1.f});
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray.collider->gameObject().name, "ahead");
  cast = Physics2D::CircleCast({0.f, -0.5f}, 0.3f, {0.f, 1.f});
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast.collider->gameObject().name, "ahead");

  // Out of reach, or far away with an unlimited cast.
  Destroy(around);
  Step();
  // The bubble's surface is at 2.63, beyond a reach of 2. The circle below would need 2.43, so it
  // falls short too.
  EXPECT_FALSE(Physics2D::Raycast({0.f, 0.f}, {0.f, 1.f}, 2.f));
  EXPECT_FALSE(Physics2D::CircleCast({0.f, 0.f}, 0.2f, {0.f, 1.f}, 2.f));
  Bubble("distant", {0.f, -400.f});
  auto far = Physics2D::CircleCast({0.f, 0.f}, 0.2f, {0.f, -1.f});
  ASSERT_TRUE(far);
  // 400 less both radii is 399.43. The tolerance is wider than elsewhere because floats are
  // coarser at this size.
  EXPECT_NEAR(far.distance, 400.f - kBubbleRadius - 0.2f, 1e-3f);
  EXPECT_FALSE(Physics2D::Raycast({0.f, 0.f}, {0.f, 0.f})) << "no direction, no hit";
}

}  // namespace
