// The decimal reader against the C library's correctly rounded strtod and
// strtof, and, where the standard library is libstdc++, against the
// std::from_chars it replaces: the same numbers, the same refusals.
#include "engine/decimal_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace engine {
namespace {

// Comparing bits tells -0 from 0, which == does not, and admits no difference in the last place.
// The integer has the width of the floating type, so values of different types cannot be mixed up
// unnoticed.
template <class F>
auto BitsOf(F f) {
  if constexpr (sizeof(F) == 8)
    return std::bit_cast<uint64_t>(f);
  else
    return std::bit_cast<uint32_t>(f);
}

// A float is read with strtof and not by narrowing strtod's result, which would round twice and
// could be off by one unit. Both functions follow the C locale's decimal point, which the tests
// check before they rely on it.
template <class F>
F LibraryValue(const std::string& s) {
  if constexpr (sizeof(F) == 8)
    return std::strtod(s.c_str(), nullptr);
  else
    return std::strtof(s.c_str(), nullptr);
}

// Reads the whole text, which must be a number in range, and compares the
// result with the C library's to the bit.
template <class F>
void ExpectAsLibrary(const std::string& s) {
  // A value that the texts do not contain, so a result that was never written shows up.
  F ours = F(-7);
  auto [ptr, ec] = ReadDecimal(s.data(), s.data() + s.size(), ours);
  ASSERT_EQ(ec, std::errc()) << s;
  ASSERT_EQ(ptr, s.data() + s.size()) << s;
  const F theirs = LibraryValue<F>(s);
  // NaNs may differ in sign and payload, so only being a NaN is compared.
  if (std::isnan(theirs)) {
    EXPECT_TRUE(std::isnan(ours)) << s;
    return;
  }
  ASSERT_EQ(BitsOf(ours), BitsOf(theirs)) << s << ": " << static_cast<double>(ours) << " against "
                                           << static_cast<double>(theirs);
}

// For a malformed text the length is 0. For a number out of range it is the whole number, which is
// still read to its end.
struct Case {
  const char* text;
  int length;     // how much is read
  std::errc ec;   // and the outcome
};

// The outcome for float and for double where they differ.
struct Both {
  Case asDouble, asFloat;
};

template <class F>
void Check(const Case& c) {
  const std::string s = c.text;
  // The starting value doubles as a marker: after a refusal it must still be there.
  F value = F(-7);
  auto [ptr, ec] = ReadDecimal(s.data(), s.data() + s.size(), value);
  EXPECT_EQ(ptr - s.data(), c.length) << '"' << s << '"';
  EXPECT_EQ(static_cast<int>(ec), static_cast<int>(c.ec)) << '"' << s << '"';
  if (ec != std::errc()) {
    EXPECT_EQ(value, F(-7)) << "a refused number leaves the value as it was: " << s;
    return;
  }
  // The library gets only the part that was accepted, because its own grammar is wider: strtod
  // reads "0x10" as hexadecimal 16, while ReadDecimal takes the 0 and stops at the x.
  const std::string read = s.substr(0, static_cast<size_t>(c.length));
  const F theirs = LibraryValue<F>(read);
  if (std::isnan(theirs))
    EXPECT_TRUE(std::isnan(value)) << s;
  else
    EXPECT_EQ(BitsOf(value), BitsOf(theirs)) << s;
}

constexpr std::errc kOk{};
constexpr std::errc kBad = std::errc::invalid_argument;
constexpr std::errc kRange = std::errc::result_out_of_range;

TEST(DecimalText, HardCasesRoundAsTheCLibraryDoes) {
  // Passing nullptr only asks for the locale. Under one with a decimal comma, strtod would stop at
  // the point and the comparison would be meaningless.
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  // Most of these lie on or beside a rounding boundary. 9007199254740993 is 2^53 + 1, halfway
  // between two doubles, and 16777217 is 2^24 + 1, the same for float. The long texts beginning
  // 1.000000000000000111 are 1 + 2^-53 exactly, then a unit of the last digit below it and above
  // it.
  const char* cases[] = {
      "0", "-0", "0.0", "00012", ".5", "5.", "1E5", "1e-5", "0.1", "0.2", "0.3", "3.14159265358979", "1e23",
      "8.589973e9", "9007199254740992", "9007199254740993", "9007199254740995", "9007199254740993.000000000001",
      "9007199254740992.999999999999999999", "123456789012345678901234567890", "179769313486231570000e288",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862315807e308",
      // the smallest normal and around it
      "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
      "2.225073858507201136057409796709131975934819546351645648e-308",
      // subnormals, the smallest one and just above half of it
      "4.9406564584124654e-324", "5e-324", "1e-320", "1e-310", "2.4703282292062328e-324",
      "2.4703282292062327208828439643411068618252990130716238221279284125033775364e-324",
      // float's edges
      "3.4028235e38", "3.40282346638528859811704183484516925440e38", "1.17549435e-38", "1.1754942e-38",
      "1.4e-45", "7.1e-46", "1e-39", "16777217", "16777219", "33554431", "0.000000059604644775390625",
      // long and odd
      "0.000000000000000000000000000000000000000000000001e40", "1000000000000000000000000000000e-30",
      "4.35679e-10", "6.02214076e23", "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126", "-2.5e-7", "-1e-300", "7e-45", "1e38"};
  for (const char* c : cases) {
    ExpectAsLibrary<double>(c);
    // float's answer only where float has one.
    const float f = std::strtof(c, nullptr);
    // ExpectAsLibrary insists on success, so texts that overflow a float or vanish to zero in it
    // are left out. A zero counts as genuine when strtod gives zero too: "0.0" is compared,
    // "1e-310" is not.
    if (std::isfinite(f) && (f != 0.f || std::strtod(c, nullptr) == 0.0)) ExpectAsLibrary<float>(c);
  }
}

TEST(DecimalText, RefusesAndStopsWhereFromCharsDid) {
  // An exponent without digits is not part of the number, so "1e+" reads as 1 with length 1, and
  // an unclosed "nan(12" reads as plain nan. Exponents too large for an int must not wrap round:
  // "1e-2147483649" is still out of range, while "0e999999999999" is simply zero.
  const Both cases[] = {
      {{"", 0, kBad}, {"", 0, kBad}},
      {{"+1", 0, kBad}, {"+1", 0, kBad}},
      {{" 1", 0, kBad}, {" 1", 0, kBad}},
      {{"-", 0, kBad}, {"-", 0, kBad}},
      {{".", 0, kBad}, {".", 0, kBad}},
      {{"-.e1", 0, kBad}, {"-.e1", 0, kBad}},
      {{"e5", 0, kBad}, {"e5", 0, kBad}},
      {{"--1", 0, kBad}, {"--1", 0, kBad}},
      {{"1e", 1, kOk}, {"1e", 1, kOk}},
      {{"1e+", 1, kOk}, {"1e+", 1, kOk}},
      {{"1e-x", 1, kOk}, {"1e-x", 1, kOk}},
      {{"0x10", 1, kOk}, {"0x10", 1, kOk}},
      {{"1.5e+3x", 6, kOk}, {"1.5e+3x", 6, kOk}},
      {{"1_0", 1, kOk}, {"1_0", 1, kOk}},
      {{"1.2.3", 3, kOk}, {"1.2.3", 3, kOk}},
      {{"2 ", 1, kOk}, {"2 ", 1, kOk}},
      {{"inf", 3, kOk}, {"inf", 3, kOk}},
      {{"-INFINITY", 9, kOk}, {"-INFINITY", 9, kOk}},
      {{"infin", 3, kOk}, {"infin", 3, kOk}},
      {{"nan", 3, kOk}, {"nan", 3, kOk}},
      {{"NaN(123_ab)", 11, kOk}, {"NaN(123_ab)", 11, kOk}},
      {{"nan(12", 3, kOk}, {"nan(12", 3, kOk}},
      {{"nan(1 2)", 3, kOk}, {"nan(1 2)", 3, kOk}},
      {{"0e999999999999", 14, kOk}, {"0e999999999999", 14, kOk}},
      {{"1e400", 5, kRange}, {"1e400", 5, kRange}},
      {{"-1e400", 6, kRange}, {"-1e400", 6, kRange}},
      {{"1e-400", 6, kRange}, {"1e-400", 6, kRange}},
      {{"1e99999999999999999999", 22, kRange}, {"1e99999999999999999999", 22, kRange}},
      {{"1e-2147483649", 13, kRange}, {"1e-2147483649", 13, kRange}},
      {{"2.4703282292062327e-324", 23, kRange}, {"2.4703282292062327e-324", 23, kRange}},
      {{"1.7976931348623159e308", 22, kRange}, {"1.7976931348623159e308", 22, kRange}},
      // in a double's range, out of a float's
      {{"1e-320", 6, kOk}, {"1e-320", 6, kRange}},
      {{"1e-46", 5, kOk}, {"1e-46", 5, kRange}},
      {{"3.4028236e38", 12, kOk}, {"3.4028236e38", 12, kRange}},
      {{"1e39", 4, kOk}, {"1e39", 4, kRange}},
      {{"1e-39", 5, kOk}, {"1e-39", 5, kOk}},
  };
  for (const Both& c : cases) {
    Check<double>(c.asDouble);
    Check<float>(c.asFloat);
  }
}

TEST(DecimalText, ManyDigitsRoundOnTheirLastOne) {
  // 2^53 + 1 is halfway between two doubles: ties go to the even one, and a
  // non-zero digit however far out tips it up.
  const std::string half = "9007199254740993";
  // Zeros after the point leave the tie as it is, and a 1 after two thousand of them breaks it.
  // The fourth text has that same shape written as an integer of over 1500 digits, scaled back by
  // its exponent. A reader that drops far digits without noting whether one was non-zero would
  // round these wrongly.
  ExpectAsLibrary<double>(half);
  ExpectAsLibrary<double>(half + "." + std::string(2000, '0'));
  ExpectAsLibrary<double>(half + "." + std::string(2000, '0') + "1");
  ExpectAsLibrary<double>(half + std::string(1500, '0') + "1e-1501");
  ExpectAsLibrary<double>("0." + std::string(300, '0') + "1" + std::string(1000, '7'));
  // The same for float: 16777217 is a tie that goes to 16777216, and the distant 1 tips it up to
  // 16777218.
  ExpectAsLibrary<float>("16777217." + std::string(900, '0') + "1");
  ExpectAsLibrary<float>("16777217" + std::string(900, '0') + "e-900");
  double up = 0, even = 0;
  const std::string tipped = half + "." + std::string(2000, '0') + "1";
  ReadDecimal(half.data(), half.data() + half.size(), even);
  ReadDecimal(tipped.data(), tipped.data() + tipped.size(), up);
  // Fixed numbers here, so the rule for ties is pinned down without leaning on the C library.
  EXPECT_EQ(even, 9007199254740992.0);
  EXPECT_EQ(up, 9007199254740994.0);
}

// The exact decimal of a long double, its trailing zeros cut.
std::string ExactDecimal(long double v) {
  char buf[1300];
  // The exact expansion of 2^-1075 has about 750 significant digits, so 1100 decimals hold all of
  // it and the rest is zeros. The buffer leaves room for the point and the exponent.
  std::snprintf(buf, sizeof buf, "%.1100Le", v);
  std::string exact = buf;
  const size_t e = exact.find('e');
  std::string mantissa = exact.substr(0, e);
  while (mantissa.back() == '0') mantissa.pop_back();
  return mantissa + exact.substr(e);
}

TEST(DecimalText, HalfTheSmallestSubnormalTiesToZeroAndIsRefused) {
  // 2^-1074 is the smallest double, so its half needs the wider range of long double. For float
  // the smallest is 2^-149 and the half is 2^-150.
  const std::string halfDouble = ExactDecimal(std::ldexp(1.0L, -1075));
  const std::string halfFloat = ExactDecimal(std::ldexp(1.0L, -150));
  double d = -7;
  float f = -7;
  EXPECT_EQ(static_cast<int>(ReadDecimal(halfDouble.data(), halfDouble.data() + halfDouble.size(), d).ec),
            static_cast<int>(kRange));
  EXPECT_EQ(static_cast<int>(ReadDecimal(halfFloat.data(), halfFloat.data() + halfFloat.size(), f).ec),
            static_cast<int>(kRange));
  // The refusal must leave the starting value alone and not store the zero that rounding would
  // give.
  EXPECT_EQ(d, -7);
  EXPECT_EQ(f, -7);
  // A digit more and it rounds up to the smallest subnormal.
  const size_t e = halfDouble.find('e'), ef = halfFloat.find('e');
  // The extra digit goes at the end of the mantissa, in front of the exponent, which makes the
  // value larger by the least this notation can add.
  ExpectAsLibrary<double>(halfDouble.substr(0, e) + "1" + halfDouble.substr(e));
  ExpectAsLibrary<float>(halfFloat.substr(0, ef) + "1" + halfFloat.substr(ef));
}

// The exact decimal of the point halfway between x and the next value up,
// and the same nudged a unit of its last digit either way.
template <class F>
void ExpectHalfwaysAsLibrary(F x) {
  using Wide = std::conditional_t<sizeof(F) == 8, long double, double>;
  // A midpoint needs one bit more than F has. Where long double is no wider than double the
  // midpoint would itself be rounded, so the test refuses to compile there.
  static_assert(std::numeric_limits<Wide>::digits > std::numeric_limits<F>::digits + 1);
  const F next = std::nextafter(x, std::numeric_limits<F>::infinity());
  // Above the largest finite value there is no finite neighbour, hence no midpoint to test.
  if (!std::isfinite(next)) return;
  const Wide mid = (static_cast<Wide>(x) + static_cast<Wide>(next)) / 2;  // exact
  char buf[1300];
  // The number of decimals must cover the exact expansion, or the text would no longer be the tie
  // itself. Float's midpoints are far shorter than double's, so 200 are enough for them.
  if constexpr (sizeof(F) == 8)
    std::snprintf(buf, sizeof buf, "%.1100Le", mid);
  else
    std::snprintf(buf, sizeof buf, "%.200e", mid);
  std::string exact = buf;  // glibc prints the exact expansion, then zeros
  const size_t e = exact.find('e');
  std::string mantissa = exact.substr(0, e), exponent = exact.substr(e);
  while (mantissa.back() == '0') mantissa.pop_back();
  // First the tie, which goes to the even neighbour, then a text just above it, which must go up.
  ExpectAsLibrary<F>(mantissa + exponent);
  ExpectAsLibrary<F>(mantissa + "1" + exponent);
  std::string below = mantissa;
  size_t last = below.size() - 1;
  while (below[last] == '0' || below[last] == '.') --last;  // never the leading digit: the value is not a power of ten
  // Lowering the last non-zero digit and appending a 9 gives a value just below the tie: 1.25
  // becomes 1.249. This one must round down.
  below[last] = static_cast<char>(below[last] - 1);
  ExpectAsLibrary<F>(below + "9" + exponent);
}

TEST(DecimalText, HalfwayPointsRoundAsTheCLibraryDoes) {
  // The seed is fixed, so each run tests the same values and a failure can be repeated.
  std::mt19937_64 gen(20270103);
  for (int i = 0; i < 3000; ++i) {
    // Random bits spread the values over all exponents, which a uniform distribution over a range
    // would not. The mask clears the sign, so the next value up is always the one further from
    // zero.
    double d = std::bit_cast<double>(gen() & 0x7FFFFFFFFFFFFFFFull);
    if (!std::isfinite(d) || d == 0) continue;
    ExpectHalfwaysAsLibrary(d);
    float f = std::bit_cast<float>(static_cast<uint32_t>(gen()) & 0x7FFFFFFFu);
    if (!std::isfinite(f) || f == 0) continue;
    ExpectHalfwaysAsLibrary(f);
  }
  // The edges: subnormals, the smallest normal, the largest below infinity.
  for (double d : {std::numeric_limits<double>::denorm_min(), 3 * std::numeric_limits<double>::denorm_min(),
                   std::nextafter(std::numeric_limits<double>::min(), 0.0), std::numeric_limits<double>::min(),
                   std::nextafter(std::numeric_limits<double>::max(), 0.0), 1.0, 0.1})
    ExpectHalfwaysAsLibrary(d);
  // The value below the largest is used because the largest itself has infinity as its neighbour
  // and would be skipped.
  for (float f : {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::min(),
                  std::nextafter(std::numeric_limits<float>::max(), 0.f), 1.f, 0.1f})
    ExpectHalfwaysAsLibrary(f);
}

// A random decimal: mostly the lengths and exponents the game's texts have,
// sometimes long ones and far exponents.
std::string RandomDecimal(std::mt19937_64& gen) {
  auto below = [&gen](uint64_t n) { return gen() % n; };
  std::string s;
  if (below(4) == 0) s += '-';
  // One text in ten has up to 60 digits, more than a 64-bit integer can hold; the others have at
  // most 19, which always fit.
  const int digits = below(10) == 0 ? 1 + static_cast<int>(below(60)) : 1 + static_cast<int>(below(19));
  // The position runs from -1 to digits. 0 puts the point in front, as in ".5"; the loop never
  // reaches digits, so that gives no point either, and a text never ends in a bare one.
  const int point = static_cast<int>(below(static_cast<uint64_t>(digits) + 2)) - 1;  // -1: none
  for (int i = 0; i < digits; ++i) {
    if (i == point) s += '.';
    s += static_cast<char>('0' + below(10));
  }
  if (below(3) != 0) {
    s += below(2) ? 'e' : 'E';
    const int64_t range = below(8) == 0 ? 700 : 60;
    // The exponent lies between -30 and 30, or for one in eight between -350 and 350, which goes
    // past both ends of a double's range.
    s += std::to_string(static_cast<int64_t>(below(static_cast<uint64_t>(range) + 1)) - range / 2);
  }
  return s;
}

TEST(DecimalText, AMillionRandomDecimalsReadAsTheCLibraryReadsThem) {
  ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  std::mt19937_64 gen(424242);
  int compared = 0;
  for (int i = 0; i < 1000000; ++i) {
    const std::string s = RandomDecimal(gen);
    double ours = -7;
    auto [ptr, ec] = ReadDecimal(s.data(), s.data() + s.size(), ours);
    ASSERT_EQ(ptr, s.data() + s.size()) << s;
    const double theirs = std::strtod(s.c_str(), nullptr);
    // Infinity means the number was too large. A zero means it was too small only if the mantissa
    // has a non-zero digit, that is, one before any e: "0e5" is a true zero and must be accepted.
    // Without an exponent the second search gives npos, which lies beyond any digit found.
    if (std::isinf(theirs) || (theirs == 0 && s.find_first_of("123456789") < s.find_first_of("eE"))) {
      ASSERT_EQ(static_cast<int>(ec), static_cast<int>(kRange)) << s;
      continue;
    }
    ASSERT_EQ(static_cast<int>(ec), 0) << s;
    ASSERT_EQ(BitsOf(ours), BitsOf(theirs)) << s;
    float oursF = -7;
    auto [ptrF, ecF] = ReadDecimal(s.data(), s.data() + s.size(), oursF);
    const float theirsF = std::strtof(s.c_str(), nullptr);
    // Many of these fit a double but not a float. A float may be refused only where strtof also
    // gives infinity or zero.
    if (ecF == std::errc()) {
      ASSERT_EQ(BitsOf(oursF), BitsOf(theirsF)) << s;
    } else {
      ASSERT_TRUE(std::isinf(theirsF) || theirsF == 0) << s;
    }
    ++compared;
  }
  // Guards against a generator that mostly makes numbers out of range, which would leave the loop
  // with little to compare.
  EXPECT_GT(compared, 900000);
}

#if defined(__GLIBCXX__)
// Where libstdc++'s from_chars stops, refuses or reads, ours does the same.
template <class F>
void ExpectReadAsFromChars(const std::string& s) {
  F ours = F(-7), theirs = F(-7);
  auto a = ReadDecimal(s.data(), s.data() + s.size(), ours);
  auto b = std::from_chars(s.data(), s.data() + s.size(), theirs);
  // Both readers get the same buffer, so equal pointers mean they stopped at the same character.
  ASSERT_EQ(a.ptr, b.ptr) << '"' << s << '"';
  ASSERT_EQ(static_cast<int>(a.ec), static_cast<int>(b.ec)) << '"' << s << '"';
  if (std::isnan(theirs))
    ASSERT_TRUE(std::isnan(ours)) << s;
  else
    ASSERT_EQ(BitsOf(ours), BitsOf(theirs)) << '"' << s << '"';
}

// Texts of the characters a number is made of, in any order.
TEST(DecimalTextMatchesFromChars, RandomTextsAreReadAlike) {
  // The digits are repeated and the point is there twice to make number-like texts common. The
  // letters are those of inf, infinity and nan, in both cases.
  static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789..eE+--infatyINFATY()_ x";
  std::mt19937_64 gen(7);
  for (int i = 0; i < 300000; ++i) {
    std::string s;
    const int length = static_cast<int>(gen() % 14);
    // The array's size includes the terminating null, which is left out of the draw.
    for (int k = 0; k < length; ++k) s += kAlphabet[gen() % (sizeof kAlphabet - 1)];
    // A third of the texts start with a whole decimal, so the random tail tests where reading
    // stops after a real number.
    if (gen() % 3 == 0) s = RandomDecimal(gen) + s;
    // A failed ASSERT returns only from the helper it is in. This wrapper ends the test at the
    // first text that differs, instead of going on through the rest.
    ASSERT_NO_FATAL_FAILURE(ExpectReadAsFromChars<double>(s));
    ASSERT_NO_FATAL_FAILURE(ExpectReadAsFromChars<float>(s));
  }
}
#endif

}  // namespace
}  // namespace engine
