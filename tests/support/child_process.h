// A program run as a child for a test, its stdout and stderr read from one
// pipe: wait for a line of its output, for its end, or signal it. The
// destructor kills it (SIGKILL) if it is still running.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // `argv[0]` is the program's path; `env` entries ("NAME=value") are added to the test's environment.
  explicit ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until `pattern` matches it (its first group returned, else
  // the match) or the time is up ("").
  std::string WaitFor(const std::string& pattern, double seconds = 20) {
    const std::regex re(pattern);
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    std::smatch m;
    while (!std::regex_search(output_, m, re)) {
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0 || !ReadSome(left)) return {};
    }
    return m.size() > 1 ? m[1].str() : m[0].str();
  }

  // The exit code, or -1 when it did not exit in time (or died of a signal).
  int Wait(double seconds = 20) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!Reaped() && Clock::now() < end) ReadSome(50);
    if (!exited_) return -1;
    while (ReadSome(50)) {
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  bool Running() { return !Reaped(); }
  void Signal(int sig) { kill(pid_, sig); }
  // Sends `sig` and waits for the end.
  void Kill(int sig) {
    if (pid_ <= 0 || exited_) return;
    kill(pid_, sig);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
  const std::string& output() const { return output_; }

 private:
  using Clock = std::chrono::steady_clock;
  // Whether the child has ended (its status kept, whoever asked first).
  bool Reaped() {
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }
  bool ReadSome(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
};

}  // namespace test_support
