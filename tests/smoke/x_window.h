// Running the game on an X server of one's own and finding its window: the X
// pointer test and the windowed benchmark share these.
#pragma once

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace xwindow {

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

}  // namespace xwindow
