/*
 * Builds the value arrays that RemoteInfo keeps, takes single settings out of a service answer and
 * lays the result out for the bus. Arrays are indexed by row of kSettings, which is also the key's
 * number, while the payload is indexed by slot. Read falls back setting by setting, so one
 * unusable value leaves the others intact.
 */
#include "base/remote_settings.h"

#include <any>

#include "engine/log.h"

namespace remote {
namespace {

Value Owned(const std::variant<int32_t, bool, std::string_view>& v) {
  if (const auto* s = std::get_if<std::string_view>(&v)) return std::string(*s);
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return std::get<int32_t>(v);
}

std::string Shown(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return "\"" + *s + "\"";
  if (const auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  return std::to_string(std::get<int32_t>(v));
}

const char* TypeName(Type type) {
  switch (type) {
    case Type::Int: return "an integer";
    case Type::Bool: return "a boolean";
    case Type::String: return "a string";
  }
  return "";
}

}  // namespace

Values Defaults() {
  Values out;
  for (size_t i = 0; i < kCount; ++i) out[i] = Owned(kSettings[i].fallback);
  return out;
}

// A default-constructed Value holds an int32_t, so bool and string rows need their own alternative
// here or As<T> would fail its check.
Values Zeros() {
  Values out;
  for (size_t i = 0; i < kCount; ++i) {
    switch (kSettings[i].type) {
      case Type::Int: out[i] = int32_t{0}; break;
      case Type::Bool: out[i] = false; break;
      case Type::String: out[i] = std::string(); break;
    }
  }
  return out;
}

Value Read(const RemoteConfigResponse& response, Key key) {
  const Setting& s = Row(key);
  const Value fallback = Owned(s.fallback);
  const RemoteConfigResponse::Value* got = response.Find(std::string(s.name));
  // An absent key is normal and gives the default without a warning.
  if (!got) return fallback;

  std::string why;
  switch (s.type) {
    case Type::Int:
      if (const int64_t* v = std::get_if<int64_t>(got)) {
        // Compared at 64 bits before narrowing: 3000000000 for VER warns and yields 100 instead of
        // wrapping.
        if (*v >= s.min && *v <= s.max) return static_cast<int32_t>(*v);
        why = std::to_string(*v) + " is outside " + std::to_string(s.min) + ".." + std::to_string(s.max);
      }
      break;
    case Type::Bool:
      if (const bool* v = std::get_if<bool>(got)) return *v;
      break;
    case Type::String:
      if (const std::string* v = std::get_if<std::string>(got)) return *v;
      break;
  }
  // Still empty here means the type was wrong; a range failure has set its own text.
  if (why.empty()) why = "is not " + std::string(TypeName(s.type));
  engine::Debug::LogWarning("RemoteInfo : " + std::string(s.name) + " " + why + "; using " + Shown(fallback));
  return fallback;
}

EventManager::Objects Payload(const Values& values) {
  EventManager::Objects out(kPayloadSize);
  for (size_t i = 0; i < kCount; ++i) {
    // AD_TITLE has slot -1, which would index far outside the payload.
    if (kSettings[i].slot < 0) continue;
    std::any& element = out[static_cast<size_t>(kSettings[i].slot)];
    // Unwraps the variant, so the std::any holds a plain int32_t, bool or std::string and must be
    // cast to exactly that.
    std::visit([&element](const auto& v) { element = v; }, values[i]);
  }
  return out;
}

}  // namespace remote
