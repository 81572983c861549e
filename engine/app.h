// The main loop shared by the game window, headless runs and tools.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct AppConfig {
  bool headless = false;        // no window, no audio, fixed frame time, no sleeping
  std::string firstScene;       // scene to start in
  double seconds = -1;          // quit after this much game time (< 0: run until quit)
  int frames = -1;              // quit after this many frames (< 0: no limit)
  std::string screenshot;       // PNG of the last frame
  std::string profileDir;       // where preferences live (default: the app's data folder)
  // A folder inside the profile for the preference store alone (a map
  // pack's own progress); empty for the profile itself.
  std::string prefsSubdir;
  // Keys that stay in the profile's own store even then (the player's
  // settings, PlayerPrefs::ShareKeys).
  std::vector<std::string> profileKeys;
  std::string dataDir;          // resource folder (default: the built-in ones)
  std::optional<uint32_t> seed;
  std::string lang;             // "ko" / "en" overrides the system language
  std::string logFile;
  std::string inputFile;        // replayed pointer events
  // The script's text when the caller has read it already (a pipe gives it
  // once): parsed in place of reading inputFile, which names it in errors.
  std::optional<std::string> inputText;
  std::string recordFile;       // the pointer and key events written as an input script
  std::vector<std::string> recordComments;  // lines at its top, after the seed's
  std::string title = "Reef Pop";
  // The window: this size (points) when windowSize is set, else the size,
  // place and full-screen choice the preference store remembers from the
  // last windowed run (they are stored at exit), else 540x960 in the middle.
  // fullScreen starts in desktop full screen whatever was remembered; F11
  // switches it.
  int width = 540;
  int height = 960;
  bool windowSize = false;
  bool fullScreen = false;
  float headlessFrameTime = 1.f / 60.f;
  int fps = 60;                 // windowed frame rate; 0 draws as fast as possible
  std::vector<std::string> defaultResourceRoots;
  // Folders the build renders (sounds, music): also searched after --data.
  std::vector<std::string> generatedResourceRoots;
  // Called once after the subsystems are up and before the first scene loads
  // (scene registration), and once at exit with the loop still intact.
  std::function<void()> onStartup;
  // Called once when the first scene is built, before its first frame,
  // whichever scene the run starts in.
  std::function<void()> onFirstScene;
  std::function<void()> onExit;
  // Called every frame after the input script's events of the frame and before
  // its update, with the script's clock (seconds since the first scene
  // started): a tool's own pointer events go in here, and an event fed now
  // with this time replays in the same frame.
  std::function<void(double scriptClock)> onFrame;
};

// Runs until quit or `seconds`; returns the process exit code.
int RunApp(const AppConfig& config);

// Reads SDL's event queue into Input: keys, the mouse, fingers, pads (and
// their plugging in and out), window changes and quit requests. RunApp
// calls it each frame after Input::BeginFrame; tests with SDL devices of
// their own (a virtual pad) call it the same way. Without `fromDisplay` it
// takes only what is queued already (events a script has just pushed).
void PumpEvents(bool fromDisplay = true);

}  // namespace engine
