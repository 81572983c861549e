// Runs a piece of a test as a user that file modes apply to. Tests run as
// root in CI, and root writes a read-only folder anyway; so the body runs in
// a child process that hands `tree` to the unprivileged user "nobody" and
// becomes that user first. The body returns 0 when its checks held, else the
// number of the first that did not (a child cannot report gtest failures).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace test_support {

constexpr uid_t kNobody = 65534;

// The child's exit code, or -1 when it could not become the user or died.
inline int RunUnprivileged(const std::filesystem::path& tree, const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0) {
      std::error_code ec;
      if (lchown(tree.c_str(), kNobody, kNobody) != 0) _exit(120);
      for (auto it = std::filesystem::recursive_directory_iterator(tree, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (lchown(it->path().c_str(), kNobody, kNobody) != 0) _exit(121);
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(122);
    }
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace test_support
