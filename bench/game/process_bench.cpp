// Whole-process runs of the game, headless: wall time against game time, and
// the peak resident memory. Prints one line per run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// status is the child's exit code, or -1 when it did not exit by itself, for example when a signal
// ended it. maxRssKb is in kilobytes, the unit Linux uses for ru_maxrss.
struct Result {
  int status = -1;
  double wall = 0;
  long maxRssKb = 0;
};

// Forks, runs args[0] in the child and waits for it to end. args must not be empty, and args[0]
// has to be a path, since execv does not search PATH. The wall time includes the fork and the
// program's own start.
Result Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the call. execv wants char* but does
  // not change the text, hence the cast.
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  std::fflush(stdout);  // or the child would write our buffer again
  pid_t pid = fork();
  if (pid == 0) {
    // The game's own log goes to its --log file; keep this report readable.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent; 127 is the shell's code for a command that could not be run.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the largest
  // peak among the runs so far, so a small run after a big one would show the big one's memory.
  wait4(pid, &status, 0, &usage);
  Result r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.maxRssKb = usage.ru_maxrss;
  return r;
}

// gameSeconds is the time asked for with --seconds, not a measured one: 60 s of game in 1.5 s of
// wall time prints as 40x.
void Report(const char* name, double gameSeconds, const Result& r) {
  std::printf("%-34s exit %d  wall %.3f s  game %.0f s  %.0fx real time  peak RSS %.1f MB\n", name, r.status, r.wall,
              gameSeconds, gameSeconds / r.wall, r.maxRssKb / 1024.0);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  fs::path tmp = fs::temp_directory_path() / "reefpop-process-bench";
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  const std::string exe = REEFPOP_EXE;
  const std::string data = REEFPOP_BENCH_DATA;

  Result idle = Run({exe, "--headless", "--scene", "Game", "--seconds", "60", "--profile", (tmp / "idle").string(),
                     "--log", (tmp / "idle.log").string()});
  Report("60 s on the game scene", 60, idle);

  Result shots = Run({exe, "--headless", "--scene", "Game", "--seconds", "130", "--seed", "3", "--dump-state", (tmp / "shots.json").string(), "--profile",
                      (tmp / "shots").string(), "--input", data + "/thirty_shots.txt", "--log",
                      (tmp / "shots.log").string()});
  Report("30 shots with continuous aiming", 130, shots);
  std::printf("  shots fired: see %s (\"Shoot : \" lines) and %s\n", (tmp / "shots.log").c_str(),
              (tmp / "shots.json").c_str());

  Result windowless = Run({exe, "--headless", "--scene", "Game", "--seconds", "20", "--profile",
                           (tmp / "shot").string(), "--screenshot", (tmp / "shot.png").string()});
  Report("20 s and a screenshot", 20, windowless);
  // The OR is 0 only when all three codes are 0; a -1 has all its bits set, so no other code can
  // hide it.
  return (idle.status | shots.status | windowless.status) == 0 ? 0 : 1;
}
