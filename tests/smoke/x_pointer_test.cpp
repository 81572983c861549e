// The game in a real X window takes the pointer as it comes: on its own Xvfb,
// a press, forty moves and a release reach the game (written back by its
// --record) in order and without delay. The event pump skips asking the
// server when its connection is quiet; this is what that must never lose.
//
//   x_pointer_test REEFPOP_EXE WORK_DIR
//
// Exit 0 on success, 77 (skipped) without Xvfb, 1 on a failure said on stderr.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/smoke/x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using xwindow::Fail;
using xwindow::Spawn;

void SendButton(Display* d, Window w, int type, int x, int y) {
  XEvent e{};
  e.xbutton.type = type;
  e.xbutton.display = d;
  e.xbutton.window = w;
  e.xbutton.root = DefaultRootWindow(d);
  e.xbutton.x = x;
  e.xbutton.y = y;
  e.xbutton.button = Button1;
  e.xbutton.same_screen = True;
  e.xbutton.time = CurrentTime;
  XSendEvent(d, w, True, ButtonPressMask | ButtonReleaseMask, &e);
  XSync(d, False);
}


}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: x_pointer_test REEFPOP_EXE WORK_DIR");
  const std::string exe = argv[1];
  const fs::path dir = argv[2];
  fs::remove_all(dir);
  fs::create_directories(dir);
  xwindow::Server x = xwindow::StartXvfb("800x1000x24");
  if (!x.connection) {
    std::printf("%s: skipped\n", x.why.c_str());
    return 77;
  }
  Display* d = x.connection;
  const fs::path record = dir / "record.txt";
  pid_t game = Spawn({exe, "--scene", "Game", "--seconds", "8", "--seed", "3", "--profile", (dir / "profile").string(),
                      "--log", (dir / "game.log").string(), "--record", record.string()},
                     {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                      "XDG_DATA_HOME=" + (dir / "data").string()});
  auto stop = [&] {
    kill(game, SIGTERM);
    waitpid(game, nullptr, 0);
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
  };
  const Window w = xwindow::WaitForGameWindow(d);
  if (!w) {
    XCloseDisplay(d);
    stop();
    return Fail("the game's window never showed on " + x.display);
  }
  // The level's tutorial is up first: press and drag over the board below it.
  std::this_thread::sleep_for(3s);
  XWarpPointer(d, None, w, 0, 0, 0, 0, 100, 300);
  XSync(d, False);
  std::this_thread::sleep_for(50ms);
  SendButton(d, w, ButtonPress, 100, 300);
  constexpr int kMoves = 40;
  for (int i = 1; i <= kMoves; ++i) {
    XWarpPointer(d, None, w, 0, 0, 0, 0, 100 + i * 8, 300 + i * 5);
    XSync(d, False);
    std::this_thread::sleep_for(37ms);
  }
  SendButton(d, w, ButtonRelease, 100 + kMoves * 8, 300 + kMoves * 5);
  XCloseDisplay(d);
  int status = 0;
  waitpid(game, &status, 0);
  kill(x.pid, SIGTERM);
  waitpid(x.pid, nullptr, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the game did not end well");

  // "TIME down X Y", "TIME move X Y" ..., "TIME up X Y".
  std::ifstream in(record);
  std::vector<double> moves;
  int downs = 0, ups = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    char kind[16] = {};
    double t = 0;
    if (std::sscanf(line.c_str(), "%lf %15s", &t, kind) != 2) continue;
    const std::string k = kind;
    if (k == "down") ++downs;
    if (k == "up") ++ups;
    if (k == "move") {
      if (downs != 1 || ups != 0) return Fail("a move outside the press: " + line);
      moves.push_back(t);
    }
  }
  if (downs != 1 || ups != 1) return Fail("press and release: " + std::to_string(downs) + " and " + std::to_string(ups));
  // Moves within one frame are one (a slow frame on a busy machine may join
  // two); a pump that leaves the server unasked joins them by the handful.
  if (static_cast<int>(moves.size()) < kMoves * 4 / 5)
    return Fail("only " + std::to_string(moves.size()) + " of " + std::to_string(kMoves) + " moves reached the game");
  for (size_t i = 1; i < moves.size(); ++i)
    if (moves[i] - moves[i - 1] > 0.25)  // sent every 37 ms
      return Fail("a move came " + std::to_string(moves[i] - moves[i - 1]) + " s after the one before");
  std::printf("%zu moves, the press and the release reached the game\n", moves.size());
  return 0;
}
