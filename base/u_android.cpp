/*
 * Passes the game's requests on to Device::Current() behind an OnDevice() check, which private
 * helpers such as OpenPromotion rely on and do not repeat. Between OnEnable and OnDisable the
 * object listens on the bus: a remote configuration reaches SetRemoteInfo, which opens the update
 * dialog or goes on to ShowPromotion. Dialog answers come back through two static actions to the
 * callbacks stored last. A screenshot share runs through two coroutines in turn, with isProcessing
 * held from the first to the end of the second so that only one share runs at a time.
 */
#include "base/u_android.h"

#include <charconv>
#include <ctime>
#include <filesystem>

#include "base/usettings.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/window.h"
#include "platform/device.h"

using engine::Debug;

namespace {

// Cuts at each separator and keeps empty pieces: "a:b" gives {a, b}, "a:" gives a and an empty
// piece, and an empty text gives one empty piece. The result therefore has at least one element,
// which PromotionImage needs for its parts.back().
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = text.find(by, start);
    out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// A file name in `folder` that is not taken yet: reefpop-<date>-<time>[-n].png.
std::string FreshScreenshotPath(const std::string& folder) {
  namespace fs = std::filesystem;
  // The stamp stops at whole seconds, so another shot within the same second finds the name taken
  // and gets "-2", the next one "-3".
  const std::string stem = engine::LocalTimeText(std::time(nullptr), "reefpop-%Y%m%d-%H%M%S");
  std::error_code ec;
  fs::path path = fs::path(folder) / (stem + ".png");
  for (int n = 2; fs::exists(path, ec); ++n)
    path = fs::path(folder) / (stem + "-" + std::to_string(n) + ".png");
  return path.string();
}

}  // namespace

// Clears the static members, which outlive the object; packages and isProcessing belong to the
// instance and stay.
void UAndroid::ResetToStart() {
  callbackPositive = nullptr;
  callbackNegative = nullptr;
  versionNameOverride.clear();
}

bool UAndroid::OnDevice() const { return Device::Current().present(); }

void UAndroid::OnEnable() {
  EventManager::SubscribeFunc(EventType::RemoteConfig, EventManager::FuncListener::Of(this, &UAndroid::SetRemoteInfo));
  EventManager::Subscribe(EventType::Promotion, EventManager::Listener::Of(this, &UAndroid::ShowPromotion));
}

// Must mirror OnEnable with the same event, object and method, or the bus would keep a listener
// for a disabled object.
void UAndroid::OnDisable() {
  EventManager::UnsubscribeFunc(EventType::RemoteConfig,
                                EventManager::FuncListener::Of(this, &UAndroid::SetRemoteInfo));
  EventManager::Unsubscribe(EventType::Promotion, EventManager::Listener::Of(this, &UAndroid::ShowPromotion));
}

// ---- toasts -----------------------------------------------------------------

void UAndroid::ShowToastShort(const std::string& message) { ShowToast(message, DURATION_SHORT, false); }
void UAndroid::ShowToastLong(const std::string& message) { ShowToast(message, DURATION_LONG, false); }
void UAndroid::ShowToastShortTop(const std::string& message) { ShowToast(message, DURATION_SHORT, true); }
void UAndroid::ShowToastLongTop(const std::string& message) { ShowToast(message, DURATION_LONG, true); }

// The duration is not passed on: every toast is a short one.
void UAndroid::ShowToast(const std::string& message, int /*duration*/, bool onTop) {
  if (!OnDevice()) return;
  Device::Current().ShowToast(message, onTop);
}

// ---- dialogs ----------------------------------------------------------------

void UAndroid::PositiveButtonAction() {
  if (callbackPositive) callbackPositive();
}

void UAndroid::NegativeButtonAction() {
  if (callbackNegative) callbackNegative();
}

void UAndroid::ShowDialog(const std::string& title, const std::string& message, const std::string& btnYes,
                          const std::string& btnNo, std::function<void()> positive, std::function<void()> negative) {
  // Without a device neither callback is stored or run, so a caller must not wait for an answer.
  if (!OnDevice()) {
    Debug::Log("Dialog : " + title + " / " + message);
    return;
  }
  // Stored before the dialog is shown, because its buttons reach them only through the two static
  // actions. Either may be empty; its button then runs nothing.
  callbackPositive = std::move(positive);
  callbackNegative = std::move(negative);
  Device::Current().ShowDialog(
      {title, message, btnYes, btnNo, &UAndroid::PositiveButtonAction, &UAndroid::NegativeButtonAction});
}

void UAndroid::ShowNotice(const std::string& title, const std::string& message, const std::string& yes,
                          std::function<void()> positive) {
  if (!OnDevice()) return;
  callbackPositive = std::move(positive);
  // The second label and action are passed empty, so a negative callback left by an earlier dialog
  // is not reached from here.
  Device::Current().ShowDialog({title, message, yes, "", &UAndroid::PositiveButtonAction, {}});
}

// ---- sharing ----------------------------------------------------------------

void UAndroid::ShareText(const std::string& subject, const std::string& message) {
  if (!OnDevice()) {
    Debug::Log("ShareText Called not in android");
    return;
  }
  Device::Current().ShareText(subject, message);
}

void UAndroid::ShareScreenShotWithPermission(const std::string& subject, const std::string& message) {
  // Kept in members because the image is shared several waits later, in ShareScreenshotInAnroid.
  shareSubject = subject;
  shareMessage = message;
  if (!OnDevice()) {
    Debug::Log("ShareScreenshot called not in android");
    return;
  }
  if (!HasUserPermission()) {
    ShowToastShort("해당 기능을 이용할 수 없습니다.");
    return;
  }
  if (isProcessing) return;
  StartCoroutine(IEScreenShot());
}

// Tells whether the app lists the storage permission among those it requests, not whether the user
// granted it; CheckPermission asks for the grant. An answer without a list counts as no.
bool UAndroid::HasUserPermission() {
  auto permissions = Device::Current().RequestedPermissions();
  if (!permissions) {
    Debug::Log("Exception Occurred > HasUserPermission");
    return false;
  }
  for (const auto& p : *permissions) {
    Debug::Log("HasUserPermission: " + p);
    if (p == WRITE_EXTERNAL_STORAGE) return true;
  }
  return false;
}

bool UAndroid::CheckPermission() {
  return Device::Current().CheckSelfPermission(WRITE_EXTERNAL_STORAGE) != PERMISSION_DENIED;
}

void UAndroid::RequestPermission(const std::string& permission) {
  Device::Current().RequestPermissions(permission, PERMISSION_REQUEST_CODE);
}

void UAndroid::ShowAppSetting() { Device::Current().OpenAppSettings(); }

// The waits are on the real clock: a share asked for from a paused game
// (time scale 0) must still finish.
engine::Routine UAndroid::IEScreenShot() {
  isProcessing = true;
  co_await engine::WaitForEndOfFrame{};
  if (!CheckPermission()) {
    RequestPermission(WRITE_EXTERNAL_STORAGE);
    // The 0.2 s give a permission prompt time to take the focus; without them the focus test could
    // pass at once and the permission be read before the user has answered.
    co_await engine::WaitForSecondsRealtime{0.2f};
    co_await engine::WaitUntil{[] { return engine::Application::isFocused(); }};
    if (!CheckPermission()) {
      ShowDialog(
          "권한 필요", "스크린 샷을 저장하기 위해 저장소 권한이 필요합니다.", "설정", "닫기",
          [] { UAndroid::Instance().ShowAppSetting(); },
          [] { UAndroid::Instance().ShowToastShort("권한이 거절되어 해당기능을 수행할 수 없습니다."); });
      // The routine ends here without a handover, so it must release the flag itself; otherwise
      // later shares would be turned away.
      isProcessing = false;
      co_return;
    }
  }
  // The flag stays set across the handover; ShareScreenshotInAnroid clears it.
  StartCoroutine(ShareScreenshotInAnroid());
}

engine::Routine UAndroid::ShareScreenshotInAnroid() {
  isProcessing = true;
  co_await engine::WaitForEndOfFrame{};
  std::string folder = Device::Current().PicturesFolder();
  if (folder.empty()) folder = engine::Application::persistentDataPath();
  const std::string path = FreshScreenshotPath(folder);
  const bool saved = engine::Renderer::SaveScreenshot(path);
  co_await engine::WaitForSecondsRealtime{0.5f};
  if (saved) {
    Device::Current().ShareImage(path, shareSubject, shareMessage);
  } else {
    Debug::LogWarning("ShareScreenshot : the screenshot " + path + " was not saved");
  }
  // A failed save comes through here too and so releases the flag as well. After a share, the flag
  // holds until the app has the focus again.
  co_await engine::NextFrame{};
  co_await engine::WaitUntil{[] { return engine::Application::isFocused(); }};
  isProcessing = false;
}

// ---- update notice and promotions ---------------------------------------------

std::optional<int32_t> UAndroid::VersionNumber(const std::string& versionName) {
  std::string digits;
  for (char c : versionName)
    if (c != '.') digits += c;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be used up: "1.0b" leaves the b unread and gives nothing, as do a name of
  // dots alone and a number beyond 32 bits.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

void UAndroid::SetRemoteInfo(const EventManager::Objects& objs) {
  // A missing value and one of another type both come out as null, since any_cast on a pointer
  // does not throw. The type must match exactly: a version sent as int64_t would count as absent.
  auto get = [&objs]<class T>(size_t i) -> const T* { return i < objs.size() ? std::any_cast<T>(&objs[i]) : nullptr; };
  const bool* notice = get.template operator()<bool>(0);
  const int32_t* version = get.template operator()<int32_t>(1);
  auto text = [&](size_t i) {
    const std::string* s = get.template operator()<std::string>(i);
    return s ? *s : std::string();
  };
  const std::string inHouse = text(2), title = text(3), yes = text(4), no = text(5);

  const std::string versionName = versionNameOverride.empty() ? engine::Application::version() : versionNameOverride;
  const std::optional<int32_t> appVersion = VersionNumber(versionName);
  // An unreadable app version or an absent value means no dialog. For an app at "1.0.5", which
  // reads as 105, an announced 106 opens it and 105 does not.
  if (notice && *notice && appVersion && version && *appVersion < *version) {
    ShowDialog(
        "알림", title, yes, no, [] { engine::Application::OpenURL(std::string(USettings::URL_MARKET_WEB)); },
        [] { UAndroid::Instance().ShowPromotion(); });
    return;
  }
  // Splitting an empty text would store one empty id, so packages is left as it was.
  if (!inHouse.empty()) packages = Split(inHouse, ':');
  ShowPromotion();
}

void UAndroid::ShowPromotion() {
  if (!OnDevice()) {
    Debug::Log("추천게임");
    return;
  }
  if (!packages || packages->empty()) return;
  for (const auto& id : *packages) {
    // The first id not installed is offered and the loop ends: with tidetiles installed and
    // shellmatch not, a list of those two offers shellmatch. When all are installed, nothing is
    // shown.
    if (IsInstalledPackage(id)) continue;
    const bool korean = engine::Application::systemLanguage() == engine::SystemLanguage::Korean;
    OpenPromotion(id, korean ? "추천 게임" : "Featured Games");
    return;
  }
}

std::string UAndroid::PromotionImage(const std::string& id) {
  if (id == USettings::PROMOTION_PACKAGE) return std::string(USettings::PROMOTION_IMAGE);
  std::vector<std::string> parts = Split(id, '.');
  // "com.reefpop.kelpjump" gives "kelpjump"; an id of two pieces, "game.demo", gives "demo".
  return parts.size() >= 3 ? parts[2] : parts.back();
}

void UAndroid::OpenPromotion(const std::string& id, const std::string& title) {
  ShowPromotionAndroid(id, title, PromotionImage(id));
}

void UAndroid::ShowPromotionAndroid(const std::string& id, const std::string& title, const std::string& image) {
  Device::Current().ShowPromotion(id, title, image);
}

bool UAndroid::IsInstalledPackage(const std::string& id) { return Device::Current().IsInstalled(id); }

// ---- reminders, vibration, volume ---------------------------------------------

void UAndroid::SetAlarmRepeat(const std::string& title, const std::string& message) {
  SetAlarmRepeat(title, message, 24, DAY);
}

void UAndroid::SetAlarmRepeat(const std::string& title, const std::string& message, int hoursFromNow,
                              int64_t interval) {
  if (!OnDevice()) return;
  // The first delay goes out in minutes, the interval in milliseconds: the daily reminder passes
  // 1440 and 86400000.
  const int32_t minutes = hoursFromNow * 60;
  Device::Current().ScheduleAlarm(title, message, minutes, interval);
}

void UAndroid::SetAlarmRepeatTest(const std::string& title, const std::string& message) {
  if (!OnDevice()) return;
  // First after one minute, then every 120000 ms, which is two minutes.
  Device::Current().ScheduleAlarm(title, message, 1, 120000);
}

void UAndroid::CancelAlarm() {
  if (!OnDevice()) return;
  Device::Current().CancelAlarm();
}

void UAndroid::StartVib(int32_t pattern) {
  if (!OnDevice()) return;
  Device::Current().StartVib(pattern);
}

void UAndroid::StartVib(const std::vector<int64_t>& pattern) {
  if (!OnDevice()) return;
  Device::Current().StartVib(pattern);
}

float UAndroid::GetMediaVolume() { return OnDevice() ? Device::Current().GetMediaVolume() : 0.f; }
