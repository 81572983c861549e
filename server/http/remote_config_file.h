// The remote configuration an operator sets with `reefpop-server admin
// set-config FILE`: the game reads one flat JSON object of settings (a
// string, number, boolean or null by key), so the file must be exactly that.
#pragma once

#include <string>

namespace server {

// Empty when `body` is one flat JSON object; else what is wrong with it.
std::string CheckRemoteConfig(const std::string& body);

}  // namespace server
