// libFuzzer target for the saved-game file the desktop games services read from a folder that
// other programs (a sync tool, another machine) write. Besides not crashing, hanging or growing
// without bound, whatever it accepts must write back to a file that reads to the same game, and
// writing must be stable; whatever it refuses, it gives a reason for.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/saved_games_folder.h"

namespace {
bool Same(const SavedGameFile& a, const SavedGameFile& b) {
  return a.name == b.name && a.description == b.description && a.playedMs == b.playedMs &&
         a.modifiedMs == b.modifiedMs && a.bytes == b.bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  const auto game = SavedGamesFolder::Decode(std::span<const std::uint8_t>(data, size), &why);
  if (!game) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (game->playedMs < 0 || game->bytes.size() > size) __builtin_trap();
  const auto written = SavedGamesFolder::Encode(*game);
  const auto again = SavedGamesFolder::Decode(written, &why);
  if (!again || !Same(*again, *game)) __builtin_trap();
  if (SavedGamesFolder::Encode(*again) != written) __builtin_trap();
  return 0;
}
