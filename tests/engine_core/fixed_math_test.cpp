// Our sine, cosine, atan2 and exp2 against long double over dense sweeps, their
// answers at zeros, infinities and NaN, and the symmetries a replay leans on.
#include "engine/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using engine::mathf::Atan2;
using engine::mathf::Cos;
using engine::mathf::Exp2;
using engine::mathf::Sin;

// Distance from the true value in units of the float spacing there.
double UlpError(float got, long double exact) {
  const float near = static_cast<float>(exact);
  const float up = std::nextafter(std::fabs(near), std::numeric_limits<float>::infinity());
  const long double ulp = static_cast<long double>(up) - std::fabs(static_cast<long double>(near));
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// A hair over half an ulp: correctly rounded but for values within 1e-4 ulp
// of a halfway point, where the double working precision cannot decide.
constexpr double kBound = 0.5001;

struct Sweep {
  const char* name;
  float from, to;
  int steps;
};

TEST(FixedMath, SinAndCosStayWithinHalfAnUlpOverDenseSweeps) {
  const Sweep sweeps[] = {
      {"the aim's angles", -1.6f, 1.6f, 400000},
      {"whole turns", -7.f, 7.f, 400000},
      {"near zero", -1e-3f, 1e-3f, 100000},
      {"far out", -1e6f, 1e6f, 200000},
  };
  for (const Sweep& s : sweeps) {
    double worstSin = 0.0, worstCos = 0.0;
    for (int i = 0; i <= s.steps; ++i) {
      const float x = s.from + (s.to - s.from) * static_cast<float>(i) / static_cast<float>(s.steps);
      worstSin = std::max(worstSin, UlpError(Sin(x), std::sin(static_cast<long double>(x))));
      worstCos = std::max(worstCos, UlpError(Cos(x), std::cos(static_cast<long double>(x))));
    }
    EXPECT_LE(worstSin, kBound) << "sin, " << s.name;
    EXPECT_LE(worstCos, kBound) << "cos, " << s.name;
  }
}

TEST(FixedMath, Atan2StaysWithinHalfAnUlpAllRoundTheCircle) {
  double worst = 0.0;
  float worstY = 0.f, worstX = 0.f;
  // Points on rings of several sizes, every direction, and ratios near 1,
  // near tan(pi/8) (where the reduction switches) and near 0.
  const float radii[] = {1e-30f, 0.37f, 1.f, 12.f, 3e20f};
  for (float r : radii) {
    for (int i = 0; i < 200000; ++i) {
      const long double a = -3.14159265358979323846L + 6.28318530717958647692L * i / 200000.L;
      const float y = static_cast<float>(r * std::sin(a)), x = static_cast<float>(r * std::cos(a));
      const double e = UlpError(Atan2(y, x), std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
      if (e > worst) worst = e, worstY = y, worstX = x;
    }
  }
  for (int i = -50000; i <= 50000; ++i) {
    const float y = 0.41421356f + static_cast<float>(i) * 1e-7f;
    const double e = UlpError(Atan2(y, 1.f), std::atan2(static_cast<long double>(y), 1.L));
    if (e > worst) worst = e, worstY = y, worstX = 1.f;
  }
  EXPECT_LE(worst, kBound) << "at y=" << worstY << " x=" << worstX;
}

TEST(FixedMath, ZerosInfinitiesAndNanAnswerAsTheCLibraryDoes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.f, -0.f, 1.f, -1.f, 2.5f, -2.5f, inf, -inf, 1e-40f, -1e-40f};
  for (float y : values) {
    for (float x : values) {
      const float want = std::atan2(y, x), got = Atan2(y, x);
      // Exact cases (zeros, infinities, multiples of pi/4 rounded) agree to
      // the bit, sign of zero included; the rest within the bound.
      if (std::isinf(y) || std::isinf(x) || y == 0.f || x == 0.f) {
        EXPECT_EQ(want, got) << "atan2(" << y << ", " << x << ")";
        EXPECT_EQ(std::signbit(want), std::signbit(got)) << "atan2(" << y << ", " << x << ")";
      } else {
        EXPECT_LE(UlpError(got, std::atan2(static_cast<long double>(y), static_cast<long double>(x))), kBound);
      }
    }
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(Atan2(nan, 1.f)));
  EXPECT_TRUE(std::isnan(Atan2(1.f, nan)));
  for (float x : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(Sin(x))) << x;
    EXPECT_TRUE(std::isnan(Cos(x))) << x;
  }
  EXPECT_TRUE(std::signbit(Sin(-0.f)));
  EXPECT_FALSE(std::signbit(Sin(0.f)));
  EXPECT_EQ(Cos(-0.f), 1.f);
  EXPECT_EQ(Cos(0.f), 1.f);
}

TEST(FixedMath, Exp2StaysWithinHalfAnUlpAndEndsAtTheFloatRange) {
  double worst = 0.0;
  float worstX = 0.f;
  // The eases' -10t for t in [0, 1], then the whole range to the
  // subnormals and to the largest float.
  const Sweep sweeps[] = {{"eases", -10.f, 0.f, 400000}, {"whole range", -149.f, 127.99f, 400000}};
  for (const Sweep& s : sweeps) {
    for (int i = 0; i <= s.steps; ++i) {
      const float x = s.from + (s.to - s.from) * static_cast<float>(i) / static_cast<float>(s.steps);
      const double e = UlpError(Exp2(x), std::exp2(static_cast<long double>(x)));
      if (e > worst) worst = e, worstX = x;
    }
  }
  EXPECT_LE(worst, kBound) << "at x=" << worstX;
  for (int k = -126; k <= 127; ++k) EXPECT_EQ(Exp2(static_cast<float>(k)), std::ldexp(1.f, k)) << k;
  EXPECT_EQ(Exp2(0.f), 1.f);
  EXPECT_EQ(Exp2(200.f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Exp2(-200.f), 0.f);
  EXPECT_TRUE(std::isnan(Exp2(std::numeric_limits<float>::quiet_NaN())));
}

// A mirrored shot must be the mirror image to the bit: the reduction and
// the series treat +x and -x alike.
TEST(FixedMath, MirroredArgumentsGiveMirroredAnswers) {
  for (int i = 1; i <= 100000; ++i) {
    const float x = 20.f * static_cast<float>(i) / 100000.f;
    ASSERT_EQ(Sin(-x), -Sin(x)) << x;
    ASSERT_EQ(Cos(-x), Cos(x)) << x;
    const float y = 0.5f + static_cast<float>(i) * 1e-4f;
    ASSERT_EQ(Atan2(-y, x), -Atan2(y, x)) << y << ", " << x;
    ASSERT_EQ(Atan2(y, -x), -Atan2(-y, -x)) << y << ", " << x;
  }
}

}  // namespace
