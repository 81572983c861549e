// Text another program may have written (a player's name in a shared store),
// made fit for one line of the screen: well-formed UTF-8, no control
// characters, at most a number of bytes, cut between characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Ill-formed bytes become U+FFFD, control characters (line breaks included)
// are dropped, and the text ends before the first character that would pass
// `maxBytes`.
std::string OneLine(std::string_view text, size_t maxBytes);

}  // namespace engine
