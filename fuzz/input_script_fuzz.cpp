// libFuzzer target for the input script reader (--input, what --record writes): no crash, hang or
// unbounded growth on any text, and the promises of input_script_checks.h hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/input_script_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!script_checks::CheckScript(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
  return 0;
}
