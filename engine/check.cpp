#include "engine/check.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/log.h"

namespace engine {

void CheckFailed(std::string_view message, const char* file, int line) {
  const std::string text = std::string(message) + " (" + file + ":" + std::to_string(line) + ")";
  Debug::LogError(text);
  // The log's own echo may be off (tests, headless runs); a stop is always said.
  std::fprintf(stderr, "reefpop: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace engine
