// libFuzzer target for reefpop-mapimport's reading and crab rule: no crash, hang or unbounded
// growth on any text, and the promises of level_import_checks.h hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/level_import_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!import_checks::CheckImport(std::string_view(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
  return 0;
}
