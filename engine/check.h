// Programmer errors: a broken promise between two pieces of code (an empty
// handle used, a service asked for before anyone set it up). The check logs
// the message as an error, also on stderr, and stops the process: carrying on
// would only crash later, further from the cause. Bad data is never checked
// this way; it is logged with its name and handled.
#pragma once

#include <string_view>

namespace engine {

[[noreturn]] void CheckFailed(std::string_view message, const char* file, int line);

}  // namespace engine

#define REEFPOP_CHECK(condition, message)                                         \
  do {                                                                            \
    if (!(condition)) ::engine::CheckFailed((message), __FILE__, __LINE__);       \
  } while (false)
