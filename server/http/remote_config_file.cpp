/*
 * Parses the whole text, then looks at the top level's values and stops at the first nested one.
 */
#include "server/http/remote_config_file.h"

#include <nlohmann/json.hpp>

namespace server {

std::string CheckRemoteConfig(const std::string& body) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    return std::string("not JSON: ") + e.what();
  }
  // A lone number, string or array parses as JSON too, so the type needs its own test.
  if (!doc.is_object()) return "not a JSON object";
  for (const auto& [key, value] : doc.items()) {
    if (value.is_object() || value.is_array())
      return "the setting \"" + key + "\" is an object or an array, which the game does not read";
  }
  return {};
}

}  // namespace server
