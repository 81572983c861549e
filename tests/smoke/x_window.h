// Running the game on an X server of one's own and finding its window: the X
// pointer test and the windowed benchmark share these.
#pragma once

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xwindow {

// A test's failure: its reason on stderr, and the exit code that says so.
inline int Fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

// Starts a program with the extra environment given, its output thrown away.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::fflush(stdout);  // or the child would write our buffer again
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// An X server of one's own: Xvfb with one screen of `screen` ("800x1000x24")
// on a display numbered after this process (`salt` keeps two tests that run
// together apart). `connection` is null when there is no Xvfb or it did not
// start (`why` says which; the server is stopped then).
struct Server {
  pid_t pid = -1;
  Display* connection = nullptr;
  std::string display;  // ":N"
  std::string why;
};

inline Server StartXvfb(const std::string& screen, int salt = 0) {
  Server x;
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
    x.why = "no Xvfb";
    return x;
  }
  const int number = 200 + (getpid() + salt) % 500;
  x.display = ":" + std::to_string(number);
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  std::remove(socket.c_str());
  x.pid = Spawn({"Xvfb", x.display, "-screen", "0", screen, "-nolisten", "tcp"}, {});
  for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50'000);
  if (access(socket.c_str(), F_OK) == 0) x.connection = XOpenDisplay(x.display.c_str());
  if (!x.connection) {
    kill(x.pid, SIGTERM);
    waitpid(x.pid, nullptr, 0);
    x.pid = -1;
    x.why = "Xvfb did not start on " + x.display + " here";
  }
  return x;
}

// The game's window under `w`: the window named "Reef Pop"; 0 when none.
inline Window FindGameWindow(Display* d, Window w) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = std::strcmp(name, "Reef Pop") == 0;
    XFree(name);
    if (match) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindGameWindow(d, children[i]);
  if (children) XFree(children);
  return found;
}

// The game's window once it shows, waiting up to ten seconds; 0 if it never does.
inline Window WaitForGameWindow(Display* d) {
  Window w = 0;
  for (int i = 0; i < 200 && !w; ++i) {
    w = FindGameWindow(d, DefaultRootWindow(d));
    if (!w) usleep(50'000);
  }
  return w;
}

}  // namespace xwindow
