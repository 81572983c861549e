/*
 * Carries out device requests on a desktop with what the machine offers: DeviceOverlay for toasts,
 * cards and delayed actions, SDL for the clipboard, opening folders and controllers, and systemd's
 * user timers for reminders. Tools and controllers are looked up when a request comes, so a
 * missing one ends in a log line. Cards are filled here and handed to the overlay, which runs
 * their button callbacks later. Vibration patterns become steps of time and strength first, then
 * timed calls on the overlay's clock.
 */
#include "platform/device.h"

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/application.h"
#include "engine/file_in.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "platform/device_overlay.h"
#include "platform/percent_encoding.h"

// Handed to posix_spawn so the child gets our environment; the --user tools need the session's
// variables to find the user's service manager.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kStoragePermission = "android.permission.WRITE_EXTERNAL_STORAGE";
// ScheduleAlarm creates the timer under this name and CancelAlarm stops it by the same name, which
// is how a new reminder replaces the old one.
constexpr const char* kReminderUnit = "reefpop-reminder";
constexpr const char* kDefaultPromotionPicture = "Sprites/baby_crab";

// SDL's clipboard needs the video subsystem, so without it this answers false and the callers'
// toasts say so.
bool PutOnClipboard(const std::string& text) {
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0;
}

// The program's full path when it is on PATH.
std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string all = path;
  size_t start = 0;
  // With <= the piece after the last colon is tried too: for "/usr/bin:/bin" (13 characters) start
  // goes 0, 9, then 14, which ends the loop.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    fs::path candidate = fs::path(all.substr(start, end - start)) / program;
    // An empty PATH entry leaves the bare program name without a parent folder; it is skipped, so
    // the current folder is not searched through it.
    if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return "";
}

// Runs a program with these arguments, no shell in between, and waits for
// it; its exit code, or -1 when it did not start.
int RunProgram(const std::vector<std::string>& argv) {
  // The pointers borrow argv's strings and end with the null that posix_spawn requires. argv needs
  // at least one element, a path to the program, since posix_spawn does not search PATH.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A program ended by a signal has no exit code and gives -1 as well.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "$HOME/Pictures" from XDG's user-dirs.dirs.
std::string XdgPictures() {
  if (const char* direct = std::getenv("XDG_PICTURES_DIR"); direct && *direct) return direct;
  const char* home = std::getenv("HOME");
  if (!home) return "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME counts as unset, which leads to ~/.config.
  fs::path dirs = (config && *config ? fs::path(config) : fs::path(home) / ".config") / "user-dirs.dirs";
  // Without bytes the stream is empty, the loop finds nothing and the result is "".
  std::istringstream in(engine::ReadFileBounded(dirs.string()).bytes.value_or(std::string()));
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    // Matches only at the start of the line, so a commented-out entry is passed over.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (auto q = value.find('"'); q != std::string::npos) value.resize(q);
    // With HOME=/home/u, "$HOME/Pictures" becomes "/home/u/Pictures"; 5 is the length of "$HOME".
    if (value.rfind("$HOME", 0) == 0) value = std::string(home) + value.substr(5);
    return value;
  }
  return "";
}

// Keeps the first controller that opens and reuses it while it stays attached; after an unplug the
// next call searches again. Starts SDL's controller subsystem on first need and gives nullptr when
// no controller is found.
SDL_GameController* Controller() {
  static SDL_GameController* open = nullptr;
  if (open && SDL_GameControllerGetAttached(open)) return open;
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (!SDL_IsGameController(i)) continue;
    if ((open = SDL_GameControllerOpen(i))) return open;
  }
  return nullptr;
}

}  // namespace

// ---- headless -----------------------------------------------------------------

void HeadlessDevice::ShowToast(const std::string& text, bool) { engine::Debug::Log("Toast : " + text); }

void HeadlessDevice::ShareText(const std::string& subject, const std::string&) {
  engine::Debug::Log("ShareText : " + subject);
}

// ---- desktop ------------------------------------------------------------------

DesktopDevice::~DesktopDevice() = default;

void DesktopDevice::ShowToast(const std::string& text, bool onTop) {
  engine::Debug::Log("Toast : " + text);
  DeviceOverlay::Get().ShowToast(text, onTop);
}

void DesktopDevice::HideToasts() {
  // Asks Exists first, because Get would create an overlay just to hide nothing.
  if (DeviceOverlay::Exists()) DeviceOverlay::Get().HideToasts();
}

// The yes button is index 0, and an empty `no` adds no second one. The callbacks move into the
// card, so they outlive this call.
void DesktopDevice::ShowDialog(Dialog dialog) {
  DeviceOverlay::Card card;
  card.title = std::move(dialog.title);
  card.message = std::move(dialog.message);
  card.buttons.push_back({std::move(dialog.yes), std::move(dialog.onYes)});
  if (!dialog.no.empty()) card.buttons.push_back({std::move(dialog.no), std::move(dialog.onNo)});
  DeviceOverlay::Get().ShowCard(std::move(card));
}

void DesktopDevice::ShareText(const std::string& subject, const std::string& body) {
  engine::Debug::Log("ShareText : " + subject);
  if (PutOnClipboard(subject + "\n" + body))
    ShowToast("공유할 내용을 클립보드에 복사했습니다.");
  else
    ShowToast("클립보드를 쓸 수 없어 공유하지 못했습니다.");
}

// Copies only the path, not the picture, which the caller has already saved. When the clipboard
// fails the toast shows the path instead, so the player can still find the file.
void DesktopDevice::ShareImage(const std::string& path, const std::string& subject, const std::string&) {
  engine::Debug::Log("ShareImage : " + subject + " (" + path + ")");
  if (PutOnClipboard(path))
    ShowToast("스크린샷을 저장하고 그 경로를 클립보드에 복사했습니다.");
  else
    ShowToast("스크린샷을 저장했습니다: " + path);
}

std::string DesktopDevice::PicturesFolder() {
  std::error_code ec;
  std::string xdg = XdgPictures();
  // The error_code overload turns a missing or unreadable folder into false instead of an
  // exception.
  if (!xdg.empty() && fs::is_directory(xdg, ec)) return xdg;
  return engine::Application::persistentDataPath();
}

std::optional<std::vector<std::string>> DesktopDevice::RequestedPermissions() {
  return std::vector<std::string>{kStoragePermission};
}

// Grants exactly the permission that RequestedPermissions declares; the two must stay in step.
int DesktopDevice::CheckSelfPermission(const std::string& permission) {
  return permission == kStoragePermission ? 0 : -1;
}

void DesktopDevice::OpenAppSettings() {
  const std::string folder = engine::Application::persistentDataPath();
  engine::Debug::Log("AppSettings : " + folder);
  if (engine::Application::isHeadless()) return;
  // Our own folder, never a text from outside.
  if (SDL_OpenURL(("file://" + folder).c_str()) != 0)
    engine::Debug::LogWarning(std::string("AppSettings : the folder did not open (") + SDL_GetError() + ")");
}

bool DesktopDevice::IsInstalled(const std::string& packageId) {
  return std::find(options_.installedApps.begin(), options_.installedApps.end(), packageId) !=
         options_.installedApps.end();
}

void DesktopDevice::ShowPromotion(const std::string& packageId, const std::string& title, const std::string& image) {
  const auto app = std::find_if(options_.promotedApps.begin(), options_.promotedApps.end(),
                                [&packageId](const PromotedApp& a) { return a.id == packageId; });
  // An empty id, or one that is not ours, has nothing to show and no store
  // page to open.
  if (packageId.empty() || app == options_.promotedApps.end()) {
    engine::Debug::Log("Promotion : \"" + DeviceOverlay::Clipped(packageId, 80) + "\" is none of our games; no card");
    return;
  }
  const bool english = DeviceOverlay::InEnglish(options_.english);
  DeviceOverlay::Card card;
  card.title = title;
  card.message = app->name + "\n" + (english ? app->en : app->ko);
  const std::string picture = "Sprites/" + image;
  // An empty or unknown image falls back to the default, so the card gets the overlay's tall
  // picture layout either way.
  card.picture = !image.empty() && engine::Resources::Locate(picture) ? picture : kDefaultPromotionPicture;
  if (!options_.promotionStoreUrl.empty()) {
    // The id is encoded as it becomes part of an address, and the lambda holds its own copy
    // because the press comes after this method has returned.
    const std::string url = options_.promotionStoreUrl + PercentEncode(packageId);
    card.buttons.push_back({english ? "View in store" : "스토어에서 보기", [url] { engine::Application::OpenURL(url); }});
  }
  card.buttons.push_back({english ? "Close" : "닫기", {}});
  // Close is the last button, index 1 with a store link and 0 without, and the back key presses
  // it.
  card.backButton = static_cast<int>(card.buttons.size()) - 1;
  DeviceOverlay::Get().ShowCard(std::move(card));
}

// Hands the reminder to a systemd user timer, which runs notify-send without the game. For minutes
// 30 and intervalMs 86400000 the timer gets --on-active=30min and --on-unit-active=86400000ms;
// negative minutes count as 0 and intervals below 1000 ms as 1000.
void DesktopDevice::ScheduleAlarm(const std::string& title, const std::string& message, int32_t minutes,
                                  int64_t intervalMs) {
  const std::string runner = OnPath("systemd-run"), notify = OnPath("notify-send");
  if (engine::Application::isHeadless() || runner.empty() || notify.empty()) {
    engine::Debug::Log("Alarm : no user timers and notifications here; not scheduled (" + std::to_string(minutes) +
                       " min, every " + std::to_string(intervalMs) + " ms)");
    return;
  }
  // Must come first: systemd-run refuses a unit name that is still loaded.
  CancelAlarm();
  // Each piece is one argument of its own: nothing is read by a shell.
  const int code = RunProgram({runner, "--user", "--quiet", std::string("--unit=") + kReminderUnit,
                               "--on-active=" + std::to_string(std::max(minutes, 0)) + "min",
                               "--on-unit-active=" + std::to_string(std::max<int64_t>(intervalMs, 1000)) + "ms",
                               "--timer-property=AccuracySec=1s", notify, "--app-name=Reef Pop", title, message});
  if (code == 0)
    engine::Debug::Log("Alarm : scheduled in " + std::to_string(minutes) + " min, every " + std::to_string(intervalMs) +
                       " ms");
  else
    engine::Debug::LogWarning("Alarm : systemd-run failed (" + std::to_string(code) + ")");
}

void DesktopDevice::CancelAlarm() {
  const std::string systemctl = OnPath("systemctl");
  if (engine::Application::isHeadless() || systemctl.empty()) {
    engine::Debug::Log("Alarm : no user timers here; nothing to cancel");
    return;
  }
  // The exit code is ignored, since stopping fails when no reminder was set, as on the first
  // ScheduleAlarm.
  RunProgram({systemctl, "--user", "--quiet", "stop", std::string(kReminderUnit) + ".timer"});
}

std::vector<std::pair<int, float>> DesktopDevice::RumbleSteps(int32_t pattern) {
  switch (pattern) {
    case 0:
      return {{40, 0.5f}};
    case 1:
      return {{120, 0.8f}};
    case 2:
      // Two pulses with a pause; the strength 0 step only moves the start of the next one.
      return {{100, 1.f}, {100, 0.f}, {100, 1.f}};
    case 3:
      return {{400, 0.6f}};
    default:
      return {{80, 0.7f}};
  }
}

std::vector<std::pair<int, float>> DesktopDevice::RumbleSteps(const std::vector<int64_t>& onOff) {
  std::vector<std::pair<int, float>> steps;
  for (size_t i = 0; i < onOff.size(); ++i) {
    // Each time is held to 0 to 10000 ms. {0, 200, 100, 200} gives a 200 ms pulse, a 100 ms pause
    // and another 200 ms pulse.
    const int ms = static_cast<int>(std::clamp<int64_t>(onOff[i], 0, 10000));
    steps.emplace_back(ms, i % 2 == 1 ? 1.f : 0.f);  // wait, on, off, on, ...
  }
  return steps;
}

void DesktopDevice::Rumble(const std::vector<std::pair<int, float>>& steps) {
  SDL_GameController* pad = Controller();
  if (!pad) {
    engine::Debug::Log("StartVib : no game controller");
    return;
  }
  // Sums the steps so far, in seconds: pattern 2 queues its pulses at 0 and 0.2.
  float at = 0.f;
  for (const auto& [ms, strength] : steps) {
    if (strength > 0.f) {
      // Strength must not exceed 1, to fit SDL's 16-bit range; 0.5 gives 32767.
      const Uint16 level = static_cast<Uint16>(strength * 0xFFFF);
      const Uint32 length = static_cast<Uint32>(ms);
      DeviceOverlay::Get().RunAfter(at, [level, length] {
        // Looks the controller up again, since the one found above may be unplugged by the time
        // the step is due.
        if (SDL_GameController* p = Controller()) SDL_GameControllerRumble(p, level, level, length);
      });
    }
    at += static_cast<float>(ms) / 1000.f;
  }
}

void DesktopDevice::StartVib(int32_t pattern) { Rumble(RumbleSteps(pattern)); }

void DesktopDevice::StartVib(const std::vector<int64_t>& pattern) { Rumble(RumbleSteps(pattern)); }

float DesktopDevice::GetMediaVolume() {
  return options_.mediaVolume ? std::clamp(options_.mediaVolume(), 0.f, 1.f) : 0.f;
}
