#include "engine/decimal_text.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine {
namespace {

// Significant digits kept. Deciding the rounding of a double never needs more
// than 767 of them; the ones beyond count only as "something more", kept as
// one extra digit 1 (it sits strictly between the truncated value and the
// next one up in the last kept place, which is all rounding can tell apart).
constexpr int kMaxDigits = 800;

struct Decimal {
  uint8_t digits[kMaxDigits + 1];  // significant digits, the first not 0
  int count = 0;
  int64_t exponent = 0;  // the value is D * 10^exponent, D the digits read as a whole number
  bool negative = false;
};

// ---- a small unsigned big integer, limbs of 32 bits, lowest first ----------

class Big {
 public:
  explicit Big(uint32_t v = 0) {
    if (v) limbs_.push_back(v);
  }
  bool IsZero() const { return limbs_.empty(); }
  int BitLength() const {
    return limbs_.empty() ? 0 : static_cast<int>(limbs_.size() - 1) * 32 + std::bit_width(limbs_.back());
  }
  void MulAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t t = static_cast<uint64_t>(limb) * factor + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) limbs_.push_back(static_cast<uint32_t>(carry));
  }
  void MulPow10(int64_t n) {
    for (; n >= 9; n -= 9) MulAdd(1000000000u, 0);
    static constexpr uint32_t kSmall[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (n > 0) MulAdd(kSmall[n], 0);
  }
  void ShiftLeft(int bits) {
    if (IsZero() || bits == 0) return;
    const int words = bits / 32, rest = bits % 32;
    if (rest) {
      uint32_t carry = 0;
      for (uint32_t& limb : limbs_) {
        const uint32_t next = limb >> (32 - rest);
        limb = (limb << rest) | carry;
        carry = next;
      }
      if (carry) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<size_t>(words), 0u);
  }
  void ShiftRightOne() {
    for (size_t i = 0; i < limbs_.size(); ++i) {
      const uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << 31 : 0u;
      limbs_[i] = (limbs_[i] >> 1) | high;
    }
    Trim();
  }
  // -1, 0 or 1 as *this is below, equal to or above o.
  int Compare(const Big& o) const {
    if (limbs_.size() != o.limbs_.size()) return limbs_.size() < o.limbs_.size() ? -1 : 1;
    for (size_t i = limbs_.size(); i-- > 0;)
      if (limbs_[i] != o.limbs_[i]) return limbs_[i] < o.limbs_[i] ? -1 : 1;
    return 0;
  }
  // *this -= o, with o <= *this.
  void Subtract(const Big& o) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      int64_t t = static_cast<int64_t>(limbs_[i]) - borrow - (i < o.limbs_.size() ? o.limbs_[i] : 0u);
      borrow = t < 0 ? 1 : 0;
      limbs_[i] = static_cast<uint32_t>(t + (borrow << 32));
    }
    Trim();
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<uint32_t> limbs_;
};

// The parts of an IEEE binary format.
template <class F>
struct Format;
template <>
struct Format<double> {
  using Bits = uint64_t;
  static constexpr int kPrecision = 53;  // with the hidden bit
  static constexpr int kMinExponent = -1022, kMaxExponent = 1023;
  // Beyond these decimal magnitudes (of the leading digit) nothing needs working out.
  static constexpr int kOverflowMagnitude = 309, kUnderflowMagnitude = -325;
  static constexpr int kFastDigits = 15, kFastExponent = 22;
};
template <>
struct Format<float> {
  using Bits = uint32_t;
  static constexpr int kPrecision = 24;
  static constexpr int kMinExponent = -126, kMaxExponent = 127;
  static constexpr int kOverflowMagnitude = 39, kUnderflowMagnitude = -46;
  static constexpr int kFastDigits = 7, kFastExponent = 10;
};

enum class Rounded { Ok, Overflow, Underflow };

// (q + a fraction, not zero when `sticky`) * 2^-shift, rounded to F.
template <class F>
Rounded Round(uint64_t q, bool sticky, int64_t shift, bool negative, F& out) {
  using Fm = Format<F>;
  using Bits = typename Fm::Bits;
  const int n = std::bit_width(q);
  int64_t e = n - 1 - shift;  // the exponent of the leading bit
  if (e > Fm::kMaxExponent) return Rounded::Overflow;
  int64_t precision = Fm::kPrecision;
  if (e < Fm::kMinExponent) precision -= Fm::kMinExponent - e;
  if (precision < 0) return Rounded::Underflow;  // below half the smallest subnormal
  const int64_t drop = n - precision;  // at least 1: q has 62 bits or more
  const uint64_t kept0 = drop >= 64 ? 0 : q >> drop;
  const bool half = (q >> (drop - 1)) & 1;
  const bool below = (drop - 1 > 0 && (q & ((uint64_t{1} << (drop - 1)) - 1)) != 0) || sticky;
  uint64_t kept = kept0 + ((half && (below || (kept0 & 1))) ? 1 : 0);
  if (kept == 0) return Rounded::Underflow;
  Bits bits;
  if (e >= Fm::kMinExponent) {
    if (kept >> Fm::kPrecision) {  // rounding carried into a new bit
      kept >>= 1;
      ++e;
      if (e > Fm::kMaxExponent) return Rounded::Overflow;
    }
    const Bits fraction = static_cast<Bits>(kept) & ((Bits{1} << (Fm::kPrecision - 1)) - 1);
    bits = static_cast<Bits>(static_cast<Bits>(e - Fm::kMinExponent + 1) << (Fm::kPrecision - 1)) | fraction;
  } else {
    // A subnormal: the last kept bit weighs the smallest subnormal, and a
    // carry to 2^(precision) is the smallest normal's encoding as it stands.
    bits = static_cast<Bits>(kept);
  }
  if (negative) bits |= Bits{1} << (sizeof(Bits) * 8 - 1);
  out = std::bit_cast<F>(bits);
  return Rounded::Ok;
}

// The exact way: D * 10^k as a quotient of two big integers, 64 bits of it
// and whether anything remains.
template <class F>
Rounded Exact(const Decimal& d, F& out) {
  Big num, den(1);
  for (int i = 0; i < d.count; ++i) num.MulAdd(10, d.digits[i]);
  if (d.exponent >= 0)
    num.MulPow10(d.exponent);
  else
    den.MulPow10(-d.exponent);
  // Scale so the quotient falls in [2^62, 2^64).
  const int64_t shift = den.BitLength() - num.BitLength() + 63;
  if (shift > 0)
    num.ShiftLeft(static_cast<int>(shift));
  else
    den.ShiftLeft(static_cast<int>(-shift));
  den.ShiftLeft(63);
  uint64_t q = 0;
  for (int bit = 63; bit >= 0; --bit) {
    if (num.Compare(den) >= 0) {
      num.Subtract(den);
      q |= uint64_t{1} << bit;
    }
    den.ShiftRightOne();
  }
  return Round<F>(q, !num.IsZero(), shift, d.negative, out);
}

// Exact powers of ten of F, for the quick way.
template <class F>
F Pow10(int k) {
  F p = 1;
  for (int i = 0; i < k; ++i) p *= 10;  // exact up to kFastExponent
  return p;
}

template <class F>
Rounded Convert(const Decimal& d, F& out) {
  using Fm = Format<F>;
  if (d.count == 0) {
    out = d.negative ? -F(0) : F(0);
    return Rounded::Ok;
  }
  const int64_t magnitude = d.count - 1 + d.exponent;
  if (magnitude >= Fm::kOverflowMagnitude) return Rounded::Overflow;
  if (magnitude < Fm::kUnderflowMagnitude) return Rounded::Underflow;
#if FLT_EVAL_METHOD == 0
  // The quick way (Clinger): a whole number and a power of ten that are both
  // exact in F give a correctly rounded product or quotient in one operation.
  if (d.count <= Fm::kFastDigits && d.exponent >= -Fm::kFastExponent && d.exponent <= Fm::kFastExponent) {
    uint64_t whole = 0;
    for (int i = 0; i < d.count; ++i) whole = whole * 10 + d.digits[i];
    F v = static_cast<F>(whole);
    const F p = Pow10<F>(static_cast<int>(d.exponent < 0 ? -d.exponent : d.exponent));
    v = d.exponent < 0 ? v / p : v * p;
    out = d.negative ? -v : v;
    return Rounded::Ok;
  }
#endif
  return Exact<F>(d, out);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, last) starts with the lower-case word, in any case.
bool StartsWith(const char* p, const char* last, const char* word) {
  for (; *word; ++word, ++p)
    if (p == last || Lower(*p) != *word) return false;
  return true;
}

template <class F>
std::from_chars_result Read(const char* first, const char* last, F& value) {
  Decimal d;
  const char* p = first;
  if (p != last && *p == '-') {
    d.negative = true;
    ++p;
  }
  if (StartsWith(p, last, "inf")) {
    p += 3;
    if (StartsWith(p, last, "inity")) p += 5;
    value = d.negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
    return {p, std::errc()};
  }
  if (StartsWith(p, last, "nan")) {
    p += 3;
    if (p != last && *p == '(') {
      const char* q = p + 1;
      while (q != last && (IsDigit(*q) || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_')) ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    value = d.negative ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
    return {p, std::errc()};
  }

  bool sawDigit = false, dropped = false;
  auto take = [&](char c, bool fraction) {
    sawDigit = true;
    if (d.count == 0 && c == '0') {
      if (fraction) --d.exponent;  // a leading zero after the point
      return;
    }
    if (d.count < kMaxDigits) {
      d.digits[d.count++] = static_cast<uint8_t>(c - '0');
      if (fraction) --d.exponent;
    } else {
      dropped = dropped || c != '0';
      if (!fraction) ++d.exponent;
    }
  };
  for (; p != last && IsDigit(*p); ++p) take(*p, false);
  if (p != last && *p == '.') {
    ++p;
    for (; p != last && IsDigit(*p); ++p) take(*p, true);
  }
  if (!sawDigit) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negativeExponent = false;
    if (q != last && (*q == '-' || *q == '+')) negativeExponent = *q++ == '-';
    if (q != last && IsDigit(*q)) {
      int64_t exponent = 0;
      for (; q != last && IsDigit(*q); ++q) exponent = std::min<int64_t>(exponent * 10 + (*q - '0'), 1'000'000'000);
      d.exponent += negativeExponent ? -exponent : exponent;
      p = q;
    }
  }
  if (d.count == 0) d.exponent = 0;  // zero, whatever its exponent
  if (dropped) {
    d.digits[d.count++] = 1;
    --d.exponent;
  }
  F out{};
  switch (Convert<F>(d, out)) {
    case Rounded::Ok:
      value = out;
      return {p, std::errc()};
    case Rounded::Overflow:
    case Rounded::Underflow:
      break;
  }
  return {p, std::errc::result_out_of_range};
}

}  // namespace

std::from_chars_result ReadDecimal(const char* first, const char* last, double& value) {
  return Read(first, last, value);
}

std::from_chars_result ReadDecimal(const char* first, const char* last, float& value) {
  return Read(first, last, value);
}

}  // namespace engine
