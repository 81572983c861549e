// Whether the display may have something for the event pump. Under X, SDL's
// pump asks the server every time (a flush and a read, several system calls)
// even when nothing came; a game drawing 60 frames a second pays for that in
// every frame. Here one look at the connection (what Xlib has queued, and one
// poll of its socket) tells whether there is anything to read. SDL's own timed
// work in the pump (focus changes it holds back, the screensaver, pads coming
// and going) still runs: the pump is never left out for longer than a tenth
// of a second.
#include "engine/display_events.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(REEFPOP_HAVE_X11)
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace engine::detail {
namespace {

constexpr uint64_t kLongestSkipMs = 100;

struct Watch {
  SDL_Window* window = nullptr;  // the window the connection was looked up for
  bool x11 = false;
#if defined(REEFPOP_HAVE_X11)
  Display* display = nullptr;
#endif
  uint64_t lastPump = 0;
};

Watch& W() {
  static Watch w;
  return w;
}

void LookUp(Watch& w, SDL_Window* window) {
  w.window = window;
  w.x11 = false;
#if defined(REEFPOP_HAVE_X11)
  w.display = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display) {
    w.display = info.info.x11.display;
    w.x11 = true;
  }
#endif
}

bool ConnectionHasEvents(Watch& w) {
#if defined(REEFPOP_HAVE_X11)
  if (XEventsQueued(w.display, QueuedAlready) > 0) return true;
  pollfd p{ConnectionNumber(w.display), POLLIN, 0};
  return poll(&p, 1, 0) != 0;  // readable, closed or an error: let SDL see to it
#else
  (void)w;
  return true;
#endif
}

}  // namespace

bool DisplayMayHaveEvents(SDL_Window* window) {
  Watch& w = W();
  if (window != w.window) LookUp(w, window);
  const uint64_t now = SDL_GetTicks64();
  if (!w.x11 || now - w.lastPump >= kLongestSkipMs || ConnectionHasEvents(w)) {
    w.lastPump = now;
    return true;
  }
  return false;
}

void ForgetDisplay() { W() = Watch{}; }

bool WindowManagerRuns(SDL_Window* window) {
#if defined(REEFPOP_HAVE_X11)
  Watch& w = W();
  if (window != w.window) LookUp(w, window);
  if (!w.x11) return true;
  // A window manager after the EWMH names its check window on the root.
  const Atom check = XInternAtom(w.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int got = XGetWindowProperty(w.display, DefaultRootWindow(w.display), check, 0, 1, False, AnyPropertyType,
                                     &type, &format, &items, &after, &data);
  if (data) XFree(data);
  return got == Success && type != None && items > 0;
#else
  (void)window;
  return true;
#endif
}

}  // namespace engine::detail
