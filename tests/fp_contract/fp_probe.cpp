// Prints the bits of maths shaped like the game's transforms and shape casts
// over a fixed spread of inputs. The same source built with the game's flags,
// once for the baseline target and once for this machine's (-march=native),
// must print the same text: a fused multiply-add in either build changes the
// last bits and, after a few bounces, where a bubble lands.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/math.h"

namespace {

using engine::Vector2;
using engine::Vector3;

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// A rotation given its cosine and sine, as a transform applies it.
Vector2 Rotate(Vector2 v, float c, float s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }

// A parent's scale, rotation and offset applied to a child's local point.
Vector3 TransformPoint(Vector3 local, Vector3 scale, float c, float s, Vector3 offset) {
  Vector2 scaled{local.x * scale.x, local.y * scale.y};
  Vector2 turned = Rotate(scaled, c, s);
  return {turned.x + offset.x, turned.y + offset.y, local.z * scale.z + offset.z};
}

// Where a moving circle first touches a still one: the smaller root of
// |o + t d - c|^2 = R^2, or -1 for a miss.
float SweepCircle(Vector2 o, Vector2 d, Vector2 c, float R) {
  Vector2 m = o - c;
  float b = Vector2::Dot(m, d);
  float cc = Vector2::Dot(m, m) - R * R;
  float disc = b * b - cc;
  if (disc < 0.f) return -1.f;
  return -b - std::sqrt(disc);
}

}  // namespace

int main() {
  // A small generator of inputs the compiler cannot fold away.
  uint32_t state = 12345u;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.f * 2.f - 1.f;
  };
  uint64_t digest = 1469598103934665603ull;
  auto mix = [&digest](float f) {
    digest ^= Bits(f);
    digest *= 1099511628211ull;
  };
  for (int i = 0; i < 4096; ++i) {
    Vector3 local{next() * 3.f, next() * 5.f, next()};
    Vector3 scale{1.f + next() * 0.5f, 1.f + next() * 0.5f, 1.f};
    const float c = next(), s = next();
    Vector3 world = TransformPoint(local, scale, c, s, {next(), next(), 0.f});
    mix(world.x);
    mix(world.y);
    mix(world.z);
    Vector2 dir = Vector2{next(), 1.f}.normalized();
    Vector2 origin{next() * 2.9f, -3.8f};
    float t = SweepCircle(origin, dir, {next() * 2.9f, next() * 4.f}, 0.5f + next() * 0.1f);
    mix(t);
    Vector2 at = origin + dir * t;
    mix(at.x);
    mix(at.y);
    mix(engine::mathf::Lerp(at.x, at.y, next()));
    if (i < 8) std::printf("%08" PRIx32 " %08" PRIx32 " %08" PRIx32 "\n", Bits(world.x), Bits(world.y), Bits(t));
  }
  std::printf("digest %016" PRIx64 "\n", digest);
  return 0;
}
