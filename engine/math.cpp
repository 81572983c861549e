/*
 * Formats floats with std::to_chars, which writes no terminating null, hence res.ptr.
 */
#include "engine/math.h"

#include <charconv>

namespace engine {

std::string ToString(float f) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

}  // namespace engine
