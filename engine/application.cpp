/*
 * Keeps the process-wide facts about the running application in one AppState, which the static
 * getters and setters read and write without locking. The language and the data folder come from
 * SDL unless an override is stored. Quitting is cooperative: RequestClose consults the close
 * handler, Quit raises a flag, and quitRequested hands that flag to whoever polls it.
 */
#include "engine/application.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "engine/log.h"

#ifndef REEFPOP_VERSION
#error "REEFPOP_VERSION is set by engine/CMakeLists.txt"
#endif

namespace engine {
namespace {

struct AppState {
  std::string identifier = "com.reefpop.game";
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  // Empty means the system is asked; a stored value wins, even Unknown.
  std::optional<SystemLanguage> language;
  // Empty until a path is set or first asked for, then kept.
  std::optional<std::string> dataPath;
  bool focused = true;
  bool headless = false;
  bool quit = false;
};

// A function-local static is built on first use, so it is ready even for callers that run during
// static initialisation.
AppState& State() {
  static AppState state;
  return state;
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which bytes above 127 become where char is
  // signed; hence the cast to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int Application::sleepTimeout = -2;  // the system's own setting
bool Application::fullScreen = false;

std::string ToString(SystemLanguage lang) {
  switch (lang) {
    case SystemLanguage::Korean: return "Korean";
    case SystemLanguage::English: return "English";
    case SystemLanguage::Japanese: return "Japanese";
    case SystemLanguage::Chinese: return "Chinese";
    case SystemLanguage::German: return "German";
    case SystemLanguage::French: return "French";
    case SystemLanguage::Spanish: return "Spanish";
    default: return "Unknown";
  }
}

// The whole first part must match: "EN-us" is cut at index 2 and lowercased to "en", while "eng"
// stays "eng" and gives Unknown. Without a separator find_first_of returns npos and substr takes
// the full string.
SystemLanguage LanguageFromCode(const std::string& code) {
  // "ko", "ko_KR", "ko-KR", "ko_KR.UTF-8": the language is the first part.
  std::string lang = Lower(code.substr(0, code.find_first_of("_-.@")));
  if (lang == "ko") return SystemLanguage::Korean;
  if (lang == "en") return SystemLanguage::English;
  if (lang == "ja") return SystemLanguage::Japanese;
  if (lang == "zh") return SystemLanguage::Chinese;
  if (lang == "de") return SystemLanguage::German;
  if (lang == "fr") return SystemLanguage::French;
  if (lang == "es") return SystemLanguage::Spanish;
  return SystemLanguage::Unknown;
}

std::string Application::version() { return REEFPOP_VERSION; }
std::string Application::identifier() { return State().identifier; }
void Application::SetIdentifier(const std::string& id) { State().identifier = id; }
RuntimePlatform Application::platform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform p) { State().platform = p; }

SystemLanguage Application::systemLanguage() {
  if (State().language) return *State().language;
  // Asked each time: the device language may change while the game runs.
  SDL_Locale* locales = SDL_GetPreferredLocales();
  SystemLanguage lang = SystemLanguage::Unknown;
  // Only the most preferred locale counts: with "it" first and "en" second the result is Unknown,
  // not English. SDL returns null when it has no list, and ends a list with an entry whose
  // language is null.
  if (locales && locales[0].language) lang = LanguageFromCode(locales[0].language);
  SDL_free(locales);
  return lang;
}

void Application::OverrideLanguage(SystemLanguage lang) { State().language = lang; }
void Application::ClearLanguageOverride() { State().language.reset(); }

// The first call without a stored path asks SDL, which also creates the folder. The answer is
// cached, so SetPersistentDataPath has to come before anything reads the path if the whole run is
// to use one folder.
std::string Application::persistentDataPath() {
  AppState& s = State();
  if (!s.dataPath) {
    char* pref = SDL_GetPrefPath("ReefPop", "ReefPop");
    if (pref) {
      // The loop below stops at one character, so a bare "/" survives; "/data/pop/" goes from 10
      // characters to 9.
      size_t n = std::strlen(pref);
      while (n > 1 && pref[n - 1] == '/') --n;  // a folder, like the other paths: no trailing slash
      // Copies the first n characters into the string, which is why SDL's buffer can be freed
      // right after.
      s.dataPath.emplace(pref, n);
      SDL_free(pref);
    } else {
      // The fallback is cached as well, so this warning is not repeated on later calls.
      Debug::LogWarning(std::string("No data folder for this user (") + SDL_GetError() + "); using the current folder");
      s.dataPath = std::string(".");
    }
  }
  return *s.dataPath;
}

void Application::SetPersistentDataPath(const std::string& path) { State().dataPath = path; }
bool Application::isFocused() { return State().focused; }
void Application::SetFocused(bool focused) { State().focused = focused; }
bool Application::isHeadless() { return State().headless; }
void Application::SetHeadless(bool headless) { State().headless = headless; }

void Application::OpenURL(const std::string& url) {
  // Only web and store addresses: anything else (file:, javascript:, custom
  // handlers) could start arbitrary programs through the desktop opener.
  auto colon = url.find(':');
  // An address without a colon gets an empty scheme and is refused below. Lowercasing lets
  // "HTTPS:" through like "https:".
  std::string scheme = colon == std::string::npos ? "" : Lower(url.substr(0, colon));
  bool clean = std::none_of(url.begin(), url.end(), [](char c) { return std::iscntrl(static_cast<unsigned char>(c)); });
  // Tested before the headless branch, so a headless run logs the same refusals as a windowed one.
  if ((scheme != "http" && scheme != "https" && scheme != "market") || !clean) {
    Debug::LogWarning("OpenURL refused: " + url);
    return;
  }
  if (isHeadless()) {
    Debug::Log("OpenURL: " + url);
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) Debug::LogWarning("OpenURL failed: " + url + " (" + SDL_GetError() + ")");
}

// Only raises the flag; the caller carries on, and the flag stays up until ClearQuit.
void Application::Quit() { State().quit = true; }

namespace {
std::function<bool()>& CloseHandler() {
  static std::function<bool()> handler;
  return handler;
}
}  // namespace

void Application::SetCloseHandler(std::function<bool()> handler) { CloseHandler() = std::move(handler); }

void Application::RequestClose() {
  // Copied first: the handler may replace itself.
  std::function<bool()> handler = CloseHandler();
  // The empty test must come first, since calling an empty std::function throws.
  if (!handler || !handler()) Quit();
}
bool Application::quitRequested() { return State().quit; }
void Application::ClearQuit() { State().quit = false; }

}  // namespace engine
