// libFuzzer target for the text-table reader: no crash, hang or unbounded growth on any
// input, and the promises of xml_text_checks.h hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/xml_text_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!xml_checks::CheckTables(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
  return 0;
}
