// The application: version, identifier, platform, system language, focus,
// data folder, opening addresses and quitting.
#pragma once

#include <functional>
#include <string>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer };

// Named like the usual engine values; ToString gives "Korean", "English", ...
enum class SystemLanguage { Korean, English, Japanese, Chinese, German, French, Spanish, Unknown };
std::string ToString(SystemLanguage lang);
SystemLanguage LanguageFromCode(const std::string& code);  // "ko", "en_US", ...

class Application {
 public:
  static std::string version();
  static std::string identifier();
  static void SetIdentifier(const std::string& id);
  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform p);  // tests pretend to be Android
  static SystemLanguage systemLanguage();       // the device's, unless overridden
  static void OverrideLanguage(SystemLanguage lang);
  static void ClearLanguageOverride();
  static std::string persistentDataPath();
  static void SetPersistentDataPath(const std::string& path);
  static bool isFocused();
  static void SetFocused(bool focused);
  static bool isHeadless();
  static void SetHeadless(bool headless);
  // Opens a web or store address in the browser; headless runs only log it.
  static void OpenURL(const std::string& url);
  static void Quit();
  static bool quitRequested();
  // Closing the window asks `handler` first: when it returns true it has
  // taken the close (it asks the player), and the app runs on. Without one,
  // or when it returns false, the app quits. Empty to remove.
  static void SetCloseHandler(std::function<bool()> handler);
  // The window's close button, or the script's "close" line.
  static void RequestClose();
  static void ClearQuit();
  // Keep the screen awake (-1 never sleep) and full-screen mode, as asked by the game.
  static int sleepTimeout;
  static bool fullScreen;
};

}  // namespace engine
