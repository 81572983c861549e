// The device the game runs on, as its bridge (UAndroid) uses it: toasts,
// dialogs, sharing, the storage permission, the app's settings page, the
// installed-app test, promotions, reminders, vibration and the media volume.
// On a phone these are the framework's and the app's own plugin's; the
// desktop draws toasts, dialogs and promotions itself (DeviceOverlay), puts
// shared things on the clipboard, and has the rest as far as the machine
// does. A headless run has no device: the bridge takes its no-device paths.
//
// Threading: everything is called on the main thread, and dialog and card
// buttons call back on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client_slot.h"

class Device : public ClientSlot<Device, "Device"> {
 public:
  struct Dialog {
    std::string title, message;
    std::string yes, no;  // `no` empty: a notice with one button
    std::function<void()> onYes, onNo;
  };

  virtual ~Device() = default;

  // Whether there is a device at all (false in a headless run).
  virtual bool present() const { return true; }

  // A short toast, at the bottom or at the top.
  virtual void ShowToast(const std::string& text, bool onTop = false) = 0;
  // Takes the toast on screen and the queued ones away (the screen they spoke of has closed).
  virtual void HideToasts() {}
  // A dialog that only its buttons close.
  virtual void ShowDialog(Dialog dialog) { (void)dialog; }
  // Shares a text (the share sheet; the desktop's clipboard).
  virtual void ShareText(const std::string& subject, const std::string& body) = 0;
  // Shares a saved picture with its texts.
  virtual void ShareImage(const std::string& path, const std::string& subject, const std::string& body) {
    (void)path, (void)subject, (void)body;
  }
  // Where a shared screenshot is saved.
  virtual std::string PicturesFolder() { return ""; }

  // The permissions the app declares; nothing when the list cannot be read.
  virtual std::optional<std::vector<std::string>> RequestedPermissions() { return std::vector<std::string>{}; }
  // 0 granted, -1 denied.
  virtual int CheckSelfPermission(const std::string& permission) {
    (void)permission;
    return -1;
  }
  virtual void RequestPermissions(const std::string& permission, int requestCode) {
    (void)permission, (void)requestCode;
  }
  // The app's own settings page (the desktop: the folder of the player's data).
  virtual void OpenAppSettings() {}

  // Whether the app with this package id is installed.
  virtual bool IsInstalled(const std::string& packageId) {
    (void)packageId;
    return false;
  }
  // A promotion of the app `packageId` under `title` with the picture `image`.
  virtual void ShowPromotion(const std::string& packageId, const std::string& title, const std::string& image) {
    (void)packageId, (void)title, (void)image;
  }

  // A notification after `minutes`, then every `intervalMs`; one at a time.
  virtual void ScheduleAlarm(const std::string& title, const std::string& message, int32_t minutes,
                             int64_t intervalMs) {
    (void)title, (void)message, (void)minutes, (void)intervalMs;
  }
  virtual void CancelAlarm() {}
  // Vibrates by a numbered pattern, or by on/off times in milliseconds
  // (wait, on, off, on, ...).
  virtual void StartVib(int32_t pattern) { (void)pattern; }
  virtual void StartVib(const std::vector<int64_t>& pattern) { (void)pattern; }
  // The media volume, 0 to 1.
  virtual float GetMediaVolume() { return 0.f; }

  // The device in use (Current, Installed, SetCurrent) is the ClientSlot's,
  // installed once at start-up like the games-services client.
};

// A run without a device: toasts and shares are only logged ("Toast : <text>",
// "ShareText : <subject>").
class HeadlessDevice : public Device {
 public:
  bool present() const override { return false; }
  void ShowToast(const std::string& text, bool onTop = false) override;
  void ShareText(const std::string& subject, const std::string& body) override;
};

// The desktop. Toasts, dialogs and promotions are drawn over the game (a
// promotion in the game's language, closed by the back key as well);
// shares go to the clipboard with a toast that says so; screenshots go to
// the pictures folder (XDG's, else the profile folder); the app declares the
// storage permission and has it; reminders use the desktop's user timers
// and notifications when it has them; vibration rumbles a game controller.
class DesktopDevice : public Device {
 public:
  // One of our games a promotion may show: its name and a line in Korean
  // and in English.
  struct PromotedApp {
    std::string id, name, ko, en;
  };
  struct Options {
    std::vector<std::string> installedApps;  // what IsInstalled knows of
    std::string promotionStoreUrl;           // the store page prefix a promotion opens, "" for none
    std::function<float()> mediaVolume;      // the music's volume, 0 to 1
    // The games a promotion shows a card of; any other id, or none, shows
    // nothing.
    std::vector<PromotedApp> promotedApps;
    // Whether the game speaks English now; empty: as the system language says.
    std::function<bool()> english;
  };
  DesktopDevice() = default;
  explicit DesktopDevice(Options options) : options_(std::move(options)) {}
  ~DesktopDevice() override;

  void ShowToast(const std::string& text, bool onTop = false) override;
  void HideToasts() override;
  void ShowDialog(Dialog dialog) override;
  void ShareText(const std::string& subject, const std::string& body) override;
  void ShareImage(const std::string& path, const std::string& subject, const std::string& body) override;
  std::string PicturesFolder() override;
  std::optional<std::vector<std::string>> RequestedPermissions() override;
  int CheckSelfPermission(const std::string& permission) override;
  void OpenAppSettings() override;
  bool IsInstalled(const std::string& packageId) override;
  void ShowPromotion(const std::string& packageId, const std::string& title, const std::string& image) override;
  void ScheduleAlarm(const std::string& title, const std::string& message, int32_t minutes,
                     int64_t intervalMs) override;
  void CancelAlarm() override;
  void StartVib(int32_t pattern) override;
  void StartVib(const std::vector<int64_t>& pattern) override;
  float GetMediaVolume() override;

  // The rumble steps of a numbered pattern: (milliseconds, strength 0 to 1).
  static std::vector<std::pair<int, float>> RumbleSteps(int32_t pattern);
  static std::vector<std::pair<int, float>> RumbleSteps(const std::vector<int64_t>& onOff);

 private:
  void Rumble(const std::vector<std::pair<int, float>>& steps);
  Options options_;
};

// Scripted by tests; records what it was asked.
class FakeDevice : public Device {
 public:
  bool isPresent = true;
  std::optional<std::vector<std::string>> declared =
      std::vector<std::string>{"android.permission.WRITE_EXTERNAL_STORAGE"};
  bool granted = true;
  bool grantOnRequest = false;  // a request grants it (the player says yes)
  std::vector<std::string> installed;
  std::string pictures;  // PicturesFolder()
  float volume = 0.5f;

  bool present() const override { return isPresent; }
  void HideToasts() override { ++toastHides; }
  void ShowToast(const std::string& text, bool onTop = false) override {
    toasts.push_back(text);
    toastTops.push_back(onTop);
  }
  void ShowDialog(Dialog dialog) override { dialogs.push_back(std::move(dialog)); }
  void ShareText(const std::string& subject, const std::string& body) override {
    lastSubject = subject;
    lastBody = body;
    ++shares;
  }
  void ShareImage(const std::string& path, const std::string& subject, const std::string& body) override {
    sharedImages.push_back(path);
    lastSubject = subject;
    lastBody = body;
  }
  std::string PicturesFolder() override { return pictures; }
  std::optional<std::vector<std::string>> RequestedPermissions() override { return declared; }
  int CheckSelfPermission(const std::string&) override { return granted ? 0 : -1; }
  void RequestPermissions(const std::string& permission, int requestCode) override {
    requests.emplace_back(permission, requestCode);
    if (grantOnRequest) granted = true;
  }
  void OpenAppSettings() override { ++settingsOpened; }
  bool IsInstalled(const std::string& id) override {
    installedTests.push_back(id);
    for (const auto& i : installed)
      if (i == id) return true;
    return false;
  }
  struct Promotion {
    std::string id, title, image;
    bool operator==(const Promotion&) const = default;
  };
  void ShowPromotion(const std::string& id, const std::string& title, const std::string& image) override {
    promotions.push_back({id, title, image});
  }
  struct Alarm {
    std::string title, message;
    int32_t minutes;
    int64_t intervalMs;
    bool operator==(const Alarm&) const = default;
  };
  void ScheduleAlarm(const std::string& title, const std::string& message, int32_t minutes,
                     int64_t intervalMs) override {
    alarms.push_back({title, message, minutes, intervalMs});
  }
  void CancelAlarm() override { ++alarmCancels; }
  void StartVib(int32_t pattern) override { vibrationPatterns.push_back(pattern); }
  void StartVib(const std::vector<int64_t>& pattern) override { vibrationArrays.push_back(pattern); }
  float GetMediaVolume() override { return volume; }

  // Presses a button of the last dialog, as the player would.
  void AnswerLast(bool yes) {
    if (dialogs.empty()) return;
    auto& d = dialogs.back();
    if (yes && d.onYes) d.onYes();
    if (!yes && d.onNo) d.onNo();
  }

  std::string lastSubject, lastBody;
  int shares = 0;
  std::vector<std::string> toasts;
  std::vector<bool> toastTops;
  int toastHides = 0;
  std::vector<Dialog> dialogs;
  std::vector<std::string> sharedImages;
  std::vector<std::pair<std::string, int>> requests;
  int settingsOpened = 0;
  std::vector<std::string> installedTests;
  std::vector<Promotion> promotions;
  std::vector<Alarm> alarms;
  int alarmCancels = 0;
  std::vector<int32_t> vibrationPatterns;
  std::vector<std::vector<int64_t>> vibrationArrays;
};
