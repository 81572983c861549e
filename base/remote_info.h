// The remote configuration: how often interstitials show, whether a new
// version is announced and with which texts, and which of the maker's other
// games are promoted. Fetched once, when the object starts (a run without an
// address fetches nothing and says nothing); a fresh answer
// from the service is published on the bus as RemoteConfig with the seven
// values in the order the listeners read them:
//   Notice, Version, InHouse, Title, Yes, No, Frequency
// (the slots of remote::kSettings). A cached answer is only logged: the
// values stay as they are and nothing is published. A defaults answer sets
// the defaults, and publishes nothing either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/mono_singleton.h"
#include "base/remote_settings.h"
#include "engine/routine.h"
#include "platform/remote_config_client.h"

class RemoteInfo : public MonoSingleton<RemoteInfo> {
 public:
  static RemoteInfo& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  using Key = remote::Key;

  // The service's keys (rows of remote::kSettings).
  static constexpr std::string_view KEY_FREQUENCY = remote::NameOf(Key::Frequency);
  static constexpr std::string_view KEY_NOTICE = remote::NameOf(Key::Notice);
  static constexpr std::string_view KEY_VERSION = remote::NameOf(Key::Version);
  static constexpr std::string_view KEY_TITLE = remote::NameOf(Key::Title);
  static constexpr std::string_view KEY_BTN_YES = remote::NameOf(Key::Yes);
  static constexpr std::string_view KEY_BTN_NO = remote::NameOf(Key::No);
  static constexpr std::string_view KEY_INHOUSE = remote::NameOf(Key::InHouse);
  static constexpr std::string_view KEY_AD_TITLE = remote::NameOf(Key::AdTitle);  // declared; never read

  // The current value of a setting, as T (its row's type: int32_t, bool or
  // std::string): zero or empty until an answer sets it.
  template <class T>
  const T& Get(Key key) const {
    return remote::As<T>(current_, key);
  }

  // The records the service may take with a fetch; sent with every field at zero.
  struct userAttributes {
    int32_t FREQ = 0;
    bool NOTICE = false;
    int32_t VER = 0;
    std::string TITLE, BTN_YES, BTN_NO, INHOUSE;
  };
  struct appAttributes {};

  // The fetch-completed event's handler, by the response's origin.
  void ApplyRemoteConfig(const RemoteConfigResponse& response);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Routine StartRemote();
  void SetDefault();

  remote::Values current_ = remote::Zeros();
};
