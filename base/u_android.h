// The bridge between the game and the device: toasts, dialogs, sharing a
// text or a screenshot (with the storage permission), the app's settings
// page, the update notice or a promotion on the remote configuration, and
// the app's own device services (reminders, vibration, the media volume).
//
// Every operation does its device work only where there is a device
// (Device::present(): the desktop has one, a headless run none); elsewhere
// it does nothing or writes its one log line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/event_manager.h"
#include "base/mono_singleton.h"
#include "engine/process_state.h"
#include "engine/routine.h"

class UAndroid : public MonoSingleton<UAndroid> {
 public:
  static UAndroid& Create(engine::Scene& scene) { return CreateOnNewObject(scene); }

  static constexpr int PERMISSION_REQUEST_CODE = 100;
  static constexpr int PERMISSION_DENIED = -1;
  static constexpr int PERMISSION_GRANTED = 0;
  static constexpr const char* WRITE_EXTERNAL_STORAGE = "android.permission.WRITE_EXTERNAL_STORAGE";
  static constexpr int FLAG_ACTIVITY_NEW_TASK = 268435456;
  static constexpr int DURATION_SHORT = 0;
  static constexpr int DURATION_LONG = 1;
  static constexpr int GRAVITY_CENTER = 1;
  static constexpr int GRAVITY_TOP = 48;

  static constexpr int64_t FIFTEEN_MINUTES = 900000;
  static constexpr int64_t HALF_HOUR = 1800000;
  static constexpr int64_t HOUR = 3600000;
  static constexpr int64_t HALF_DAY = 43200000;
  static constexpr int64_t DAY = 86400000;

  // The actions of the dialog shown last, one pair for the process: a new
  // dialog replaces the pair of the one before.
  static inline std::function<void()> callbackPositive;
  static inline std::function<void()> callbackNegative;
  // What the dialog's buttons call.
  static void PositiveButtonAction();
  static void NegativeButtonAction();

  std::string shareSubject, shareMessage;
  bool isProcessing = false;
  std::string screenshotName = "screenShot.png";
  // The promotion list, in order of preference; none until a configuration brings one.
  std::optional<std::vector<std::string>> packages;

  // All four last the device's short time; the Top ones show at the top.
  void ShowToastShort(const std::string& message);
  void ShowToastLong(const std::string& message);
  void ShowToastShortTop(const std::string& message);
  void ShowToastLongTop(const std::string& message);

  void ShowDialog(const std::string& title, const std::string& message, const std::string& btnYes,
                  const std::string& btnNo, std::function<void()> positive, std::function<void()> negative);
  void ShowNotice(const std::string& title, const std::string& message, const std::string& yes,
                  std::function<void()> positive);

  void ShareText(const std::string& subject, const std::string& message);
  void ShareScreenShotWithPermission(const std::string& subject, const std::string& message);

  // Bus listener of RemoteConfig: the update dialog when a newer version is
  // announced, else a promotion from the configuration's list.
  void SetRemoteInfo(const EventManager::Objects& objs);
  void ShowPromotion();

  void SetAlarmRepeat(const std::string& title, const std::string& message);
  void SetAlarmRepeatTest(const std::string& title, const std::string& message);
  void CancelAlarm();
  void StartVib(int32_t pattern);
  void StartVib(const std::vector<int64_t>& pattern);
  float GetMediaVolume();

  // A version name as a number, its dots removed ("1.0.5" -> 105); nothing
  // when the rest is not a 32-bit integer.
  static std::optional<int32_t> VersionNumber(const std::string& versionName);
  // The app's version name (the build's own; tests pretend another).
  static inline std::string versionNameOverride;
  // The image name of a promoted id: the build's own for its one particular
  // id, else the id's third dot-separated piece (the last one when it has
  // fewer).
  static std::string PromotionImage(const std::string& id);

  // The dialog actions back to none (tests).
  static void ResetToStart();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool OnDevice() const;
  void ShowToast(const std::string& message, int duration, bool onTop);
  bool HasUserPermission();
  bool CheckPermission();
  void RequestPermission(const std::string& permission);
  void ShowAppSetting();
  engine::Routine IEScreenShot();
  engine::Routine ShareScreenshotInAnroid();
  bool IsInstalledPackage(const std::string& id);
  void OpenPromotion(const std::string& id, const std::string& title);
  void ShowPromotionAndroid(const std::string& id, const std::string& title, const std::string& image);
  void SetAlarmRepeat(const std::string& title, const std::string& message, int hoursFromNow, int64_t interval);
};
REEFPOP_PROCESS_STATE(UAndroid, Service, &UAndroid::ResetToStart);
