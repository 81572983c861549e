// The settings of the remote configuration, one row each: the key the
// service answers by, its type, its default, the range an integer must lie
// in, its element of the RemoteConfig payload and what acts on it. RemoteInfo
// reads, keeps and publishes the values through these rows; no other code
// spells a key or lays out the payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "base/event_manager.h"
#include "base/usettings.h"
#include "engine/check.h"
#include "platform/remote_config_client.h"

namespace remote {

enum class Key { Frequency, Notice, Version, Title, Yes, No, InHouse, AdTitle };
enum class Type { Int, Bool, String };
// Who acts on a published value.
enum class Use {
  AdFrequency,   // ADManager: every n-th ready request shows an interstitial
  UpdateNotice,  // UAndroid: the update dialog and its texts
  Promotion,     // UAndroid: the promoted games when no update is offered
  Nothing,
};

using Value = std::variant<int32_t, bool, std::string>;

struct Setting {
  Key key;
  std::string_view name;
  Type type;
  std::variant<int32_t, bool, std::string_view> fallback;  // the default, of `type`
  int slot;  // its element of the payload; -1: declared only, never read
  Use use;
  int32_t min = 0, max = 0;  // an integer outside is unusable and reads as the default
};

inline constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// In the order the service's values are read. Any 32-bit frequency is taken
// as it comes: 0 and the negative ones have their own meaning to ADManager.
inline constexpr std::array<Setting, 8> kSettings{{
    {Key::Frequency, "FREQ", Type::Int, int32_t{2}, 6, Use::AdFrequency, kIntMin, kIntMax},
    {Key::Notice, "NOTICE", Type::Bool, false, 0, Use::UpdateNotice},
    {Key::Version, "VER", Type::Int, int32_t{100}, 1, Use::UpdateNotice, kIntMin, kIntMax},
    {Key::Title, "TITLE", Type::String, "새로운 버전이 출시되었습니다.\n지금 업데이트 하시겠습니까?", 3, Use::UpdateNotice},
    {Key::Yes, "BTN_YES", Type::String, "예", 4, Use::UpdateNotice},
    {Key::No, "BTN_NO", Type::String, "나중에", 5, Use::UpdateNotice},
    {Key::InHouse, "INHOUSE", Type::String, USettings::DEFAULT_INHOUSE, 2, Use::Promotion},
    {Key::AdTitle, "AD_TITLE", Type::String, "", -1, Use::Nothing},
}};

inline constexpr size_t kCount = kSettings.size();
// The elements of the payload: every row with a slot.
inline constexpr size_t kPayloadSize = 7;

constexpr const Setting& Row(Key key) { return kSettings[static_cast<size_t>(key)]; }
constexpr std::string_view NameOf(Key key) { return Row(key).name; }

// Each row sits at its key, with a default of its type, and the slots are
// the payload's elements, each taken once.
constexpr bool WellFormed() {
  std::array<int, kPayloadSize> taken{};
  for (size_t i = 0; i < kCount; ++i) {
    const Setting& s = kSettings[i];
    if (static_cast<size_t>(s.key) != i || s.fallback.index() != static_cast<size_t>(s.type)) return false;
    if (s.type == Type::Int && (s.min > s.max || std::get<int32_t>(s.fallback) < s.min ||
                                std::get<int32_t>(s.fallback) > s.max))
      return false;
    if (s.slot < -1 || s.slot >= static_cast<int>(kPayloadSize)) return false;
    if (s.slot >= 0 && taken[static_cast<size_t>(s.slot)]++) return false;
  }
  for (int t : taken)
    if (t != 1) return false;
  return true;
}
static_assert(WellFormed(), "remote::kSettings: a row out of place, a default of another type or a payload slot "
                            "missing or taken twice");

using Values = std::array<Value, kCount>;

// Every setting at its default.
Values Defaults();
// Every setting at the zero of its type (false, 0, empty).
Values Zeros();
// The service's value of `key` when it is there, of its type and in range;
// otherwise the default. A value that is there but unusable is logged.
Value Read(const RemoteConfigResponse& response, Key key);

// The RemoteConfig payload: each read value at its row's slot.
EventManager::Objects Payload(const Values& values);

// The value of `key` as T, which must be the row's type.
template <class T>
const T& As(const Values& values, Key key) {
  const T* v = std::get_if<T>(&values[static_cast<size_t>(key)]);
  REEFPOP_CHECK(v, "the remote setting " + std::string(NameOf(key)) + " is read as another type than its own");
  return *v;
}

}  // namespace remote
