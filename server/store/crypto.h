// SHA-256, random bytes and the text forms the store hands out (hex,
// base64url without padding). Internal to server/store/.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server::detail {

using Digest = std::array<uint8_t, 32>;
Digest Sha256(const void* data, size_t size);
inline Digest Sha256(std::string_view s) { return Sha256(s.data(), s.size()); }
std::string Hex(const uint8_t* data, size_t size);
inline std::string Hex(const Digest& d) { return Hex(d.data(), d.size()); }
// Bytes from OpenSSL's generator; throws when it has none to give.
std::vector<uint8_t> RandomBytes(size_t n);
std::string Base64Url(const std::vector<uint8_t>& bytes);
// Equal in time independent of where they differ.
bool SameDigest(const Digest& a, const Digest& b);

}  // namespace server::detail
