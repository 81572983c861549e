/*
 * Puts output on disk in two ways that share no state. A complete buffer goes through a temporary
 * file and a rename, so the path holds either the old content or the new. A growing output gets an
 * open descriptor, which the caller then owns.
 */
#include "engine/file_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

std::optional<std::string> WriteFileWhole(const std::string& path, std::string_view bytes, bool ownerOnly) {
  auto reason = [](const char* step) { return std::string(step) + ": " + std::strerror(errno); };
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::string("not a regular file");
  // Same folder as the target, because rename cannot cross file systems.
  const std::string part = path + ".part-" + std::to_string(getpid());
  int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, ownerOnly ? 0600 : 0644);
  if (fd < 0) return reason("cannot create");
  auto failed = [&](std::string why) {
    if (fd >= 0) close(fd);
    unlink(part.c_str());
    return std::optional<std::string>(std::move(why));
  };
  // The umask can narrow open's mode, and a leftover part file keeps its old one.
  if (ownerOnly && fchmod(fd, 0600) != 0) return failed(reason("cannot set its mode"));
  // A write may be partial: if 6 of 10 bytes go, the next starts at 6 with 4 left.
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed(reason("write failed"));
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return failed(reason("flush failed"));
  const int closed = close(fd);
  // Keeps failed() from closing the descriptor twice.
  fd = -1;
  if (closed != 0) return failed(reason("close failed"));
  if (rename(part.c_str(), path.c_str()) != 0) return failed(reason("cannot replace"));
  return std::nullopt;
}

int OpenStreamOutput(const std::string& path, std::string* why) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    *why = S_ISDIR(st.st_mode) ? "it is a folder" : "not a regular file or a terminal";
    return -1;
  }
  // O_NONBLOCK: a FIFO with no reader fails at once instead of waiting.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    *why = std::string("cannot create it: ") + std::strerror(errno);
    return -1;
  }
  // Asked of the descriptor, since the path may have changed after stat; isatty drops character
  // devices such as /dev/null.
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || isatty(fd))) {
    close(fd);
    *why = "not a regular file or a terminal";
    return -1;
  }
  // Emptied only once known to be regular, hence no O_TRUNC above.
  if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    *why = std::string("cannot empty it: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace engine
