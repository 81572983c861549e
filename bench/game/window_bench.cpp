// Whole-process runs of the game in a real window: a virtual X server
// (Xvfb) per run, the game drawing with SDL's software renderer, and for a
// stretch of steady play the CPU share of one core taken by the game and by
// the X server, the frame rate, the 99th-percentile frame work and the peak
// resident memory.
//
//   window_bench [--seconds N] [--runs N] [--baseline OTHER_REEFPOP]
//
// Scenes: a level with the aim moving all the time, the idle board, the
// title (when the build has it) and the level with the aim moving in a
// 1440x2560 window. With --baseline, every run is repeated with another
// build of the game (an older commit) for comparison; figures the other
// build does not log are shown as "-".
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/smoke/x_window.h"

namespace fs = std::filesystem;

namespace {

struct Scenario {
  std::string name;
  std::string scene;
  std::string script;  // input script file, or empty
  int width = 540, height = 960;
};

struct Figures {
  bool ran = false;
  int exit = -1;
  double gameCpu = 0, xCpu = 0;  // share of one core, percent
  std::optional<double> fps, p99, cpuP99;
  double rssMb = 0;
};

double Ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return utime + stime;
}

double PeakRssMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

using xwindow::Spawn;

// Resizes the game's window as a window manager would (the game takes the
// new size like any resize); true once the window has that size.
bool Resize(const std::string& display, int w, int h) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool done = false;
  if (Window win = xwindow::FindGameWindow(d, DefaultRootWindow(d))) {
    XWindowAttributes at{};
    if (XGetWindowAttributes(d, win, &at) && at.map_state == IsViewable) {
      if (at.width == w && at.height == h) {
        done = true;
      } else {
        XResizeWindow(d, win, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(d, False);
      }
    }
  }
  XCloseDisplay(d);
  return done;
}

// "Frames after the first 2 s: 720 in 12.03 s (59.8 fps), frame work p50 0.67 ms, p99 3.91 ms;
//  CPU p50 0.50 ms, p99 1.20 ms"
void ReadFrames(const fs::path& log, Figures& f) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Frames after", 0) != 0) continue;
    size_t a = line.find(" s ("), b = line.find("p99 "), c = line.find("CPU p50");
    if (a != std::string::npos) f.fps = std::atof(line.c_str() + a + 4);
    if (b != std::string::npos) f.p99 = std::atof(line.c_str() + b + 4);
    if (c != std::string::npos && (b = line.find("p99 ", c)) != std::string::npos) f.cpuP99 = std::atof(line.c_str() + b + 4);
  }
}

// A game without that line (an older build) logs "GetMouseButton" once a
// frame while the pointer is held: its frame rate over the held stretch.
void FramesFromAimLines(const fs::path& log, double heldSeconds, Figures& f) {
  if (f.fps || heldSeconds <= 0) return;
  std::ifstream in(log);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line == "GetMouseButton";
  if (n > 0) f.fps = n / heldSeconds;
}

Figures RunOne(const std::string& exe, const Scenario& sc, bool paced, double warmup, double measure, int displayNo,
               const fs::path& dir) {
  Figures f;
  const std::string display = ":" + std::to_string(displayNo);
  fs::remove(fs::path("/tmp/.X11-unix") / ("X" + std::to_string(displayNo)));
  pid_t xvfb = Spawn({"Xvfb", display, "-screen", "0", "1500x2600x24", "-nolisten", "tcp"}, {});
  for (int i = 0; i < 100 && !fs::exists(fs::path("/tmp/.X11-unix") / ("X" + std::to_string(displayNo))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  fs::path profile = dir / "profile";
  fs::remove_all(profile);
  fs::path log = dir / "game.log";
  fs::remove(log);
  const double total = warmup + measure + 1.0;
  std::vector<std::string> args = {exe, "--scene", sc.scene, "--seconds", std::to_string(total), "--seed", "3",
                                   "--profile", profile.string(), "--log", log.string()};
  if (!sc.script.empty()) args.insert(args.end(), {"--input", sc.script});
  if (paced) args.insert(args.end(), {"--fps", "60"});
  std::string displayEnv = "DISPLAY=" + display;
  // The games services' folder of the run goes under the bench's, not the user's.
  pid_t game = Spawn(args, {displayEnv, "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + (dir / "data").string()});
  if (sc.width != 540 || sc.height != 960) {
    for (int i = 0; i < 60; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (Resize(display, sc.width, sc.height)) break;
    }
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  double g0 = Ticks(game), x0 = Ticks(xvfb);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(measure));
  double g1 = Ticks(game), x1 = Ticks(xvfb);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.rssMb = PeakRssMb(game);
  int status = 0;
  const bool early = waitpid(game, &status, WNOHANG) == game;  // gone before the stretch ended
  if (!early) waitpid(game, &status, 0);
  kill(xvfb, SIGTERM);
  waitpid(xvfb, nullptr, 0);
  f.ran = true;
  f.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (early && f.exit == 0) f.exit = -2;
  f.gameCpu = 100.0 * (g1 - g0) / hz / wall;
  f.xCpu = 100.0 * (x1 - x0) / hz / wall;
  ReadFrames(log, f);
  if (!sc.script.empty() && sc.name.find("aim") != std::string::npos) FramesFromAimLines(log, total - 3.5, f);
  return f;
}

std::string Opt(const std::optional<double>& v, const char* fmt) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

void Print(const std::string& scenario, const std::string& build, const Figures& f) {
  if (f.exit == 5) {
    std::printf("%-28s %-16s no such scene in this build\n", scenario.c_str(), build.c_str());
    return;
  }
  std::printf("%-28s %-16s game %5.1f%%  X %5.1f%%  fps %6s  p99 %6s ms (CPU %5s ms)  peak RSS %5.1f MB%s\n",
              scenario.c_str(), build.c_str(), f.gameCpu, f.xCpu, Opt(f.fps, "%.1f").c_str(), Opt(f.p99, "%.2f").c_str(),
              Opt(f.cpuP99, "%.2f").c_str(), f.rssMb,
              f.exit == 0 ? "" : f.exit == -2 ? "  (ended early)" : "  (exit code not 0)");
}

// The aim swept back and forth all the time, after pressing the tutorial's
// OK (a fresh profile shows it first).
void WriteScripts(const fs::path& dir, double seconds) {
  std::ofstream aim(dir / "aim.txt");
  aim << "2.600 down 0.000 -1.400\n2.650 up 0.000 -1.400\n3.500 down 0.000 -1.500\n";
  for (double t = 3.5 + 1.0 / 60.0; t < seconds; t += 1.0 / 60.0) {
    double a = std::sin((t - 3.5) * 1.3) * 1.1;
    char line[64];
    std::snprintf(line, sizeof line, "%.4f move %.3f %.3f\n", t, 3.0 * std::sin(a), -3.8 + 3.0 * std::cos(a));
    aim << line;
  }
  std::ofstream(dir / "idle.txt") << "2.600 down 0.000 -1.400\n2.650 up 0.000 -1.400\n";
}

// The median of the runs' figures, each taken alone (the runs vary with
// what else the machine does; the median is what a run usually shows).
Figures Median(const std::vector<Figures>& runs) {
  // Of the runs that have the figure.
  auto midOpt = [&](auto get) -> std::optional<double> {
    std::vector<double> v;
    for (const Figures& f : runs)
      if (std::optional<double> x = get(f)) v.push_back(*x);
    if (v.empty()) return std::nullopt;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto mid = [&](auto get) { return *midOpt([&](const Figures& f) { return std::optional<double>(get(f)); }); };
  Figures m = runs.front();
  m.gameCpu = mid([](const Figures& f) { return f.gameCpu; });
  m.xCpu = mid([](const Figures& f) { return f.xCpu; });
  m.rssMb = mid([](const Figures& f) { return f.rssMb; });
  m.fps = midOpt([](const Figures& f) { return f.fps; });
  m.p99 = midOpt([](const Figures& f) { return f.p99; });
  m.cpuP99 = midOpt([](const Figures& f) { return f.cpuP99; });
  for (const Figures& f : runs)
    if (f.exit != 0) m.exit = f.exit;
  return m;
}

// The run that took the least of the game's CPU, its figures as they were.
// Other work on the machine only ever adds to a run's CPU time (its caches,
// memory and cores are shared, and a busy host leaves the game's memory cold
// after every sleep), so this is the nearest to what the game costs by
// itself, as on a player's own computer; the median is what a run here
// usually shows.
Figures Best(const std::vector<Figures>& runs) {
  return *std::min_element(runs.begin(), runs.end(),
                           [](const Figures& a, const Figures& b) { return a.gameCpu < b.gameCpu; });
}

}  // namespace

int main(int argc, char** argv) {
  double measure = 10.0;
  int runs = 1;
  std::string baseline;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) measure = std::atof(argv[++i]);
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--baseline" && i + 1 < argc) baseline = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--runs N] [--baseline OTHER_REEFPOP]\n", argv[0]);
      return 2;
    }
  }
  const double warmup = 5.0;
  fs::path dir = fs::temp_directory_path() / ("reefpop-window-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  WriteScripts(dir, warmup + measure + 2.0);
  const std::string aim = (dir / "aim.txt").string(), idle = (dir / "idle.txt").string();
  std::vector<Scenario> scenarios = {
      {"level, aim moving 540x960", "Game", aim},
      {"idle board 540x960", "Game", idle},
      {"title 540x960", "Title", ""},
      {"level, aim moving 1440x2560", "Game", aim, 1440, 2560},
  };
  std::printf("CPU: share of one core over %.0f s of steady play after %.0f s; fps and p99 frame work (wall clock, and\n"
              "CPU time of the game's main thread) as the game logs them%s\n",
              measure, warmup, runs > 1 ? "; each run, then the median of the runs and the run that took\nthe least CPU" : "");
  const int displayNo = 150 + getpid() % 100;
  int failures = 0;
  for (const Scenario& sc : scenarios) {
    // Runs of this build and the other one take turns, so both see the same
    // minutes of the machine.
    std::vector<Figures> now, before;
    for (int r = 0; r < runs; ++r) {
      now.push_back(RunOne(REEFPOP_EXE, sc, true, warmup, measure, displayNo, dir));
      Print(sc.name, "this", now.back());
      failures += now.back().exit != 0 && now.back().exit != 5;
      if (!baseline.empty()) {
        before.push_back(RunOne(baseline, sc, false, warmup, measure, displayNo, dir));
        Print(sc.name, "baseline", before.back());
      }
    }
    if (runs > 1) {
      Print(sc.name, "this, median", Median(now));
      if (!before.empty()) Print(sc.name, "baseline, median", Median(before));
      Print(sc.name, "this, best", Best(now));
      if (!before.empty()) Print(sc.name, "baseline, best", Best(before));
    }
  }
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
