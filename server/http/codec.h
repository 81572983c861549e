// The encodings the API's bodies use: base64 (saved games' bytes), base64url
// without padding (page tokens), SHA-256 and HMAC-SHA256 in hex or raw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

std::string Base64(const uint8_t* data, size_t size, bool url);
// Strict: the standard alphabet with padding to a multiple of 4 (or base64url
// without padding); nullopt for anything else, so one text has one meaning.
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text, bool url);

std::string Sha256Hex(const uint8_t* data, size_t size);
std::string HmacSha256(std::string_view key, std::string_view message);  // 32 raw bytes

// Whether the two are equal, in a time that does not depend on where they differ.
bool SameBytes(std::string_view a, std::string_view b);

}  // namespace server
