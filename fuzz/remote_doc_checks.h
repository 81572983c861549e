// What the remote configuration's document reader promises for any body,
// checked by its fuzz target and by the corpus replay in the test suite: a
// refusal says why; nothing it keeps is infinite or not a number; the typed
// reads take exactly the values of their type and range; what it keeps
// writes back to a document that reads the same; and it refuses a body just
// when the JSON library does, except for numbers no double holds, which
// spoil only their own key.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/remote_config_response.h"

namespace remote_checks {

// Empty when the promise holds, else what broke.
inline std::string CheckDocument(const std::string& body) {
  std::string why;
  const auto values = RemoteConfigResponse::Parse(body, &why);
  bool libraryAccepts = false, overflowOnly = false;
  try {
    libraryAccepts = nlohmann::json::parse(body).is_object();
  } catch (const nlohmann::json::out_of_range& e) {
    overflowOnly = e.id == 406;
  } catch (const nlohmann::json::exception&) {
  }
  if (!values) {
    if (why.empty()) return "refused without a reason";
    if (libraryAccepts) return "refused an object the JSON library reads: " + why;
    return "";
  }
  if (!libraryAccepts && !overflowOnly) return "took a body the JSON library refuses";

  nlohmann::json back = nlohmann::json::object();
  const RemoteConfigResponse response(RemoteConfigResponse::Remote, *values);
  for (const auto& member : *values) {
    const std::string& key = member.first;
    const RemoteConfigResponse::Value& value = member.second;
    const int64_t* i = std::get_if<int64_t>(&value);
    const bool fits = i && *i >= std::numeric_limits<int32_t>::min() && *i <= std::numeric_limits<int32_t>::max();
    if (response.GetInt(key, 7) != (fits ? static_cast<int32_t>(*i) : 7)) return "the integer read of " + key;
    if (fits && response.GetInt(key, 8) != static_cast<int32_t>(*i)) return "the integer read of " + key;
    const bool* b = std::get_if<bool>(&value);
    if (response.GetBool(key, true) != (b ? *b : true) || response.GetBool(key, false) != (b ? *b : false))
      return "the boolean read of " + key;
    const std::string* s = std::get_if<std::string>(&value);
    if (response.GetString(key, "\x01") != (s ? *s : "\x01")) return "the string read of " + key;
    if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d)) return "a number that is not finite";
    std::visit(
        [&back, &key](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
            back[key] = nullptr;
          else
            back[key] = v;
        },
        value);
  }
  std::string againWhy;
  const auto again = RemoteConfigResponse::Parse(back.dump(), &againWhy);
  if (!again) return "what was kept does not read back: " + againWhy;
  if (*again != *values) return "what was kept reads back otherwise";
  return "";
}

}  // namespace remote_checks
