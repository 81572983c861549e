// The remote configuration: how often interstitials show, whether a new
// version is announced and with which texts, and which of the maker's other
// games are promoted. Fetched once, when the object starts; a fresh answer
// from the service is published on the bus as RemoteConfig with the seven
// values in the order the listeners read them:
//   Notice, Version, InHouse, Title, Yes, No, Frequency.
// A cached or a defaults answer is only logged.
#pragma once

#include <cstdint>
#include <string>

#include "base/mono_singleton.h"
#include "engine/routine.h"
#include "platform/remote_config_client.h"

class RemoteInfo : public MonoSingleton<RemoteInfo> {
 public:
  static RemoteInfo& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  static constexpr const char* KEY_FREQUENCY = "FREQ";
  static constexpr const char* KEY_NOTICE = "NOTICE";
  static constexpr const char* KEY_VERSION = "VER";
  static constexpr const char* KEY_TITLE = "TITLE";
  static constexpr const char* KEY_BTN_YES = "BTN_YES";
  static constexpr const char* KEY_BTN_NO = "BTN_NO";
  static constexpr const char* KEY_INHOUSE = "INHOUSE";
  static constexpr const char* KEY_AD_TITLE = "AD_TITLE";  // declared; no value is read for it

  const int32_t DefaultFrequency = 2;
  const bool DefaultNotice = false;
  const int32_t DefaultVersion = 100;
  const std::string DefaultTitle = "새로운 버전이 출시되었습니다.\n지금 업데이트 하시겠습니까?";
  const std::string DefaultBtnYes = "예";
  const std::string DefaultBtnNo = "나중에";
  const std::string DefaultInHouse;  // USettings::DEFAULT_INHOUSE

  RemoteInfo();

  // The current values: zero and empty until an answer sets them.
  int32_t Frequency = 0;
  bool Notice = false;
  int32_t Version = 0;
  std::string Title, Yes, No, InHouse;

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
};
