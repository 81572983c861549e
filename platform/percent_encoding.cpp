/*
 * Escapes text byte by byte: a space, 0x20, becomes "%20" and a slash "%2F".
 */
#include "platform/percent_encoding.h"

#include <cctype>

std::string PercentEncode(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, since isalnum must not get negative values and the shift must give 0 to 15.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
