// The remote configuration's document as the game reads it: a flat JSON
// object of settings, with typed reads by key and a default, and where the
// values came from (fetched now, an earlier session's cache, or none).
#pragma once

#include <cstdint>
#include <utility>
#include <map>
#include <optional>
#include <string>
#include <variant>

class RemoteConfigResponse {
 public:
  // Where the values come from: 2 fetched now, 1 an earlier session's cache,
  // 0 none (every read gives its default).
  enum Origin : int { Default = 0, Cached = 1, Remote = 2 };

  using Value = std::variant<std::monostate, bool, int64_t, double, std::string>;

  RemoteConfigResponse() = default;
  RemoteConfigResponse(int origin, std::map<std::string, Value> values) : origin_(origin), values_(std::move(values)) {}

  int requestOrigin() const { return origin_; }
  // The value of `key` when it is there with this type; otherwise `fallback`.
  // An integer must be a whole JSON number within 32 bits.
  int32_t GetInt(const std::string& key, int32_t fallback) const;
  bool GetBool(const std::string& key, bool fallback) const;
  std::string GetString(const std::string& key, const std::string& fallback) const;
  // The value of `key` as the document gave it; null when it is not there.
  const Value* Find(const std::string& key) const;

  // The document as a response: a JSON object whose members are read by
  // key. Anything else (not JSON, not an object) is nothing, with the
  // reason. A number too large for a double is the largest double of its
  // sign: it spoils its own key, which no typed read takes, and not the
  // whole document.
  static std::optional<std::map<std::string, Value>> Parse(const std::string& body, std::string* why);

 private:
  int origin_ = Default;
  std::map<std::string, Value> values_;
};
