// The title screen over time, headless, and the start of the app:
//
//   title_bench startup [--runs N]     exec to the first drawn frame of the
//                                      loading scene, in a window (software
//                                      renderer; SDL's off-screen driver, or
//                                      the X server of $DISPLAY when set)
//   title_bench intro [--runs N]       the title's intro drawn in an off-screen
//                                      540x960 window (software renderer, our
//                                      dirty-region drawing; the display
//                                      server's part is not in it): frame
//                                      work of update and drawing, by step
//   title_bench soak [--minutes N]     the title left open N minutes of game
//                                      time (default 10): frame work, objects,
//                                      calls, routines and memory each minute
//   title_bench reenter [--times N]    N times title → level → title (default
//                                      1000): objects and memory every 100
//
// Prints one line per sample; the figures go on the issue, not into tests.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/tween.h"
#include "engine/window.h"
#include "game/title/ui_manager.h"
#include "platform/clients.h"
#include "scenes/scenes.h"

namespace fs = std::filesystem;
using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

// The second number in statm is the resident set in pages, so it is scaled by the page size: 25600
// pages of 4096 bytes give 100.0 MB. Both counts start at 0, so a file that cannot be read gives
// 0.
double RssMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The game's runtime in this process, headless, on a fresh profile.
class Headless {
 public:
  // With drawn set, the same runtime gets a real renderer on SDL's off-screen driver. SDL reads
  // SDL_VIDEODRIVER when its video starts, so the variable must be in the environment before
  // Renderer::Init.
  explicit Headless(bool drawn = false) {
    Debug::SetEcho(false);
    Application::SetHeadless(!drawn);
    Renderer::Options o;
    o.headless = !drawn;
    if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Renderer::Init(o)) std::fprintf(stderr, "no window for the renderer\n");
    // The process id keeps two benches running at once out of each other's profile. Ids are
    // reused, so a folder left under the same name is cleared first.
    root_ = fs::temp_directory_path() / ("reefpop-title-bench-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "profile");
    Resources::SetRoots({REEFPOP_SOURCE_RESOURCES, REEFPOP_GENERATED_RESOURCES});
    PlayerPrefs::Open((root_ / "profile").string());
    // A fixed seed starts the engine's random numbers at the same point in every process, which
    // keeps figures comparable.
    Random::InitState(7);
    InstallDesktopClients();
    RegisterScenes();
  }
  // The prefs were opened inside root_, so they are closed before the folder is deleted.
  ~Headless() {
    Runtime::Reset();
    PlayerPrefs::Close();
    fs::remove_all(root_);
  }
  // One frame; returns its work in microseconds.
  static double Frame(bool drawn = false) {
    // Each tick advances game time by a fixed 1/60 s however long the work takes, and no sleep is
    // added here, so minutes of game time pass as fast as the machine can compute them. When
    // drawn, DrawFrame is handed to Tick as its callback and its cost falls inside the measured
    // span.
    const auto start = Clock::now();
    if (drawn) Runtime::Get().Tick(1.f / 60.f, [] { Renderer::DrawFrame(); });
    else Runtime::Get().Tick(1.f / 60.f);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }

 private:
  fs::path root_;
};

// Here at is the minute or the round the sample belongs to, printed without decimals.
void PrintCounts(const char* what, double at) {
  const Runtime::Counts c = Runtime::Get().counts();
  std::printf("%s %8.0f  objects %5zu  behaviours %5zu  calls %4zu  routines %3zu  tweens %4d  rss %6.1f MB\n", what,
              at, c.objects, c.behaviours, c.calls, c.routines, Tween::ActiveCount(), RssMb());
}

// Takes the values by copy, so sorting leaves the caller's frames in time order. The index is size
// * p / 100, held to the last element: of 200 values p99 is index 198, and p100 would be 200 but
// becomes 199, the maximum. No values give 0.
double Percentile(std::vector<double> v, int p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(p) / 100)];
}

// One runtime serves all the runs and only the scene is loaded again, so what the first run has
// cached is there for the later ones. Frame times are kept in microseconds and divided by 1000
// when printed.
int Intro(int runs) {
  Headless app(true);
  std::printf("The title's intro drawn off-screen at 540x960, %d runs (frame work: update and drawing)\n", runs);
  std::vector<double> all;
  for (int run = 0; run < runs; ++run) {
    SceneManager::LoadSceneNow("Title");
    std::vector<std::pair<UIManager::uiState, double>> frames;
    bool done = false;
    // Ends with the frame that shows the start button, or after 720 frames (12 s of game time) if
    // it never appears.
    for (int i = 0; i < 60 * 12 && !done; ++i) {
      const double w = Headless::Frame(true);
      // Looked up again after every frame. The state is read once the tick is over, so a frame
      // that changes the step counts towards the new one; a frame without a UIManager is booked
      // under Enjoy.
      const UIManager* ui = SceneManager::GetActiveScene().FindObjectOfType<UIManager>();
      frames.emplace_back(ui ? ui->state : UIManager::uiState::Enjoy, w);
      done = ui && ui->objStartButton && ui->objStartButton->activeSelf();
    }
    std::vector<double> run_;
    for (auto& f : frames) run_.push_back(f.second);
    std::printf("run %d: %zu frames to the start button, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", run + 1,
                frames.size(), Percentile(run_, 50) / 1000, Percentile(run_, 99) / 1000,
                Percentile(run_, 100) / 1000);
    // Walks the states by number up to Title; those that no frame ended in print nothing.
    for (int s = 0; s <= static_cast<int>(UIManager::uiState::Title); ++s) {
      std::vector<double> step;
      for (auto& f : frames)
        if (static_cast<int>(f.first) == s) step.push_back(f.second);
      if (!step.empty())
        std::printf("  %-10s %3zu frames  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n",
                    ToString(static_cast<UIManager::uiState>(s)).c_str(), step.size(), Percentile(step, 50) / 1000,
                    Percentile(step, 99) / 1000, Percentile(step, 100) / 1000);
    }
    if (run > 0) all.insert(all.end(), run_.begin(), run_.end());  // the first reads and rasterises the sprites
  }
  // Run 0 is printed as run 1, so the pooled frames start at run 2. With a single run there are
  // none and the line is left out.
  if (!all.empty())
    std::printf("runs 2..%d together: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", runs, Percentile(all, 50) / 1000,
                Percentile(all, 99) / 1000, Percentile(all, 100) / 1000);
  return 0;
}

// A fraction of a minute is dropped: 2.5 gives two samples.
int Soak(double minutes) {
  Headless app;
  SceneManager::LoadSceneNow("Title");
  std::printf("The title, %.0f minutes of game time headless (frame work per minute: mean, p99, max)\n", minutes);
  for (int minute = 1; minute <= static_cast<int>(minutes); ++minute) {
    std::vector<double> work;
    // 3600 frames of 1/60 s are one minute of game time.
    for (int i = 0; i < 60 * 60; ++i) work.push_back(Headless::Frame());
    std::sort(work.begin(), work.end());
    double sum = 0;
    for (double w : work) sum += w;
    // After the sort p99 is index 3564 of 3600 and the maximum is the last. The line stays open
    // for PrintCounts to finish.
    std::printf("minute %2d  work mean %6.1f us  p99 %6.1f us  max %7.1f us  ", minute, sum / work.size(),
                work[work.size() * 99 / 100], work.back());
    PrintCounts("", minute);
  }
  return 0;
}

int Reenter(int times) {
  Headless app;
  std::printf("Title -> level -> title, %d times headless (1 s in each)\n", times);
  for (int i = 1; i <= times; ++i) {
    SceneManager::LoadSceneNow("Title");
    for (int f = 0; f < 60; ++f) Headless::Frame();
    SceneManager::LoadSceneNow("Game");
    for (int f = 0; f < 60; ++f) Headless::Frame();
    // Round 1 is the figure to compare with; 250 rounds give samples at 1, 100 and 200. Each is
    // taken on a freshly loaded title after one frame, so the counts describe the same scene every
    // time and growth between them is what stayed behind.
    if (i == 1 || i % 100 == 0) {
      SceneManager::LoadSceneNow("Title");
      Headless::Frame();
      PrintCounts("entry", i);
    }
  }
  return 0;
}

// Starts the game and reads from its log when the first frame was drawn.
int Startup(int runs) {
  const fs::path dir = fs::temp_directory_path() / ("reefpop-startup-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const bool x11 = std::getenv("DISPLAY") != nullptr;
  // Set in this process, the variables reach the game through the environment it inherits across
  // fork and exec.
  if (!x11) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::printf("Exec to the first drawn frame of the loading scene (%s), %d runs\n",
              x11 ? "X server of $DISPLAY" : "SDL off-screen window", runs);
  std::vector<double> firsts, wholes;
  // Makes runs + 1 passes, as pass 0 is not counted.
  for (int run = 0; run <= runs; ++run) {
    const std::string log = (dir / "run.log").string();
    // Without this, a game that failed to start could be credited with the previous run's mark.
    fs::remove(log);
    const std::string profile = (dir / ("profile" + std::to_string(run))).string();
    // Text still buffered at the fork would be copied into the child and written a second time
    // when its stdout is reopened.
    std::fflush(stdout);
    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(REEFPOP_EXE, REEFPOP_EXE, "--scene", "Loading", "--frames", "1", "--profile", profile.c_str(), "--log",
            log.c_str(), static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit leaves without running the exit handlers copied from
      // the parent, and the 127 makes the parent report the run as failed.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double whole = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::ifstream in(log);
    std::string line;
    double drawnAt = -1;
    const std::string mark = "First frame drawn at steady ";
    while (std::getline(in, line))
      if (auto at = line.find(mark); at != std::string::npos) drawnAt = std::stod(line.substr(at + mark.size()));
    if (drawnAt < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("run %d: no first frame (exit %d)\n", run, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return 1;
    }
    // The steady clock on Linux is shared by all processes, so the game's logged time and the
    // start taken here before the fork can be subtracted. Both are in milliseconds: a mark at
    // 500250.0 with a start at 500000.0 gives 250.0 ms.
    const double first = drawnAt - std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
    if (run == 0) continue;  // the first warms the disk cache
    firsts.push_back(first);
    wholes.push_back(whole);
    std::printf("run %2d  first frame %6.1f ms  whole process %6.1f ms\n", run, first, whole);
  }
  std::sort(firsts.begin(), firsts.end());
  // With an even number of runs the median is the upper of the two middle values, index 5 of 10.
  std::printf("first frame: min %.1f ms, median %.1f ms, max %.1f ms\n", firsts.front(), firsts[firsts.size() / 2],
              firsts.back());
  fs::remove_all(dir);
  return 0;
}

}  // namespace

// The number is taken by position, as the third argument: "soak --minutes 30" gives 30. If it is
// missing, not a number, zero or negative, the mode's default applies. An unknown mode prints the
// usage and exits with 2.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const double value = argc > 3 ? std::atof(argv[3]) : -1;
  if (mode == "soak") return Soak(value > 0 ? value : 10);
  if (mode == "intro") return Intro(value > 0 ? static_cast<int>(value) : 4);
  if (mode == "reenter") return Reenter(value > 0 ? static_cast<int>(value) : 1000);
  if (mode == "startup") return Startup(value > 0 ? static_cast<int>(value) : 10);
  std::fprintf(stderr, "usage: title_bench startup [--runs N] | intro [--runs N] | soak [--minutes N] | reenter [--times N]\n");
  return 2;
}
