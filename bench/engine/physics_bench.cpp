// A full board: 88 placed bubbles (8 columns x 11 rows, hexagonal) hanging
// from the roof, two side walls and a roof edge, and one shot bubble
// bouncing around below them at 12 units/s.
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/object.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "engine/scene.h"

using namespace engine;

namespace {

constexpr float kSpacing = 0.74f;
constexpr float kRowStep = 0.64f;
constexpr float kSpeed = 12.f;

// Builds the level in the shared runtime, which it resets on construction and destruction, so two
// boards must not exist at once.
struct Board {
  GameObject* roof = nullptr;
  Rigidbody2D* shot = nullptr;

  Board() {
    Runtime::Reset();
    Scene& scene = Runtime::Get().activeScene();
    roof = &scene.CreateObject("roof");
    roof->transform().SetPosition({0.f, 6.f});
    for (int row = 0; row < 11; ++row) {
      for (int col = 0; col < 8; ++col) {
        // Even rows run from -2.59 to 2.59 and so touch both walls at 2.96; odd rows shift right
        // by half a spacing.
        float x = -2.59f + col * kSpacing + (row % 2 ? kSpacing / 2 : 0.f);
        // Parented to the roof, so moving the roof carries the bubbles along.
        GameObject& b = scene.CreateObject("bubble", &roof->transform());
        b.tag = "Bubble";
        b.layer = 8;
        b.transform().SetPosition({x, 5.6f - row * kRowStep});
        b.AddComponent<Rigidbody2D>().SetBodyType(RigidbodyType2D::Static);
        b.AddComponent<CircleCollider2D>().SetRadius(0.37f);
      }
    }
    for (float x : {-2.96f, 2.96f}) {
      GameObject& wall = scene.CreateObject("wall");
      wall.transform().SetPosition({x, 0.f});
      auto& edge = wall.AddComponent<EdgeCollider2D>();
      edge.SetPoints({{0.f, -7.f}, {0.f, 7.f}});
      edge.bounciness = 1.f;
    }
    GameObject& top = scene.CreateObject("roofEdge", &roof->transform());
    top.tag = "Roof";
    top.transform().SetPosition({0.f, 6.f});
    top.AddComponent<EdgeCollider2D>().SetPoints({{-3.f, 0.f}, {3.f, 0.f}});
    GameObject& floor = scene.CreateObject("floor");
    floor.transform().SetPosition({0.f, -6.f});
    auto& fe = floor.AddComponent<EdgeCollider2D>();
    fe.SetPoints({{-3.f, 0.f}, {3.f, 0.f}});
    fe.bounciness = 1.f;

    GameObject& s = scene.CreateObject("shot");
    s.transform().SetPosition({0.f, -4.5f});
    shot = &s.AddComponent<Rigidbody2D>();
    shot->SetGravityScale(0.f);
    shot->SetBullet(true);
    auto& c = s.AddComponent<CircleCollider2D>();
    c.SetRadius(0.35f);
    c.bounciness = 1.f;
    shot->SetVelocity(Vector2{0.6f, 1.f}.normalized() * kSpeed);
    // Runs before the timed loop, so the cost of this first step is not measured.
    Runtime::Get().physics().Step(0.02f);
  }
  ~Board() { Runtime::Reset(); }

  void Step() {
    Vector2 v = shot->velocity();
    // Restores the speed before each step, so contacts cannot gradually slow the shot and change
    // the load. The threshold avoids normalizing a near-zero vector.
    if (v.magnitude() > 1e-5f) shot->SetVelocity(v.normalized() * kSpeed);
    PhysicsWorld& w = Runtime::Get().physics();
    w.Step(0.02f);
    // Follows the step so that contact handling is part of the measured time.
    w.DispatchContacts();
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Board board;
  for (auto _ : state) board.Step();
  state.counters["bodies"] = Runtime::Get().physics().bodyCount();
}
BENCHMARK(BM_PhysicsStep);

// The roof creeping down: every placed bubble follows its parent this step.
void BM_PhysicsStepRoofMoving(benchmark::State& state) {
  Board board;
  float y = 6.f;
  for (auto _ : state) {
    // Moves the roof from 6 down to about 5 in steps of 0.001, then jumps back, so a cycle takes
    // about 1000 iterations and the lowest row stays well above the shot's start.
    y = y > 5.f ? y - 0.001f : 6.f;
    board.roof->transform().SetPosition({0.f, y});
    board.Step();
  }
}
BENCHMARK(BM_PhysicsStepRoofMoving);

// The aim preview: a circle cast up to the first wall, roof or bubble, then
// a ray onwards against the bubbles' layer.
void BM_AimPreviewCasts(benchmark::State& state) {
  Board board;
  // The shot sits near the origin of the casts and must not be what they hit.
  board.shot->gameObject().SetActive(false);
  int i = 0;
  int hits = 0;
  for (auto _ : state) {
    // Sweeps 141 directions, from -70 to 70 degrees in steps of one; 0 points straight up because
    // x takes the sine.
    float a = (-70.f + static_cast<float>(i++ % 141)) * 3.14159265f / 180.f;
    Vector2 dir{std::sin(a), std::cos(a)};
    Vector2 origin{0.f, -4.5f};
    // 257 has bits 0 and 8 set; the ray's 256 is bit 8 alone, the bubbles' layer.
    RaycastHit2D hit = Physics2D::CircleCast(origin, 0.33f, dir, Physics2D::Infinity, 257);
    if (hit) {
      // Starts from the circle's centre at the moment of contact, not from the contact point.
      RaycastHit2D ray = Physics2D::Raycast(hit.centroid, dir, Physics2D::Infinity, 256);
      hits += ray ? 1 : 0;
    }
    benchmark::DoNotOptimize(hit);
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_AimPreviewCasts);

}  // namespace
