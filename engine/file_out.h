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
// must be a regular file or not exist yet.
std::optional<std::string> WriteFileWhole(const std::string& path, std::string_view bytes);

}  // namespace engine
