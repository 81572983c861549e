// UTF-8 helpers shared by the byte form and the cipher. Saves and decrypted texts come from
// outside, so their bytes are decoded the way .NET does: every ill-formed sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace utf8 {

bool IsValid(std::string_view bytes);

// The bytes with each maximal ill-formed subsequence replaced by U+FFFD (EF BF BD).
std::string Sanitize(std::string_view bytes);

// Appends the UTF-8 encoding of a code point (at most U+10FFFF).
void Append(std::string& out, char32_t codePoint);

// UTF-16 code units of the text (ill-formed input decoded as in Sanitize).
std::u16string ToUtf16(std::string_view bytes);

}  // namespace utf8
