// Files the game and its tools read (maps, texts, art, sounds, scripts,
// caches): one reader for all of them, so no file costs more than its cap.
// The size is checked before a byte is read, the bytes come in bounded
// pieces, and what is not a regular file (a FIFO, a socket, a device) is
// never opened unless the caller asks for streams.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace engine {

// What any one file read may cost, unless the format's own rule is smaller.
inline constexpr size_t kMaxReadBytes = size_t{16} << 20;

struct ReadLimits {
  size_t maxBytes = kMaxReadBytes;
  // A pipe or a device is read too, once, up to the cap: only for a file the
  // player named on the command line (`--input <(cat script)`), never for
  // one found in a folder, where a FIFO would hold the game in open().
  bool streams = false;
};

enum class ReadFault { None, Missing, Folder, NotRegular, CannotOpen, TooLarge, ReadError };

struct FileRead {
  std::optional<std::string> bytes;  // the whole file, or nothing
  ReadFault fault = ReadFault::None;
  std::string why;  // for a fault: "it is a folder", "larger than 16 MiB", ...
};

FileRead ReadFileBounded(const std::string& path, const ReadLimits& limits = {});

// "16 MiB" for whole mebibytes, else "N bytes": how a cap is written in errors.
std::string SizeText(size_t bytes);

}  // namespace engine
