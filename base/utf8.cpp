#include "base/utf8.h"

#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace utf8 {
namespace {

constexpr UChar32 kReplacement = 0xFFFD;

// ICU decodes with substitution: each maximal ill-formed subpart becomes one U+FFFD, the
// same rule .NET follows. Returns the UTF-16 text and how many substitutions it made.
std::u16string Decode(std::string_view bytes, int32_t* substitutions) {
  std::u16string out;
  if (bytes.empty()) return out;
  // A UTF-8 text never has more UTF-16 units than bytes, and a replaced byte gives one unit.
  out.resize(bytes.size());
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, bytes.data(),
                       static_cast<int32_t>(bytes.size()), kReplacement, substitutions, &status);
  if (U_FAILURE(status)) {
    // Only a text beyond ICU's 2^31 limits gets here; there is nothing to salvage.
    if (substitutions) *substitutions = 1;
    return {};
  }
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

void Append(std::string& out, char32_t cp) {
  uint8_t buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(cp));
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

bool IsValid(std::string_view bytes) {
  int32_t substitutions = 0;
  Decode(bytes, &substitutions);
  return substitutions == 0;
}

std::string Sanitize(std::string_view bytes) {
  int32_t substitutions = 0;
  const std::u16string units = Decode(bytes, &substitutions);
  if (substitutions == 0) return std::string(bytes);
  std::string out;
  icu::UnicodeString(false, units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
  return out;
}

std::u16string ToUtf16(std::string_view bytes) { return Decode(bytes, nullptr); }

}  // namespace utf8
