/*
 * Wraps OpenSSL's hashing, random generator and constant-time comparison, and turns bytes into
 * text. A failed hash or random call throws, so no caller goes on with a half-filled buffer.
 */
#include "server/store/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace server::detail {

Digest Sha256(const void* data, size_t size) {
  Digest d{};
  unsigned int len = 0;
  if (EVP_Digest(data, size, d.data(), &len, EVP_sha256(), nullptr) != 1 || len != d.size())
    throw std::runtime_error("SHA-256 failed");
  return d;
}

std::string Hex(const uint8_t* data, size_t size) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    s.push_back(hex[data[i] >> 4]);
    s.push_back(hex[data[i] & 15]);
  }
  return s;
}

std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> b(n);
  if (RAND_bytes(b.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
  return b;
}

std::string Base64Url(const std::vector<uint8_t>& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string s;
  uint32_t acc = 0;
  int bits = 0;
  for (uint8_t b : bytes) {
    // Bits shifted off the top are already written: at most 5 wait when 8 more arrive, so 13 are
    // enough.
    acc = acc << 8 | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      s.push_back(abc[(acc >> bits) & 63]);
    }
  }
  // The left-over bits are filled with zeros on the right: a lone 0xFF gives '_' for its first six
  // bits, then 11 becomes 110000 = 48, 'w'.
  if (bits > 0) s.push_back(abc[(acc << (6 - bits)) & 63]);
  return s;
}

bool SameDigest(const Digest& a, const Digest& b) { return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0; }

}  // namespace server::detail
