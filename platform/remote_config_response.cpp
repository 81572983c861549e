#include "platform/remote_config_response.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>
#include <nlohmann/json.hpp>

#include "engine/decimal_text.h"

namespace {

// The end of the JSON number at `at` (RFC 8259's grammar), or `at` when
// none starts there.
size_t NumberEnd(const std::string& s, size_t at) {
  auto digit = [&s](size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); };
  size_t i = at;
  if (i < s.size() && s[i] == '-') ++i;
  if (!digit(i)) return at;
  if (s[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    if (!digit(i + 1)) return at;
    ++i;
    while (digit(i)) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (!digit(j)) return at;
    while (digit(j)) ++j;
    i = j;
  }
  return i;
}

// Whether the number's magnitude is beyond a double (1e400), as opposed to
// below its smallest (1e-400, which reads as 0).
bool Overflows(std::string_view number) {
  double value = 0;
  auto [end, ec] = engine::ReadDecimal(number.data(), number.data() + number.size(), value);
  if (ec != std::errc::result_out_of_range) return false;
  long long exponent = 0;
  if (size_t e = number.find_first_of("eE"); e != std::string_view::npos) {
    std::string_view digits = number.substr(e + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    for (char c : digits) exponent = std::min<long long>(exponent * 10 + (c - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
    number = number.substr(0, e);
  }
  // The decimal exponent of the first digit that is not 0.
  const size_t first = number.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const size_t dot = number.find('.');
  const size_t integerEnd = dot == std::string_view::npos ? number.size() : dot;
  const long long magnitude = first < integerEnd ? static_cast<long long>(integerEnd - first) - 1
                                                 : -static_cast<long long>(first - dot);
  return magnitude + exponent > 0;
}

// The body with every number beyond a double written as the largest double
// of its sign. Strings are passed over whole, so a number inside one stays.
// Only a whole number is rewritten, as another whole number: what is JSON
// stays JSON and what is not stays not.
std::string SaturateHugeNumbers(const std::string& body) {
  std::string out;
  size_t copied = 0;
  for (size_t i = 0; i < body.size();) {
    const char c = body[i];
    if (c == '"') {
      for (++i; i < body.size() && body[i] != '"'; ++i)
        if (body[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    const size_t end = NumberEnd(body, i);
    if (end == i) {
      ++i;
      continue;
    }
    if (Overflows(std::string_view(body).substr(i, end - i))) {
      out.append(body, copied, i - copied);
      out += c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
      copied = end;
    }
    i = end;
  }
  if (copied == 0) return body;
  out.append(body, copied, std::string::npos);
  return out;
}

}  // namespace

int32_t RemoteConfigResponse::GetInt(const std::string& key, int32_t fallback) const {
  const Value* found = Find(key);
  const int64_t* v = found ? std::get_if<int64_t>(found) : nullptr;
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return fallback;
  return static_cast<int32_t>(*v);
}

bool RemoteConfigResponse::GetBool(const std::string& key, bool fallback) const {
  const Value* found = Find(key);
  const bool* v = found ? std::get_if<bool>(found) : nullptr;
  return v ? *v : fallback;
}

std::string RemoteConfigResponse::GetString(const std::string& key, const std::string& fallback) const {
  const Value* found = Find(key);
  const std::string* v = found ? std::get_if<std::string>(found) : nullptr;
  return v ? *v : fallback;
}

const RemoteConfigResponse::Value* RemoteConfigResponse::Find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::map<std::string, RemoteConfigResponse::Value>> RemoteConfigResponse::Parse(const std::string& body,
                                                                                              std::string* why) {
  nlohmann::json doc = nlohmann::json::parse(SaturateHugeNumbers(body), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    if (why) *why = "the body is not JSON";
    return std::nullopt;
  }
  if (!doc.is_object()) {
    if (why) *why = std::string("the document is a JSON ") + doc.type_name() + ", not an object";
    return std::nullopt;
  }
  std::map<std::string, Value> values;
  for (const auto& [key, value] : doc.items()) {
    if (value.is_boolean()) {
      values[key] = value.get<bool>();
    } else if (value.is_number_unsigned()) {
      uint64_t u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        values[key] = static_cast<int64_t>(u);
      else
        values[key] = static_cast<double>(u);
    } else if (value.is_number_integer()) {
      values[key] = value.get<int64_t>();
    } else if (value.is_number_float()) {
      values[key] = value.get<double>();
    } else if (value.is_string()) {
      values[key] = value.get<std::string>();
    } else {
      values[key] = std::monostate{};  // null, arrays, objects: no typed read takes them
    }
  }
  return values;
}
