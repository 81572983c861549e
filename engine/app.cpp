#include "engine/app.h"

#include <chrono>
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/exit_codes.h"
#include "engine/detail/render_internal.h"
#include "engine/display_events.h"
#include "engine/frame_pacer.h"
#include "engine/gamepad.h"
#include "engine/input.h"
#include "engine/popup.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"

namespace engine {
namespace {

constexpr float kMaxFrame = 0.1f;           // the runtime's own clamp, mirrored for replay times
// Bounds the memory of a long session: two floats per frame come to at most 8 MiB of samples.
constexpr size_t kMaxFrameSamples = 1 << 20;  // about five hours at 60 fps

// The separator depends on the text so far, not on the index, so {"a", "b"} gives "a, b" and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// Uses the error_code form, so a missing or unreadable path answers false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Local time to the second: two screenshots within the same second get the same name.
std::string ScreenshotName() { return LocalTimeText(std::time(nullptr), "screenshot-%Y%m%d-%H%M%S.png"); }

// SDL finger ids are large and arbitrary; the game sees small ones, the
// lowest free id for each new finger.
class FingerIds {
 public:
  // Also the lookup for a known finger, so down and motion events share it. With 0 and 1 in use,
  // lifting 0 frees it and the next new finger gets 0 while the other keeps 1.
  int Acquire(SDL_FingerID id) {
    auto it = ids_.find(id);
    if (it != ids_.end()) return it->second;
    // Restarts from 0 for each candidate check, which is quadratic but runs over a handful of
    // fingers at most.
    int next = 0;
    while (std::any_of(ids_.begin(), ids_.end(), [next](const auto& kv) { return kv.second == next; })) ++next;
    ids_[id] = next;
    return next;
  }
  // Goes through Acquire so that a finger whose press was never seen still ends with a valid id;
  // the entry is then erased and the id is free again.
  int Release(SDL_FingerID id) {
    int small = Acquire(id);
    ids_.erase(id);
    return small;
  }

 private:
  std::map<SDL_FingerID, int> ids_;
};

bool MapKey(SDL_Scancode sc, KeyCode& key) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_AC_BACK: key = KeyCode::Escape; return true;
    case SDL_SCANCODE_SPACE: key = KeyCode::Space; return true;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: key = KeyCode::Return; return true;
    case SDL_SCANCODE_F12: key = KeyCode::F12; return true;
    case SDL_SCANCODE_F11: key = KeyCode::F11; return true;
    case SDL_SCANCODE_LEFT: key = KeyCode::Left; return true;
    case SDL_SCANCODE_RIGHT: key = KeyCode::Right; return true;
    case SDL_SCANCODE_UP: key = KeyCode::Up; return true;
    case SDL_SCANCODE_DOWN: key = KeyCode::Down; return true;
    case SDL_SCANCODE_A: key = KeyCode::A; return true;
    case SDL_SCANCODE_D: key = KeyCode::D; return true;
    case SDL_SCANCODE_P: key = KeyCode::P; return true;
    case SDL_SCANCODE_TAB: key = KeyCode::Tab; return true;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: key = KeyCode::Shift; return true;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: key = KeyCode::Ctrl; return true;
    case SDL_SCANCODE_Z: key = KeyCode::Z; return true;
    case SDL_SCANCODE_Y: key = KeyCode::Y; return true;
    case SDL_SCANCODE_C: key = KeyCode::C; return true;
    case SDL_SCANCODE_0: key = KeyCode::Digit0; return true;
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_AC_HOME: key = KeyCode::Home; return true;
    default:
      if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {  // SDL orders 1..9, then 0
        key = static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (sc - SDL_SCANCODE_1));
        return true;
      }
      return false;
  }
}

// The display's refresh rate in Hz, 0 when it does not say.
double RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  // Without a window the first display is asked; a negative index is SDL's error result and is
  // answered with 0 like a failed mode query.
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0;
  return mode.refresh_rate;
}

// How long the windowed frames took to make (input, update, drawing and
// presenting, not the sleep after them), on the wall clock and in CPU time
// of the main thread (presenting waits for the display server, which is
// wall time but not work), reported once at exit. The first seconds, while
// every picture is rasterised for the first time, are left out.
class FrameStats {
 public:
  static constexpr double kWarmUp = 2.0;
  // Counts only time this thread spent running, so a difference of two readings leaves out
  // sleeping and waiting. Both readings must come from the same thread.
  static double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  // Takes seconds since the loop began and the cost of one frame. The negative first_ marks that
  // no frame has been counted yet; after the warm-up it is set once and last_ follows every call.
  void Add(double sinceStart, double wallSeconds, double cpuSeconds) {
    if (sinceStart < kWarmUp) return;
    if (first_ < 0.0) first_ = sinceStart;
    last_ = sinceStart;
    if (wall_.size() >= kMaxFrameSamples) return;
    wall_.push_back(static_cast<float>(wallSeconds));
    cpu_.push_back(static_cast<float>(cpuSeconds));
  }
  // Needs two samples and a positive span, since the rate divides by that span. N samples enclose
  // N - 1 intervals, hence the size minus one.
  void Report() const {
    if (wall_.size() < 2 || last_ <= first_) return;
    // Takes the vector by value, so sorting leaves the members in frame order. The index is cut
    // down to a whole number: with 200 samples, 0.99 * 199 = 197.01 picks element 197. The result
    // is in milliseconds.
    auto at = [](std::vector<float> v, double q) {
      std::sort(v.begin(), v.end());
      return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))] * 1000.0;
    };
    char line[240];
    std::snprintf(line, sizeof line,
                  "Frames after the first %.0f s: %zu in %.2f s (%.1f fps), frame work p50 %.2f ms, p99 %.2f ms; "
                  "CPU p50 %.2f ms, p99 %.2f ms",
                  kWarmUp, wall_.size(), last_ - first_, static_cast<double>(wall_.size() - 1) / (last_ - first_),
                  at(wall_, 0.5), at(wall_, 0.99), at(cpu_, 0.5), at(cpu_, 0.99));
    Debug::Log(line);
  }

 private:
  std::vector<float> wall_, cpu_;
  double first_ = -1.0, last_ = -1.0;
};

// Buttons outside this list return false and leave out untouched, so the caller must test the
// result first.
bool MapPadButton(Uint8 b, PadButton& out) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
    case SDL_CONTROLLER_BUTTON_B: out = PadButton::B; return true;
    case SDL_CONTROLLER_BUTTON_X: out = PadButton::X; return true;
    case SDL_CONTROLLER_BUTTON_Y: out = PadButton::Y; return true;
    case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
    case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DpadUp; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DpadDown; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DpadLeft; return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DpadRight; return true;
    default: return false;
  }
}

// Left, right and middle become 0, 1 and 2, which is not SDL's own order; -1 tells the caller to
// drop the event.
int MapMouseButton(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// The window was uncovered, shown or given back the focus since the last
// frame: a window held still while away draws its frame again all the same.
bool gExposed = false;

}  // namespace

void PumpEvents(bool fromDisplay) {
  static FingerIds fingers;
  const bool headless = Application::isHeadless();
  SDL_Event ev;
  // The display is asked for new events once (every SDL_PollEvent would ask
  // again), and only when it has any; open pads are read every frame.
  if (fromDisplay) {
    if (detail::DisplayMayHaveEvents(detail::RendererWindow())) SDL_PumpEvents();
    else if (SDL_NumJoysticks() > 0) SDL_JoystickUpdate();
  }
  while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (ev.type) {
      case SDL_QUIT:
        RecordWindowClose();
        Application::RequestClose();
        break;
      case SDL_APP_TERMINATING: Application::Quit(); break;
      case SDL_WINDOWEVENT:
        switch (ev.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
          case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_MAXIMIZED:
          case SDL_WINDOWEVENT_RESTORED:
            Renderer::OnResize();
            gExposed = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // What was over the window may have left no expose behind.
            Renderer::OnResize();
            Application::SetFocused(true);
            Audio::SetPaused(false);
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            Application::SetFocused(false);
            Audio::SetPaused(true);  // the game holds still, and so does its sound
            // A press in progress is dropped, not released: leaving the
            // window in the middle of aiming must not fire a shot.
            Input::Reset();
            break;
          default: break;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (ev.key.repeat) break;
        KeyCode key;
        if (!MapKey(ev.key.keysym.scancode, key)) break;
        bool down = ev.type == SDL_KEYDOWN;
        Input::FeedKey(key, down);
        if (down && key == KeyCode::F11 && !headless) Renderer::SetFullScreen(!Renderer::fullScreen());
        if (down && key == KeyCode::F12 && !headless) {
          std::filesystem::path dir = Application::persistentDataPath();
          Renderer::SaveScreenshot((dir / ScreenshotName()).string());
        }
        break;
      }
      case SDL_CONTROLLERDEVICEADDED: Gamepads::Added(ev.cdevice.which); break;
      case SDL_CONTROLLERDEVICEREMOVED:
        Gamepads::Removed(ev.cdevice.which);
        // A button held on a pad that is gone would stay held.
        for (PadButton b : {PadButton::A, PadButton::B, PadButton::X, PadButton::Y, PadButton::Back, PadButton::Start,
                            PadButton::DpadUp, PadButton::DpadDown, PadButton::DpadLeft, PadButton::DpadRight})
          Input::FeedPadButton(b, false);
        Input::FeedPadAxis(PadAxis::LeftX, 0.f);
        Input::FeedPadAxis(PadAxis::LeftY, 0.f);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        PadButton b;
        if (MapPadButton(ev.cbutton.button, b)) Input::FeedPadButton(b, ev.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      }
      case SDL_CONTROLLERAXISMOTION: {
        float v = static_cast<float>(ev.caxis.value) / (ev.caxis.value < 0 ? 32768.f : 32767.f);
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) Input::FeedPadAxis(PadAxis::LeftX, v);
        else if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) Input::FeedPadAxis(PadAxis::LeftY, v);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = MapMouseButton(ev.button.button);
        if (b >= 0)
          Input::FeedMouseButton(b, ev.type == SDL_MOUSEBUTTONDOWN, detail::WindowPointToScreen(ev.button.x, ev.button.y));
        break;
      }
      case SDL_MOUSEMOTION: Input::FeedMouseMove(detail::WindowPointToScreen(ev.motion.x, ev.motion.y)); break;
      case SDL_FINGERDOWN:
        Input::FeedTouch(fingers.Acquire(ev.tfinger.fingerId), TouchPhase::Began,
                         detail::FingerToScreen(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        Input::FeedTouch(fingers.Acquire(ev.tfinger.fingerId), TouchPhase::Moved,
                         detail::FingerToScreen(ev.tfinger.x, ev.tfinger.y));
        break;
      case SDL_FINGERUP:
        Input::FeedTouch(fingers.Release(ev.tfinger.fingerId), TouchPhase::Ended,
                         detail::FingerToScreen(ev.tfinger.x, ev.tfinger.y));
        break;
      default: break;
    }
  }
}

namespace {

// The window's size, place and full-screen choice, kept in the preference
// store between windowed runs.
constexpr const char* kWindowWidth = "WindowWidth";
constexpr const char* kWindowHeight = "WindowHeight";
constexpr const char* kWindowX = "WindowX";
constexpr const char* kWindowY = "WindowY";
constexpr const char* kWindowFullScreen = "WindowFullScreen";
constexpr int kMinWindowSide = 90;
constexpr int kMaxWindowSide = 16384;

void RememberedWindow(const AppConfig& config, Renderer::Options& options) {
  options.fullScreen = config.fullScreen || PlayerPrefs::GetInt(kWindowFullScreen, 0) == 1;
  if (config.windowSize) return;
  if (!PlayerPrefs::HasKey(kWindowWidth) || !PlayerPrefs::HasKey(kWindowHeight)) return;
  int w = PlayerPrefs::GetInt(kWindowWidth, 0), h = PlayerPrefs::GetInt(kWindowHeight, 0);
  if (w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide) {
    Debug::LogWarning("The remembered window size " + std::to_string(w) + "x" + std::to_string(h) + " is not " +
                      std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
                      " a side; opening the default window");
    return;
  }
  options.width = w;
  options.height = h;
  options.sizeRemembered = true;
  if (PlayerPrefs::HasKey(kWindowX) && PlayerPrefs::HasKey(kWindowY)) {
    options.x = PlayerPrefs::GetInt(kWindowX);
    options.y = PlayerPrefs::GetInt(kWindowY);
  }
}

// Needs both the window and the preference store, so it has to run before either is closed. When
// there is no placement to report, the stored values stay as they were.
void RememberWindow() {
  Renderer::Placement place;
  if (!Renderer::WindowPlacement(place)) return;
  PlayerPrefs::SetInt(kWindowFullScreen, Renderer::fullScreen() ? 1 : 0);
  PlayerPrefs::SetInt(kWindowWidth, place.width);
  PlayerPrefs::SetInt(kWindowHeight, place.height);
  PlayerPrefs::SetInt(kWindowX, place.x);
  PlayerPrefs::SetInt(kWindowY, place.y);
  PlayerPrefs::Save();
}

// SIGINT and SIGTERM end the game at any time: the loop quits at its next
// frame (saving and writing its outputs as usual), and if it has not got there
// within kStopGraceSeconds (a long load, a stuck step) the process ends at
// once. A second signal ends it at once too.
constexpr unsigned kStopGraceSeconds = 2;
// The type a signal handler may write while the main loop reads it. 0 means no signal; otherwise
// it holds the signal's number.
volatile sig_atomic_t gStopSignal = 0;

// Uses _exit, which runs no destructors or exit handlers and may be called from a signal handler.
// The code follows the shell's convention: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
void OnStopGraceOver(int) { _exit(128 + gStopSignal); }

// Limited to calls that are allowed in a signal handler; logging or saving here could deadlock on
// a lock the interrupted code holds.
void OnStopSignal(int sig) {
  if (gStopSignal) _exit(128 + sig);
  gStopSignal = sig;
  alarm(kStopGraceSeconds);
}

// Installs the handlers for the length of one RunApp and puts the previous ones back on every
// return path.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction stop{}, grace{};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    grace.sa_handler = OnStopGraceOver;
    sigemptyset(&grace.sa_mask);
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
    sigaction(SIGALRM, &grace, &oldAlarm_);
  }
  ~StopSignals() {
    // Cancelled before the old SIGALRM handling returns, since the default action for a late alarm
    // would kill the process. Until here the alarm keeps running, so the saving and shutdown after
    // a signal also fall within the grace time.
    alarm(0);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGALRM, &oldAlarm_, nullptr);
    gStopSignal = 0;
  }
  // A copy would restore the old handlers twice, the first time while the original is still in
  // use.
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_{}, oldTerm_{}, oldAlarm_{};
};

}  // namespace

int RunApp(const AppConfig& config) {
  // Ours, not SDL's: SDL's turn a signal into an event that a long step never reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  StopSignals stopSignals;
  const bool logToFile = !config.logFile.empty();
  if (std::string why; logToFile && !Debug::SetFile(config.logFile, &why)) {
    Debug::LogError("Cannot write the log to " + config.logFile + ": " + why);
    return kExitLogFailed;
  }
  auto closeLog = [&] {
    if (logToFile) Debug::SetFile("");
  };
  Application::SetHeadless(config.headless);
  Application::ClearQuit();
  Application::SetFocused(true);
  if (config.seed) Random::InitState(*config.seed);
  if (config.lang == "ko") {
    Application::OverrideLanguage(SystemLanguage::Korean);
  } else if (config.lang == "en") {
    Application::OverrideLanguage(SystemLanguage::English);
  } else if (!config.lang.empty()) {
    Debug::LogWarning("Unknown language \"" + config.lang + "\" (ko or en); using the system language");
  }

  std::vector<std::string> roots;
  if (!config.dataDir.empty()) {
    if (!IsFolder(config.dataDir)) {
      Debug::LogError("Resources folder not found: " + config.dataDir);
      closeLog();
      return kExitNoResources;
    }
    roots.push_back(config.dataDir);
    for (const auto& r : config.generatedResourceRoots)
      if (IsFolder(r)) roots.push_back(r);
  } else {
    for (const auto& r : config.defaultResourceRoots)
      if (IsFolder(r)) roots.push_back(r);
    if (roots.empty()) {
      Debug::LogError("Resources folder not found: " +
                      (config.defaultResourceRoots.empty() ? std::string("(none configured)") : Join(config.defaultResourceRoots)));
      closeLog();
      return kExitNoResources;
    }
  }
  Resources::SetRoots(roots);
  Debug::Log("Resources: " + Join(roots));

  InputScript script;
  bool haveScript = !config.inputFile.empty();
  if (haveScript && !(config.inputText ? script.Parse(*config.inputText, config.inputFile) : script.Load(config.inputFile))) {
    closeLog();
    return kExitBadInputScript;
  }
  InputRecorder recorder;
  if (!config.recordFile.empty()) {
    std::vector<std::string> comments{"reefpop input, recorded",
                                      "format " + std::to_string(InputScript::kFormatVersion),
                                      "seed " + std::to_string(config.seed.value_or(Random::kDefaultSeed))};
    comments.insert(comments.end(), config.recordComments.begin(), config.recordComments.end());
    if (!recorder.Open(config.recordFile, comments)) {
      closeLog();
      return kExitRecordFailed;
    }
  }

  std::string profile = config.profileDir;
  if (!profile.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);  // Open reports a folder it cannot use
    Application::SetPersistentDataPath(profile);
  } else {
    profile = Application::persistentDataPath();
  }
  const std::string ownProfile = profile;
  if (!config.prefsSubdir.empty()) {
    profile = (std::filesystem::path(profile) / config.prefsSubdir).string();
    std::error_code ec;
    std::filesystem::create_directories(profile, ec);
  }
  PlayerPrefs::Open(profile);
  if (!config.prefsSubdir.empty() && !config.profileKeys.empty()) PlayerPrefs::ShareKeys(ownProfile, config.profileKeys);

  Renderer::Options options;
  options.headless = config.headless;
  options.width = config.width;
  options.height = config.height;
  options.title = config.title;
  if (!config.headless) RememberedWindow(config, options);
  if (!Renderer::Init(options)) {
    bool noFont = Renderer::fontPath().empty();  // the font is looked for before the window
    PlayerPrefs::Close();
    closeLog();
    return noFont ? kExitNoFont : kExitNoDisplay;
  }
  Audio::Init(!config.headless);
  // Events carry quit requests (Ctrl+C) even headless; pads are read in
  // every mode, so a script's pad lines play as a pad does.
  bool ownsEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  bool ownsPads = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!ownsPads) Debug::Log(std::string("No game pads: ") + SDL_GetError());
  Input::Reset();
  if (recorder.isOpen()) SetInputRecorder(&recorder);

  auto shutdown = [&] {
    RememberWindow();
    Audio::SetPaused(false);
    PlayerPrefs::Close();
    Runtime::Reset();
    Resources::UnloadAll();
    Audio::Shutdown();
    Renderer::Shutdown();
    Input::Reset();
    Gamepads::CloseAll();
    if (ownsPads) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (ownsEvents) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    closeLog();
  };

  if (config.onStartup) config.onStartup();
  if (config.firstScene.empty() || !SceneManager::Has(config.firstScene)) {
    Debug::LogError("Unknown scene \"" + config.firstScene + "\" (known: " + Join(SceneManager::Names()) + ")");
    shutdown();
    return kExitUnknownScene;
  }
  SceneManager::LoadSceneNow(config.firstScene);
  if (config.onFirstScene) config.onFirstScene();

  const double startTime = Time::time;
  const double startUnscaled = Time::unscaledTime;
  const float headlessDt = config.headlessFrameTime > 0.f ? config.headlessFrameTime : 1.f / 60.f;
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  uint64_t last = SDL_GetPerformanceCounter();
  double scriptClock = 0.0;
  std::function<void()> draw;
  if (!config.headless) draw = [] { Renderer::DrawFrame(); };
  FramePacer pacer(config.fps, RefreshRate(detail::RendererWindow()), detail::RendererHasVsync());
  FrameStats stats;
  auto seconds = [freq](uint64_t counter) { return static_cast<double>(counter) / freq; };
  const uint64_t loopStart = SDL_GetPerformanceCounter();
  int frames = 0;

  while (!Application::quitRequested()) {
    if (gStopSignal) {
      Debug::Log(std::string(gStopSignal == SIGINT ? "SIGINT" : "SIGTERM") + ": quitting");
      break;
    }
    const uint64_t workStart = SDL_GetPerformanceCounter();
    const double cpuStart = config.headless ? 0.0 : FrameStats::ThreadCpu();
    if (config.seconds >= 0) {
      if (Time::time - startTime >= config.seconds - 1e-9) break;
      // A frozen game (time scale 0, a popup holding it) never reaches the
      // game-time limit.
      if ((Time::timeScale <= 0.f || Popups::Holding()) && Time::unscaledTime - startUnscaled >= config.seconds - 1e-9) break;
    }
    Input::BeginFrame();
    PumpEvents();
    if (!config.headless && !Application::isFocused()) {
      // Like a phone app in the background: the game holds still until the
      // window is back, and the frame after it is an ordinary one. What the
      // display lost meanwhile (a window moved over it) is drawn again.
      if (gExposed) Renderer::DrawFrame();
      gExposed = false;
      SDL_Delay(16);
      last = SDL_GetPerformanceCounter();
      continue;
    }
    gExposed = false;  // this frame is drawn anyway
    float dt = headlessDt;
    uint64_t frameStart = SDL_GetPerformanceCounter();
    if (!config.headless) {
      dt = static_cast<float>(static_cast<double>(frameStart - last) / freq);
      last = frameStart;
    }
    scriptClock += std::clamp(dt, 0.f, kMaxFrame);
    // Scripted keys go through SDL's queue like typed ones, in this frame;
    // more than the queue holds go in as it is pumped empty.
    if (haveScript) {
      while (script.Feed(scriptClock) || script.waiting()) {
        PumpEvents(false);
        if (!script.waiting()) break;
      }
    }
    if (config.onFrame) config.onFrame(scriptClock);
    recorder.Stamp(scriptClock);
    Input::DispatchButtons();
    Runtime::Get().Tick(dt, draw);
    ++frames;
    if (frames == 1 && draw) {
      // On the steady clock, so a launcher can tell how long the start took.
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      Debug::Log("First frame drawn at steady " +
                 std::to_string(std::chrono::duration<double, std::milli>(now).count()) + " ms");
    }
    Debug::FlushIfDue();
    if (config.frames > 0 && frames >= config.frames) break;
    if (!config.headless) {
      SDL_Window* w = detail::RendererWindow();
      bool hidden = w && (SDL_GetWindowFlags(w) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN));
      const double now = seconds(SDL_GetPerformanceCounter());
      stats.Add(now - seconds(loopStart), now - seconds(workStart), FrameStats::ThreadCpu() - cpuStart);
      if (hidden) {
        SDL_Delay(16);
      } else {
        SleepUntil(pacer.WakeTime(seconds(frameStart), now), now);
      }
    }
  }
  if (!config.headless) stats.Report();

  int code = kExitOk;
  if (!config.screenshot.empty() && !Renderer::SaveScreenshot(config.screenshot)) code = kExitScreenshotFailed;
  if (recorder.isOpen() && !recorder.Close(scriptClock) && code == kExitOk) code = kExitRecordFailed;
  if (config.onExit) config.onExit();
  shutdown();
  // Asked after the close, which writes the last lines.
  if (logToFile) {
    if (const std::string failed = Debug::FileFailure(); !failed.empty()) {
      Debug::LogError("The log " + config.logFile + " is not whole: " + failed);
      if (code == kExitOk) code = kExitLogFailed;
    }
  }
  return code;
}

}  // namespace engine
