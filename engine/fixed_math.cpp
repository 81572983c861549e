#include "engine/fixed_math.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Only +, -, *, / and comparisons of doubles below, each rounded by IEEE
// rules, so the answer is the same wherever it runs. The build compiles
// this file without contraction into fused multiply-adds, which would
// round differently on a machine that has them.
namespace engine::mathf {
namespace {

constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 in three pieces: the first two have 33 significant bits, so k times
// either is exact for |k| < 2^20, and the reduced angle keeps about 100 bits.
constexpr double kPio2a = 0x1.921fb544p+0;
constexpr double kPio2b = 0x1.0b4611a6p-34;
constexpr double kPio2c = 0x1.3198a2e037073p-69;
constexpr double kPi = 3.141592653589793;
constexpr double kPio2 = 1.5707963267948966;
constexpr double kPio4 = 0.7853981633974483;
constexpr double kTanPio8 = 0.41421356237309503;  // sqrt(2) - 1
constexpr double kLn2 = 0.6931471805599453;
constexpr double kShift = 0x1.8p52;  // adding it leaves no fraction bits

bool SignBit(float v) { return (std::bit_cast<uint32_t>(v) >> 31) != 0; }
bool IsNan(float v) { return v != v; }
bool IsInf(float v) { return v - v != 0.f && !IsNan(v); }
double Abs(double v) { return v < 0.0 ? -v : v; }

// Taylor series on |r| <= pi/4, highest term first (Horner in r^2): the
// first term left out is below 1e-17 of the result.
constexpr double kSinTerms[] = {1.0 / 1307674368000.0, -1.0 / 6227020800.0, 1.0 / 39916800.0,  // 1/15!, 1/13!, 1/11!
                                -1.0 / 362880.0, 1.0 / 5040.0, -1.0 / 120.0, 1.0 / 6.0};       // ... 1/3!
constexpr double kCosTerms[] = {1.0 / 6402373705728000.0, -1.0 / 20922789888000.0,  // 1/18!, 1/16!
                                1.0 / 87178291200.0, -1.0 / 479001600.0, 1.0 / 3628800.0,  // ... 1/10!
                                -1.0 / 40320.0, 1.0 / 720.0, -1.0 / 24.0, 1.0 / 2.0};      // ... 1/2!

template <size_t N>
double Horner(double x2, const double (&terms)[N]) {
  double p = terms[0];
  for (size_t i = 1; i < N; ++i) p = p * x2 + terms[i];
  return p;
}

double SinPoly(double r) {
  const double r2 = r * r;
  return r - r * r2 * Horner(r2, kSinTerms);
}

double CosPoly(double r) {
  const double r2 = r * r;
  return 1.0 - r2 * Horner(r2, kCosTerms);
}

// x = k * pi/2 + r with |r| <= pi/4 (a hair more from rounding); returns r
// and k mod 4. Past |x| = 1e6 the pieces no longer multiply exactly: still
// the same bits everywhere, no longer accurate.
double Reduce(float x, int& quadrant) {
  const double d = x;
  const double t = d * kTwoOverPi;
  // The nearest whole number without a library call; larger t is whole.
  const double k = Abs(t) < 0x1p51 ? (t + kShift) - kShift : t;
  quadrant = Abs(k) < 0x1p62 ? static_cast<int>(static_cast<int64_t>(k) & 3) : 0;
  return ((d - k * kPio2a) - k * kPio2b) - k * kPio2c;
}

// atan(t) for 0 <= t <= 1: past tan(pi/8), atan(t) = pi/4 + atan((t-1)/(t+1))
// brings the argument within +-tan(pi/8), where 23 terms of the series
// leave out less than 1e-18.
double AtanUnit(double t) {
  double base = 0.0;
  if (t > kTanPio8) {
    base = kPio4;
    t = (t - 1.0) / (t + 1.0);
  }
  const double t2 = t * t;
  double p = 0.0;
  for (int n = 22; n >= 1; --n) {
    const double term = 1.0 / static_cast<double>(2 * n + 1);
    p = p * t2 + ((n & 1) ? -term : term);
  }
  return base + (t + t * t2 * p);
}

// e^u for |u| <= ln(2)/2, the series to u^15/15! nested as
// 1 + u(1 + u/2(1 + u/3(...))): what is left out is below 1e-19.
double ExpSmall(double u) {
  double p = 1.0;
  for (int n = 15; n >= 1; --n) p = 1.0 + p * u / static_cast<double>(n);
  return p;
}

}  // namespace

float Sin(float x) {
  if (IsNan(x) || IsInf(x)) return x - x;
  if (x == 0.f) return x;  // keeps the sign of a zero
  int q = 0;
  const double r = Reduce(x, q);
  switch (q) {
    case 0: return static_cast<float>(SinPoly(r));
    case 1: return static_cast<float>(CosPoly(r));
    case 2: return static_cast<float>(-SinPoly(r));
    default: return static_cast<float>(-CosPoly(r));
  }
}

float Cos(float x) {
  if (IsNan(x) || IsInf(x)) return x - x;
  int q = 0;
  const double r = Reduce(x, q);
  switch (q) {
    case 0: return static_cast<float>(CosPoly(r));
    case 1: return static_cast<float>(-SinPoly(r));
    case 2: return static_cast<float>(-CosPoly(r));
    default: return static_cast<float>(SinPoly(r));
  }
}

float Atan2(float y, float x) {
  if (IsNan(x) || IsNan(y)) return x + y;
  const double ax = Abs(x), ay = Abs(y);
  double a;
  if (IsInf(x) && IsInf(y)) a = kPio4;
  else if (IsInf(x)) a = 0.0;
  else if (IsInf(y)) a = kPio2;
  else if (ay == 0.0) a = 0.0;  // also (0, 0): 0 or pi by the signs, as the C library has it
  else if (ay <= ax) a = AtanUnit(ay / ax);
  else a = kPio2 - AtanUnit(ax / ay);
  if (SignBit(x)) a = kPi - a;
  return static_cast<float>(SignBit(y) ? -a : a);
}

float Exp2(float x) {
  if (IsNan(x)) return x;
  if (x > 128.f) return static_cast<float>(1e300 * 1e300);
  if (x < -160.f) return 0.f;
  // 2^x = 2^k * e^(f ln 2), k whole, |f| <= 1/2; 2^k is put together from
  // its exponent bits.
  const double d = x;
  const double k = (d + kShift) - kShift;
  const double f = d - k;
  const auto bits = static_cast<uint64_t>(static_cast<int64_t>(k) + 1023) << 52;
  return static_cast<float>(ExpSmall(f * kLn2) * std::bit_cast<double>(bits));
}

}  // namespace engine::mathf
