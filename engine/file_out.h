// Files the game writes for others to read (screenshots, state dumps): whole
// or not at all, and a failure is said, never taken for a success.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Writes `bytes` to `path`: into a new file beside it, which replaces `path`
// only once every write, the flush to disk and the close have succeeded.
// Returns the reason when it could not (nothing is left behind then); `path`
// must be a regular file or not exist yet. `ownerOnly`: the file is readable
// by its owner alone (0600 from its creation, whatever the umask says).
std::optional<std::string> WriteFileWhole(const std::string& path, std::string_view bytes, bool ownerOnly = false);

// Opens a file that is written as the game goes (the log, a recording) for
// writing, emptied: a regular file (made when missing) or a terminal. A FIFO,
// a socket or another device is refused without waiting for a reader, since
// the game would stall on it. Returns the descriptor, or -1 with the reason.
int OpenStreamOutput(const std::string& path, std::string* why);

}  // namespace engine
