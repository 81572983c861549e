#include "server/http/page_token.h"

#include <charconv>

#include "server/http/codec.h"

namespace server {
namespace {

// Half the MAC is plenty for a token that is worth nothing forged.
constexpr size_t kMacBytes = 16;

std::string Payload(std::string_view board, std::string_view span, int64_t offset) {
  std::string p(board);
  p += ' ';
  p += span;
  p += ' ';
  p += std::to_string(offset);
  return p;
}

std::string Mac(std::string_view key, std::string_view payload) {
  return HmacSha256(key, payload).substr(0, kMacBytes);
}

}  // namespace

std::string MakePageToken(std::string_view key, std::string_view board, std::string_view span, int64_t offset) {
  const std::string payload = Payload(board, span, offset);
  const std::string mac = Mac(key, payload);
  return Base64(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), true) + "." +
         Base64(reinterpret_cast<const uint8_t*>(mac.data()), mac.size(), true);
}

std::optional<int64_t> ReadPageToken(std::string_view key, std::string_view token, std::string_view board,
                                     std::string_view span) {
  const size_t dot = token.find('.');
  if (dot == std::string_view::npos || token.size() > 512) return std::nullopt;
  const auto payload = FromBase64(token.substr(0, dot), true);
  const auto mac = FromBase64(token.substr(dot + 1), true);
  if (!payload || !mac) return std::nullopt;
  const std::string text(payload->begin(), payload->end());
  if (!SameBytes(Mac(key, text), std::string_view(reinterpret_cast<const char*>(mac->data()), mac->size())))
    return std::nullopt;
  std::string prefix(board);
  prefix += ' ';
  prefix += span;
  prefix += ' ';
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  int64_t offset = -1;
  const char* first = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, offset);
  if (ec != std::errc() || end != last || offset < 0) return std::nullopt;
  return offset;
}

}  // namespace server
