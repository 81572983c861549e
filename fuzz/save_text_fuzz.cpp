// libFuzzer target for the text that reefpop-save write reads: whatever it accepts must make a
// blob that reads back to the same record, and print back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/nrbf.h"
#include "tools/save/save_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PlayerDataTextResult parsed =
      PlayerDataFromText(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.data) {
    if (parsed.error.empty()) __builtin_trap();
    return 0;
  }
  const PlayerDataReadResult read = ReadPlayerData(ClassToByteArray(*parsed.data));
  if (!read || !(*read.data == *parsed.data)) __builtin_trap();
  const PlayerDataTextResult again = PlayerDataFromText(PlayerDataToText(*parsed.data));
  if (!again.data || !(*again.data == *parsed.data)) __builtin_trap();
  return 0;
}
