// Decimal text to float and double, correctly rounded (to nearest, ties to
// even), the same on every standard library: some have no floating-point
// std::from_chars, and what the game reads from text (a script's positions,
// a remote value) must be the same number everywhere.
//
// The form is std::from_chars's general one, and so is the strictness: an
// optional '-' (no '+', no blanks), digits with an optional '.', an optional
// exponent (e or E, an optional sign, digits; without digits the number ends
// before the 'e'), or "inf", "infinity", "nan", "nan(chars)" in any case.
// Reading stops at the first character that does not fit. Results:
//   - std::errc() with the value, ptr past the number;
//   - std::errc::invalid_argument when no number starts at `first` (ptr is
//     `first`, the value is left as it was);
//   - std::errc::result_out_of_range when the number rounds to infinity or,
//     not being zero, to zero (ptr past it, the value left as it was).
// Subnormal results are results.
#pragma once

#include <charconv>

namespace engine {

std::from_chars_result ReadDecimal(const char* first, const char* last, double& value);
std::from_chars_result ReadDecimal(const char* first, const char* last, float& value);

}  // namespace engine
