// Small value types of the 2D world: x to the right, y up, z = 0 for 2D
// objects; angles in degrees.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace engine {

// Starts at zero. Equality compares the components exactly, with no tolerance, so two computed
// positions that differ by rounding are not equal.
struct Vector2 {
  float x = 0.f, y = 0.f;
  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  // The divisor must not be zero: nothing checks it, and the result would be infinite or NaN.
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vector2&) const = default;

  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Saves the square root where only a comparison is needed; compare it with the squared distance,
  // so 25 for a distance of 5.
  constexpr float sqrMagnitude() const { return x * x + y * y; }
  // Unit vector; a vector of length 1e-5 or less becomes zero.
  Vector2 normalized() const {
    float m = magnitude();
    // The cutoff avoids dividing by a length near zero. {3, 4} has length 5 and gives {0.6, 0.8}.
    return m > 1e-5f ? Vector2{x / m, y / m} : Vector2{};
  }
  void Normalize() { *this = normalized(); }

  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  // Zero for perpendicular vectors, positive when they point the same way, negative when they
  // oppose: {1, 0} with {-2, 0} gives -2.
  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static constexpr Vector2 zero() { return {0.f, 0.f}; }
  static constexpr Vector2 up() { return {0.f, 1.f}; }
};

// Lets the factor stand on the left as well, as in 2.f * v.
inline constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

struct Vector3 {
  float x = 0.f, y = 0.f, z = 0.f;
  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0.f) : x(x_), y(y_), z(z_) {}
  // Sets z to 0, so assigning a Vector2 to a Vector3 position also discards the z it had.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.f) {}  // NOLINT: implicit like the 2D/3D mix of game code

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vector3&) const = default;

  // The way back to 2D has to be spelled out, since it drops z.
  constexpr Vector2 xy() const { return {x, y}; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static constexpr Vector3 zero() { return {0.f, 0.f, 0.f}; }
  static constexpr Vector3 one() { return {1.f, 1.f, 1.f}; }
};

inline constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

struct Color {
  // Unlike the vectors, a default colour is not zero but opaque white.
  float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1.f, 1.f, 1.f, 1.f}; }
  static constexpr Color black() { return {0.f, 0.f, 0.f, 1.f}; }
  static constexpr Color clear() { return {0.f, 0.f, 0.f, 0.f}; }
  // 0xRRGGBB
  static constexpr Color Hex(unsigned rgb, float a = 1.f) {
    // Each channel is shifted down, masked to 8 bits and scaled to 0..1: 0xFF8000 gives 1, 128 /
    // 255 (about 0.502) and 0. Bits above the lowest 24 are ignored; alpha comes only from the
    // argument.
    return {((rgb >> 16) & 0xff) / 255.f, ((rgb >> 8) & 0xff) / 255.f, (rgb & 0xff) / 255.f, a};
  }
};

namespace mathf {
inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.f;
inline constexpr float Rad2Deg = 180.f / PI;
// NaN fails both comparisons and comes back unchanged.
inline float Clamp01(float v) { return v < 0.f ? 0.f : (v > 1.f ? 1.f : v); }
// t is not clamped, so values outside 0..1 run past the ends: Lerp(2, 6, 1.5) gives 8. Use Clamp01
// first where that matters.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
}  // namespace mathf

// The log form of vectors, two decimals like "(0.12, -3.80)".
inline std::string ToString(Vector2 v) {
  // snprintf cuts the text to the buffer, so huge coordinates lose their tail instead of
  // overrunning it.
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", v.x, v.y);
  return buf;
}
inline std::string ToString(Vector3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}
// Shortest round-trip form of a float, as the log lines print numbers ("0.74", "1.281").
std::string ToString(float f);

}  // namespace engine
