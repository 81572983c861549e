// libFuzzer target for the remote configuration's document reader: no crash
// or hang on any body, and the promises of remote_doc_checks.h hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/remote_doc_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!remote_checks::CheckDocument(std::string(reinterpret_cast<const char*>(data), size)).empty()) __builtin_trap();
  return 0;
}
