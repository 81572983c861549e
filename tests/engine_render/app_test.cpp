// The whole loop headless: start-up order, fatal configuration errors with
// their exit codes, a replayed click, game-time limit and the last frame.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app.h"
#include "engine/application.h"
#include "engine/detail/render_internal.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "tests/engine_render/render_fixture.h"

using namespace engine;

namespace {

// Runs the whole application in-process through RunApp and judges it by its return code, the
// captured log, the files it writes and a set of global counters. The fixture registers a scene
// with one red button that also counts frames, and Config gives a headless one-second run of it,
// which the tests then change. The scene's callbacks write to g because most checks come after
// RunApp has returned. SetUp clears g once per test, so tests that count again in a second run
// reset it themselves.
struct Counters {
  int clicks = 0;
  long clickFrame = 0;
  long frames = 0;
  // Game time seen by the last Update: with timeScale at 0 it stands still while frames goes on.
  double lastTime = 0;
  // Copied from startupRan while the scene is being built, so it is true only if onStartup ran
  // first.
  bool sceneBuiltAfterStartup = false;
  bool startupRan = false;
};
Counters g;

// Counts its own updates, so g.frames stays 0 when the app gives up before the first frame.
class FrameCounter : public Behaviour {
 protected:
  void Update() override {
    ++g.frames;
    g.lastTime = Time::time;
  }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Counters{};
    ASSERT_FALSE(dir_.path().empty());
    std::filesystem::create_directories(dir_.path() + "/data/Sprites");
    dir_.Write("data/Sprites/red.svg", rtest::Svg(100, 100, rtest::Rect(0, 0, 100, 100, "#ff0000")));
    // This only ties the name to a builder; the scene is built when RunApp starts it as
    // firstScene. The builder captures nothing and reaches its results through g.
    SceneManager::Register("AppTestScene", [](Scene& scene) {
      g.sceneBuiltAfterStartup = g.startupRan;
      scene.CreateObject("Main Camera").AddComponent<Camera>().backgroundColor = Color::black();
      GameObject& btn = scene.CreateObject("Play");
      btn.transform().SetPosition({1.f, -2.f});
      auto& sr = btn.AddComponent<SpriteRenderer>();
      sr.sprite = Resources::LoadSprite("Sprites/red");
      btn.AddComponent<Button>().onClick = [] {
        ++g.clicks;
        g.clickFrame = Time::frameCount;
      };
      btn.AddComponent<FrameCounter>();
    });
  }
  void TearDown() override { Application::ClearLanguageOverride(); }

  // Runs within one test share the profile folder, which is how a run can find what an earlier one
  // left; the folder belongs to the fixture, so another test starts without it.
  AppConfig Config() {
    AppConfig c;
    c.headless = true;
    c.firstScene = "AppTestScene";
    c.seconds = 1.0;
    c.dataDir = dir_.path() + "/data";
    c.profileDir = dir_.path() + "/profile";
    c.onStartup = [] { g.startupRan = true; };
    return c;
  }

  rtest::TempDir dir_;
};

TEST_F(AppTest, HeadlessRunReplaysInputAndSavesTheLastFrame) {
  AppConfig c = Config();
  // Times are seconds and positions world units. The first press goes down on the button's centre
  // and comes up slightly off it, which still counts. The second goes down at (3, 3) and up on the
  // button, and must not.
  c.inputFile = dir_.Write("click.txt", "# press the red button\n0.2 down 1 -2\n0.3 up 1.1 -2.1\n0.5 down 3 3\n0.6 up 1 -2\n");
  c.screenshot = dir_.path() + "/last.png";
  bool exitSawRuntime = false;
  c.onExit = [&] { exitSawRuntime = SceneManager::GetActiveScene().Find("Play") != nullptr; };
  EXPECT_EQ(RunApp(c), 0);
  EXPECT_TRUE(g.sceneBuiltAfterStartup);
  EXPECT_TRUE(exitSawRuntime) << "onExit runs with the scene still there";
  EXPECT_EQ(g.clicks, 1) << "the second press began off the button";
  // One second at 60 frames a second, with a frame either way for where the last step falls
  // against the limit.
  EXPECT_NEAR(static_cast<double>(g.frames), 60.0, 1.0);
  EXPECT_NEAR(g.lastTime, 1.0, 1.0 / 60 + 1e-6);
  EXPECT_FALSE(Renderer::initialized()) << "everything is shut down on return";
  rtest::Shot shot(c.screenshot);
  ASSERT_TRUE(shot.ok());
  // One sample on the button and one on the bare background. The button lies below the centre, so
  // an image saved upside down would fail here too.
  EXPECT_PRED2(rtest::Near, shot.AtWorld(1.f, -2.f), (rtest::Rgb{255, 0, 0}));
  EXPECT_PRED2(rtest::Near, shot.AtWorld(0.f, 0.f), (rtest::Rgb{0, 0, 0}));
  EXPECT_TRUE(std::filesystem::is_directory(c.profileDir)) << "the profile folder is made for the preferences";
}

// A finger on a touch screen comes as SDL finger events and SDL's mouse copy
// of them: the recording holds one pointer, its moves once a frame, the keys,
// the window's close, the seed and the end, and playing it back presses the
// button in the same frame and closes in the same frame.
TEST_F(AppTest, ARecordingOfSdlEventsPlaysBackToTheSamePressInTheSameFrame) {
  AppConfig c = Config();
  c.seed = 42;
  c.recordFile = dir_.path() + "/rec.input";
  int frame = 0;
  c.onFrame = [&frame](double) {
    ++frame;
    auto at = [](float wx, float wy) { return detail::WorldToScreenMain({wx, wy}); };
    auto finger = [](Uint32 type, Vector2 s) {
      SDL_Event ev{};
      ev.type = type;
      ev.tfinger.fingerId = 7;
      ev.tfinger.x = s.x / 540.f;
      ev.tfinger.y = 1.f - s.y / 960.f;
      SDL_PushEvent(&ev);
    };
    auto mouse = [](Uint32 type, Vector2 s) {
      SDL_Event ev{};
      ev.type = type;
      if (type == SDL_MOUSEMOTION) {
        ev.motion.which = SDL_TOUCH_MOUSEID;
        ev.motion.x = static_cast<int>(s.x);
        ev.motion.y = static_cast<int>(960.f - s.y);
      } else {
        ev.button.which = SDL_TOUCH_MOUSEID;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = static_cast<int>(s.x);
        ev.button.y = static_cast<int>(960.f - s.y);
      }
      SDL_PushEvent(&ev);
    };
    auto key = [](Uint32 type) {
      SDL_Event ev{};
      ev.type = type;
      ev.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      SDL_PushEvent(&ev);
    };
    if (frame == 10) {
      mouse(SDL_MOUSEBUTTONDOWN, at(1.f, -2.f));
      finger(SDL_FINGERDOWN, at(1.f, -2.f));
    } else if (frame == 12) {
      for (float dx : {0.02f, 0.05f, 0.1f}) {
        mouse(SDL_MOUSEMOTION, at(1.f + dx, -2.f));
        finger(SDL_FINGERMOTION, at(1.f + dx, -2.f));
      }
    } else if (frame == 14) {
      mouse(SDL_MOUSEBUTTONUP, at(1.1f, -2.f));
      finger(SDL_FINGERUP, at(1.1f, -2.f));
    } else if (frame == 20) {
      key(SDL_KEYDOWN);
    } else if (frame == 22) {
      key(SDL_KEYUP);
    } else if (frame == 30) {
      SDL_Event ev{};
      ev.type = SDL_QUIT;  // the window's close button
      SDL_PushEvent(&ev);
    }
  };
  ASSERT_EQ(RunApp(c), 0);
  ASSERT_EQ(g.clicks, 1);
  const long clickFrame = g.clickFrame;
  const long frames = g.frames;
  EXPECT_EQ(frames, 31) << "the close ends the run in the frame after it was pushed";

  std::ifstream in(c.recordFile);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> tok;
    for (std::string t; fields >> t;) tok.push_back(t);
    lines.push_back(tok);
  }
  auto count = [&](const std::string& word) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& t) { return t.size() > 1 && t[1] == word; });
  };
  EXPECT_EQ(count("down"), 1) << "the finger and its mouse copy are one pointer";
  EXPECT_EQ(count("up"), 1);
  EXPECT_EQ(count("move"), 1) << "one move a frame, the last";
  EXPECT_EQ(count("key"), 2);
  EXPECT_EQ(count("close"), 1);
  EXPECT_EQ(count("seed"), 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().size(), 2u);
  EXPECT_EQ(lines.back().back(), "quit");
  EXPECT_EQ(InputScript::HeaderNumber(InputScript::Read(c.recordFile).value_or(""), c.recordFile, "seed"), 42u);
  EXPECT_EQ(InputScript::HeaderNumber(InputScript::Read(c.recordFile).value_or(""), c.recordFile, "format"),
            InputScript::kFormatVersion);

  g = Counters{};
  AppConfig replay = Config();
  replay.seconds = -1;  // the recording's quit line ends it
  replay.inputFile = c.recordFile;
  ASSERT_EQ(RunApp(replay), 0);
  EXPECT_EQ(g.clicks, 1);
  EXPECT_EQ(g.clickFrame, clickFrame);
  EXPECT_EQ(g.frames, frames);
}

// A script the player pipes in (`--input <(cat script)`) is read once, whole,
// and plays; the text read before the run (its header) stands for the file.
TEST_F(AppTest, APipedScriptIsReadOnceAndPlays) {
  const std::string fifo = dir_.path() + "/script.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string script = "# seed 3\n0.2 down 1 -2\n0.3 up 1.1 -2.1\n";
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    (void)!write(fd, script.data(), script.size());
    close(fd);
  });
  const std::optional<std::string> text = InputScript::Read(fifo);
  writer.join();
  ASSERT_EQ(text, script);
  EXPECT_EQ(InputScript::HeaderNumber(*text, fifo, "seed"), 3u);
  AppConfig c = Config();
  std::filesystem::remove(fifo);  // gone, as a used-up pipe is: the run must not read it again
  c.inputFile = fifo;
  c.inputText = text;
  EXPECT_EQ(RunApp(c), 0);
  EXPECT_EQ(g.clicks, 1);
}

TEST_F(AppTest, AFrozenGameStillEndsAtTheTimeLimit) {
  AppConfig c = Config();
  c.seconds = 0.5;
  // Takes the place of the fixture's onStartup and stops game time before the first frame.
  c.onStartup = [] { Time::timeScale = 0.f; };
  EXPECT_EQ(RunApp(c), 0);
  // timeScale is a static that is shared by the whole process, so it is put back for the tests
  // that follow.
  Time::timeScale = 1.f;
  // Half a second of frames at 60 a second, none of them moving game time.
  EXPECT_NEAR(static_cast<double>(g.frames), 30.0, 1.0) << "the run must last its 0.5 s of frames";
  EXPECT_EQ(g.lastTime, 0.0) << "game time stood still";
}

TEST_F(AppTest, FatalConfigurationErrorsHaveTheirOwnExitCodes) {
  struct Case {
    const char* what;
    std::function<void(AppConfig&)> change;
    int code;
    std::string logged;
  };
  const std::string missing = dir_.path() + "/nowhere";
  const std::vector<Case> cases = {
      {"missing data folder", [&](AppConfig& c) { c.dataDir = missing; }, 2, "Resources folder not found: " + missing},
      {"no default folder exists",
       [&](AppConfig& c) {
         c.dataDir.clear();
         c.defaultResourceRoots = {missing};
       },
       2, "Resources folder not found: " + missing},
      {"unknown scene", [](AppConfig& c) { c.firstScene = "NoSuchScene"; }, 5, "Unknown scene \"NoSuchScene\""},
      {"bad input script", [&](AppConfig& c) { c.inputFile = dir_.Write("bad.txt", "0.1 down 1 2\n0.2 tap 1 2\n"); }, 6,
       "bad.txt:2: unknown phase"},
      {"input script that is a folder", [&](AppConfig& c) { c.inputFile = dir_.path() + "/data"; }, 6,
       "Cannot read input script " + dir_.path() + "/data: it is a folder"},
      {"missing input script", [&](AppConfig& c) { c.inputFile = missing; }, 6,
       "Cannot read input script " + missing + ": cannot open it (not found)"},
      {"log that is a FIFO",
       [&](AppConfig& c) {
         c.logFile = dir_.path() + "/log.fifo";
         mkfifo(c.logFile.c_str(), 0600);
       },
       10, "Cannot write the log to " + dir_.path() + "/log.fifo: not a regular file or a terminal"},
      {"log on a device", [](AppConfig& c) { c.logFile = "/dev/full"; }, 10,
       "Cannot write the log to /dev/full: not a regular file or a terminal"},
      {"recording into a FIFO",
       [&](AppConfig& c) {
         c.recordFile = dir_.path() + "/record.fifo";
         mkfifo(c.recordFile.c_str(), 0600);
       },
       9, "Cannot record the input to " + dir_.path() + "/record.fifo: not a regular file or a terminal"},
      {"oversized input script",
       [&](AppConfig& c) {
         c.inputFile = dir_.Write("huge.txt", "# a comment line\n");
         std::filesystem::resize_file(c.inputFile, InputScript::kMaxBytes + 1);
       },
       6, "huge.txt: larger than 16 MiB"},
  };
  for (const Case& cs : cases) {
    AppConfig c = Config();
    cs.change(c);
    LogCapture log;
    EXPECT_EQ(RunApp(c), cs.code) << cs.what;
    EXPECT_TRUE(log.Contains(cs.logged)) << cs.what;
    EXPECT_FALSE(Renderer::initialized()) << cs.what;
    EXPECT_EQ(g.frames, 0) << cs.what;
  }
}

TEST_F(AppTest, AWindowWithoutADisplayIsAClearFailure) {
  // Copied into a string before the variable is changed, because the pointer SDL_getenv returns
  // may not survive SDL_setenv.
  std::string saved = SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "";
  SDL_setenv("SDL_VIDEODRIVER", "no-such-display", 1);
  AppConfig c = Config();
  // Only a run with a window needs a video driver. The driver named above does not exist, so
  // start-up must end with code 4 before any frame.
  c.headless = false;
  LogCapture log;
  EXPECT_EQ(RunApp(c), 4);
  SDL_setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  EXPECT_TRUE(log.Contains("No display available"));
  EXPECT_EQ(g.frames, 0);
}

// A windowed run on SDL's off-screen display: F11 goes to full screen and
// back, the size, place and full-screen choice are remembered for the next
// run, --window's size wins over the remembered one, and losing the focus
// holds the sound.
TEST_F(AppTest, TheWindowIsRememberedAndF11SwitchesFullScreen) {
  std::string saved = SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "";
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // SDL counts the users of a subsystem; this hold keeps timers available for SDL_AddTimer below
  // and is given up at the end of the test.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
  // What a run looked like from inside, gathered during the run because the renderer is shut down
  // once RunApp returns.
  struct Seen {
    Renderer::Placement first;
    bool fullAtStart = false;
    std::vector<bool> afterF11;  // before the first F11, after it, after the next
    // Each flag starts at the value that fails its check, so a focus step that never ran cannot
    // pass.
    bool pausedWhenUnfocused = false, pausedWhenBack = true;
  };
  // One run; `f11` F11 presses, one each few frames.
  auto run = [&](AppConfig c, int f11, bool focus = false) {
    Seen seen;
    c.headless = false;
    c.fps = 0;
    c.seconds = 0.4;
    int frame = 0;
    auto push = [](Uint32 type, auto fill) {
      SDL_Event ev{};
      ev.type = type;
      fill(ev);
      SDL_PushEvent(&ev);
    };
    c.onFrame = [&](double) {
      ++frame;
      if (frame == 1) {
        // Taken in the first frame, before any F11, so it is the size and place the window opened
        // with.
        Renderer::WindowPlacement(seen.first);
        seen.fullAtStart = Renderer::fullScreen();
      }
      // Every fourth frame: the state so far, then F11 (read by the next
      // frame's pump).
      if (frame % 4 == 2) seen.afterF11.push_back(Renderer::fullScreen());
      // With two presses, frame 2 stores the starting state, frame 6 the state after the first F11
      // and frame 10 the state after the second. Once f11 reaches 0 the states are still stored
      // but nothing is pressed.
      if (frame % 4 == 2 && f11 > 0) {
        --f11;
        push(SDL_KEYDOWN, [](SDL_Event& e) { e.key.keysym.scancode = SDL_SCANCODE_F11; });
        push(SDL_KEYUP, [](SDL_Event& e) { e.key.keysym.scancode = SDL_SCANCODE_F11; });
      }
      // Away, the loop holds still and calls nobody: a timer looks at the
      // sound then and brings the focus back.
      if (focus && frame == 30) {
        push(SDL_WINDOWEVENT, [](SDL_Event& e) { e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; });
        // SDL calls this from its own timer thread, and a plain function pointer can capture
        // nothing, so the flag is handed over as user data. SDL_PushEvent may be called from
        // another thread.
        SDL_AddTimer(
            100,
            [](Uint32, void* out) -> Uint32 {
              *static_cast<bool*>(out) = Audio::paused();
              SDL_Event ev{};
              ev.type = SDL_WINDOWEVENT;
              ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
              SDL_PushEvent(&ev);
              // Zero stops the timer after one call; a repeating one could still write to the flag
              // when seen is gone.
              return 0;
            },
            &seen.pausedWhenUnfocused);
      }
      // The loop makes no frames while the focus is away, so frame 31 is the first one after its
      // return.
      if (focus && frame == 31) seen.pausedWhenBack = Audio::paused();
    };
    EXPECT_EQ(RunApp(c), 0);
    return seen;
  };
  AppConfig first = Config();
  first.width = 400;
  first.height = 720;
  // Set together with width and height; the runs below that leave all three alone get the
  // remembered window.
  first.windowSize = true;
  // The runs depend on their order, as each starts from what the one before left in the profile.
  // Two presses bring this one back to a window, while the single press in b leaves full screen on
  // for c.
  Seen a = run(first, 2, true);
  EXPECT_EQ(a.first.width, 400);
  EXPECT_EQ(a.first.height, 720);
  EXPECT_FALSE(a.fullAtStart);
  // Stops the test before the indexing below if the run was too short for three samples.
  ASSERT_GE(a.afterF11.size(), 3u);
  EXPECT_EQ(a.afterF11[0], false);
  EXPECT_EQ(a.afterF11[1], true) << "F11: full screen";
  EXPECT_EQ(a.afterF11[2], false) << "F11 again: the window";
  EXPECT_TRUE(a.pausedWhenUnfocused) << "the sound holds while the window is away";
  EXPECT_FALSE(a.pausedWhenBack);

  Seen b = run(Config(), 1);  // no size given: the last run's
  EXPECT_EQ(b.first.width, 400);
  EXPECT_EQ(b.first.height, 720);
  EXPECT_EQ(b.first.x, a.first.x);
  EXPECT_EQ(b.first.y, a.first.y);
  EXPECT_FALSE(b.fullAtStart);

  Seen c = run(Config(), 0);  // left in full screen last time
  EXPECT_TRUE(c.fullAtStart);
  EXPECT_EQ(c.first.width, 400) << "the window it goes back to";

  AppConfig sized = Config();
  sized.width = 300;
  sized.height = 500;
  sized.windowSize = true;
  Seen d = run(sized, 1);
  EXPECT_EQ(d.first.width, 300);
  EXPECT_TRUE(d.fullAtStart) << "the full-screen choice stays";
  AppConfig full = Config();
  full.fullScreen = true;
  Seen e = run(full, 0);  // d left it windowed; --fullscreen starts full anyway
  EXPECT_TRUE(e.fullAtStart);
  // The size asked for in d was remembered in its turn, since e gives none.
  EXPECT_EQ(e.first.width, 300);
  SDL_QuitSubSystem(SDL_INIT_TIMER);
  SDL_setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

// A size the last run left that no display can show (a store another
// program wrote, a display since changed) is not opened: the default window
// opens, with a warning. One that fits opens as it was, without a word.
TEST_F(AppTest, ARememberedSizeNoDisplayHoldsIsIgnoredWithAWarning) {
  std::string saved = SDL_getenv("SDL_VIDEODRIVER") ? SDL_getenv("SDL_VIDEODRIVER") : "";
  SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);  // one display of 1024x768
  struct Case {
    int w, h;
    bool kept;
  } cases[] = {{9000, 9000, false}, {16384, 300, false}, {300, 1000, false}, {20000, 500, false},
               {1024, 768, true},   {400, 700, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
    std::filesystem::remove_all(dir_.path() + "/profile");
    std::filesystem::create_directories(dir_.path() + "/profile");
    PlayerPrefs::Open(dir_.path() + "/profile");
    PlayerPrefs::SetInt("WindowWidth", k.w);
    PlayerPrefs::SetInt("WindowHeight", k.h);
    PlayerPrefs::Save();
    PlayerPrefs::Close();
    AppConfig c = Config();
    c.headless = false;
    c.fps = 0;
    c.seconds = 0.1;
    Renderer::Placement first;
    c.onFrame = [&](double) {
      if (first.width == 0) Renderer::WindowPlacement(first);
    };
    LogCapture log;
    EXPECT_EQ(RunApp(c), 0);
    EXPECT_EQ(first.width, k.kept ? k.w : 540);
    EXPECT_EQ(first.height, k.kept ? k.h : 960);
    EXPECT_EQ(log.Contains("The remembered window size"), !k.kept);
  }
  SDL_setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

// More scripted key events in one frame than SDL's queue holds (65535):
// every one reaches the game, in order, as the queue drains, and none is
// dropped with a line of its own.
TEST_F(AppTest, ScriptedEventsBeyondTheEventQueueAllArrive) {
  constexpr int kPresses = 40000;  // 80000 events, all due in the first frame
  std::string script;
  script.reserve(kPresses * 40);
  for (int i = 0; i < kPresses; ++i) {
    const char* key = i % 2 ? "Left" : "Right";
    script += std::string("0 key down ") + key + "\n0 key up " + key + "\n";
  }
  AppConfig c = Config();
  c.seconds = 0.05;
  c.inputFile = dir_.Write("many.txt", script);
  c.recordFile = dir_.path() + "/many.input";
  LogCapture log;
  EXPECT_EQ(RunApp(c), 0);
  EXPECT_EQ(log.CountLevel(LogLevel::Error), 0);
  std::ifstream in(c.recordFile);
  std::string line;
  int seen = 0;
  bool inOrder = true;
  while (std::getline(in, line)) {
    const size_t at = line.find(" key ");
    if (at == std::string::npos) continue;
    const int press = seen / 2;
    const std::string want = std::string(seen % 2 ? "up " : "down ") + (press % 2 ? "Left" : "Right");
    inOrder = inOrder && line.substr(at + 5) == want;
    ++seen;
  }
  EXPECT_EQ(seen, 2 * kPresses) << "every scripted event is recorded as it reached the game";
  EXPECT_TRUE(inOrder);
}

TEST_F(AppTest, QuitRequestEndsTheLoopAndAFailedScreenshotIsAFailure) {
  AppConfig c = Config();
  c.seconds = -1;  // until quit
  // The folder does not exist, so the last frame cannot be saved. The run itself goes well, and
  // this alone must turn the code from 0 into 1.
  c.screenshot = dir_.path() + "/no/folder/last.png";
  SceneManager::Register("QuitScene", [](Scene& scene) {
    struct Quitter : Behaviour {
      int n = 0;
      void Update() override {
        // Quit does not cut the frame short: the counter, made after this object, still gets its
        // tenth update, and no eleventh follows.
        if (++n == 10) Application::Quit();
      }
    };
    scene.CreateObject("q").AddComponent<Quitter>();
    scene.CreateObject("f").AddComponent<FrameCounter>();
  });
  c.firstScene = "QuitScene";
  LogCapture log;
  EXPECT_EQ(RunApp(c), 1);
  EXPECT_EQ(g.frames, 10);
  EXPECT_TRUE(log.Contains("Cannot save screenshot"));
}

// SIGTERM and SIGINT end the game at any time: at the next frame as a quit,
// or, when the game is stuck in one step, within a couple of seconds anyway.
TEST_F(AppTest, StopSignalsEndTheGamePromptlyEvenInALongStep) {
  for (int sig : {SIGTERM, SIGINT}) {
    AppConfig c = Config();
    c.seconds = -1;  // until quit
    // Registered once per signal because the builder holds its own copy of sig; the second
    // registration takes over the name.
    SceneManager::Register("SignalScene", [sig](Scene& scene) {
      struct Signaller : Behaviour {
        int sig = 0, n = 0;
        void Update() override {
          // raise returns only after the handler has run, so the signal lands in the middle of an
          // update. That frame is still completed, which makes the count 5 and not 4.
          if (++n == 5) raise(sig);
        }
      };
      scene.CreateObject("s").AddComponent<Signaller>().sig = sig;
      scene.CreateObject("f").AddComponent<FrameCounter>();
    });
    c.firstScene = "SignalScene";
    g.frames = 0;
    LogCapture log;
    EXPECT_EQ(RunApp(c), 0) << sig;
    EXPECT_EQ(g.frames, 5) << "the loop ends at the next frame";
    EXPECT_TRUE(log.Contains(sig == SIGINT ? "SIGINT: quitting" : "SIGTERM: quitting"));
  }
  // In the fast style the child is forked and runs the statement at once, without starting the
  // test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto stuck = [this] {
    AppConfig c = Config();
    c.seconds = -1;
    SceneManager::Register("StuckScene", [](Scene& scene) {
      struct Stuck : Behaviour {
        void Update() override {
          raise(SIGTERM);
          // pause returns after a handled signal, so the loop goes straight back to sleep and the
          // update can never finish by itself.
          for (;;) pause();  // a step that never returns
        }
      };
      scene.CreateObject("s").AddComponent<Stuck>();
    });
    c.firstScene = "StuckScene";
    RunApp(c);
  };
  // Without the grace period the child would never end.
  EXPECT_EXIT(stuck(), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
