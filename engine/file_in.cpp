#include "engine/file_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {
namespace {

constexpr size_t kPiece = size_t{64} << 10;

FileRead Fault(ReadFault fault, std::string why) {
  FileRead r;
  r.fault = fault;
  r.why = std::move(why);
  return r;
}

FileRead TooLarge(size_t cap) { return Fault(ReadFault::TooLarge, "larger than " + SizeText(cap)); }

}  // namespace

std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

FileRead ReadFileBounded(const std::string& path, const ReadLimits& limits) {
  // Looked at before it is opened: opening a FIFO for reading can wait for
  // a writer, and opening some devices does something.
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return Fault(errno == ENOENT || errno == ENOTDIR ? ReadFault::Missing : ReadFault::CannotOpen,
                 errno == ENOENT || errno == ENOTDIR ? std::string("not found") : std::string(std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) return Fault(ReadFault::Folder, "it is a folder");
  if (!S_ISREG(st.st_mode) && !limits.streams) return Fault(ReadFault::NotRegular, "not a regular file");
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > limits.maxBytes)
    return TooLarge(limits.maxBytes);

  // A stream asked for waits for its writer, as a named pipe does; anything
  // else is opened without waiting, in case it was swapped for a FIFO since.
  const int wait = !S_ISREG(st.st_mode) && limits.streams ? 0 : O_NONBLOCK;
  const int fd = open(path.c_str(), O_RDONLY | wait | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Fault(ReadFault::CannotOpen, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (fstat(fd, &st) != 0) return Fault(ReadFault::ReadError, std::string("read error: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Fault(ReadFault::Folder, "it is a folder");
  const bool regular = S_ISREG(st.st_mode);
  if (!regular && !limits.streams) return Fault(ReadFault::NotRegular, "not a regular file");
  if (regular && static_cast<unsigned long long>(st.st_size) > limits.maxBytes) return TooLarge(limits.maxBytes);
  // A stream the player gave is waited for like any input of theirs.
  if (!regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // A regular file is read into room for its size and the one byte that tells
  // its end, so what the caller keeps holds no spare room.
  const size_t expected = regular ? static_cast<size_t>(st.st_size) : 0;
  std::string bytes;
  if (regular) bytes.reserve(expected + 1);
  for (;;) {
    // Never more than one piece past the cap, whatever the file claims.
    const size_t at = bytes.size();
    size_t want = std::min(kPiece, limits.maxBytes + 1 - std::min(at, limits.maxBytes));
    if (regular && at <= expected) want = std::min(want, expected + 1 - at);
    bytes.resize(at + want);
    const ssize_t n = read(fd, bytes.data() + at, want);
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) return Fault(ReadFault::ReadError, std::string("read error: ") + std::strerror(errno));
    bytes.resize(at + static_cast<size_t>(n));
    if (bytes.size() > limits.maxBytes) return TooLarge(limits.maxBytes);
    if (n == 0) break;
  }
  FileRead r;
  r.bytes = std::move(bytes);
  return r;
}

}  // namespace engine
