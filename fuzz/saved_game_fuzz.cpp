// libFuzzer target for the saved-game file the desktop games services read from a folder that
// other programs (a sync tool, another machine) write. Besides not crashing, hanging or growing
// without bound, the promises of saved_game_checks.h hold.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/saved_game_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!saved_game_checks::CheckSavedGame(std::span<const std::uint8_t>(data, size)).empty()) __builtin_trap();
  return 0;
}
