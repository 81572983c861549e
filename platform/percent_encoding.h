// Text as a piece of an address (a path segment or a query value): letters,
// digits and "-._~" stay, every other byte becomes %XX.
#pragma once

#include <string>
#include <string_view>

std::string PercentEncode(std::string_view text);
