// The game in a real X window with no window manager (a bare Xvfb): F11 lays
// the picture over the whole screen and gives the window back as it was, and
// a window that lost the focus and was covered shows its picture again as
// soon as it is uncovered, without a click.
//
//   x_full_screen_test REEFPOP_EXE WORK_DIR
//
// Exit 0 on success, 77 (skipped) without Xvfb, 1 on a failure said on stderr.
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/smoke/x_window.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using xwindow::Fail;

constexpr int kScreenW = 800, kScreenH = 1000;


struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

Box Geometry(Display* d, Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(d, w, &a);
  Window child = 0;
  Box b{0, 0, a.width, a.height};
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &b.x, &b.y, &child);
  return b;
}

// The share of a grid of points inside `b` that the screen shows lit (the
// title's picture is; the bars, a dark slice and an undrawn window are not).
double LitShare(Display* d, Box b) {
  XImage* im = XGetImage(d, DefaultRootWindow(d), b.x, b.y, static_cast<unsigned>(b.w), static_cast<unsigned>(b.h),
                         AllPlanes, ZPixmap);
  if (!im) return 0.0;
  int lit = 0, all = 0;
  for (int gy = 1; gy < 16; ++gy)
    for (int gx = 1; gx < 9; ++gx, ++all) {
      const unsigned long p = XGetPixel(im, gx * b.w / 9, gy * b.h / 16);
      lit += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3 > 40;
    }
  XDestroyImage(im);
  return static_cast<double>(lit) / all;
}

bool Same(Box a, Box b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

std::string Text(Box b) {
  return std::to_string(b.w) + "x" + std::to_string(b.h) + "+" + std::to_string(b.x) + "+" + std::to_string(b.y);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: x_full_screen_test REEFPOP_EXE WORK_DIR");
  const std::string exe = argv[1];
  const fs::path dir = argv[2];
  fs::remove_all(dir);
  fs::create_directories(dir);
  xwindow::Server x = xwindow::StartXvfb(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", 250);
  if (!x.connection) {
    std::printf("%s: skipped\n", x.why.c_str());
    return 77;
  }
  Display* d = x.connection;
  // F11 on the game's own clock (which stands still while the window is away).
  const fs::path script = dir / "f11.txt";
  std::ofstream(script) << "1.5 key down F11\n1.55 key up F11\n3.5 key down F11\n3.55 key up F11\n";
  pid_t game = xwindow::Spawn({exe, "--scene", "Title", "--seconds", "30", "--window", "360x640", "--profile",
                               (dir / "profile").string(), "--log", (dir / "game.log").string(), "--input",
                               script.string()},
                              {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                               "XDG_DATA_HOME=" + (dir / "data").string()});
  auto stop = [&] {
    XCloseDisplay(d);
    kill(game, SIGTERM);
    waitpid(game, nullptr, 0);
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
  };
  const Window w = xwindow::WaitForGameWindow(d);
  if (!w) {
    stop();
    return Fail("the game's window never showed on " + x.display);
  }
  std::this_thread::sleep_for(800ms);
  const Box windowed = Geometry(d, w);
  if (windowed.w != 360 || windowed.h != 640) {
    stop();
    return Fail("the window opened at " + Text(windowed));
  }
  std::this_thread::sleep_for(1700ms);  // past the first F11
  const Box full = Geometry(d, w);
  const double fullLit = LitShare(d, {(kScreenW - 562) / 2, 0, 562, kScreenH});
  std::this_thread::sleep_for(2000ms);  // past the second
  const Box back = Geometry(d, w);
  if (!Same(full, {0, 0, kScreenW, kScreenH}) || fullLit < 0.5) {
    stop();
    return Fail("full screen: the window is " + Text(full) + ", " + std::to_string(fullLit * 100) +
                "% of the picture's place lit");
  }
  if (!Same(back, windowed)) {
    stop();
    return Fail("back from full screen at " + Text(back) + ", not " + Text(windowed));
  }
  const double before = LitShare(d, back);
  // Another window takes the focus and covers the game's; it goes away.
  Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), back.x - 10, back.y - 10,
                                     static_cast<unsigned>(back.w + 20), static_cast<unsigned>(back.h + 20), 0, 0,
                                     BlackPixel(d, DefaultScreen(d)));
  XMapRaised(d, cover);
  XSync(d, False);
  std::this_thread::sleep_for(300ms);
  XSetInputFocus(d, cover, RevertToNone, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(500ms);
  XUnmapWindow(d, cover);
  XSync(d, False);
  std::this_thread::sleep_for(800ms);
  const double uncovered = LitShare(d, back);
  stop();
  if (before < 0.5) return Fail("the window showed " + std::to_string(before * 100) + "% lit before it was covered");
  if (uncovered < 0.5)
    return Fail("uncovered while away, the window shows " + std::to_string(uncovered * 100) + "% of its picture");
  std::printf("full screen %s and back to %s; uncovered while away: %.0f%% lit\n", Text(full).c_str(),
              Text(back).c_str(), uncovered * 100);
  return 0;
}
