// Sine, cosine, atan2 and exp2 of our own, for everything whose result
// decides the game (the aim, the shot's start and direction, the transforms
// under it, the eases that move the roof and the bubbles it holds). The maths library's answers differ in the last bit from one library
// to the next, and a replay recorded by one build must land every shot in
// the same cell on another. These take a float, work in double with fixed
// polynomials and round once: the same bits on every compiler, library and
// target, within a hair over half an ulp of the true value for |x| <= 1e6
// (sin, cos) and for every atan2 and exp2. The drawing may keep the library's.
#pragma once

namespace engine::mathf {

float Sin(float radians);
float Cos(float radians);
// The angle of (x, y) from the +x axis, in (-pi, pi], with the C library's
// answers for zeros, infinities and NaN.
float Atan2(float y, float x);
// 2 to the power x; 0 and infinity past the float range.
float Exp2(float x);

}  // namespace engine::mathf
