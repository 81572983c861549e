// libFuzzer target for the save-blob reader, which cloud saves feed. Besides not crashing, hanging
// or growing without bound, every stream it accepts must write and read back to the same record,
// writing must be stable, and the record's text form must read back to it too.
#include <cstddef>
#include <cstdint>

#include "base/nrbf.h"
#include "tools/save/save_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PlayerDataReadResult result = ReadPlayerData(std::span<const std::uint8_t>(data, size));
  if (!result) {
    if (result.error.message.empty() || result.error.offset > size) __builtin_trap();
    return 0;
  }
  const std::vector<std::uint8_t> bytes = ClassToByteArray(*result.data);
  const PlayerDataReadResult again = ReadPlayerData(bytes);
  if (!again || !(*again.data == *result.data)) __builtin_trap();
  if (ClassToByteArray(*again.data) != bytes) __builtin_trap();

  const PlayerDataTextResult text = PlayerDataFromText(PlayerDataToText(*result.data, result.memberOrder));
  if (!text.data || !(*text.data == *result.data)) __builtin_trap();
  return 0;
}
