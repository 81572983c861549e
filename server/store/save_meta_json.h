// The JSON form of a saved game's description, as the API sends it and as
// the store keeps it in a commit's idempotent reply: one shape for both.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "server/store/store.h"

namespace server {

inline nlohmann::json MetasJson(const std::vector<Store::SaveMeta>& metas) {
  auto a = nlohmann::json::array();
  for (const auto& m : metas)
    a.push_back({{"name", m.name},
                 {"version", m.version},
                 {"play_time_ms", m.playTimeMs},
                 {"description", m.description},
                 {"modified_ms", m.modifiedMs},
                 {"size", m.size},
                 {"sha256", m.sha256},
                 {"conflict", m.conflict}});
  return a;
}

inline std::vector<Store::SaveMeta> MetasFrom(const nlohmann::json& a) {
  std::vector<Store::SaveMeta> out;
  for (const auto& j : a) {
    Store::SaveMeta m;
    m.name = j.at("name").get<std::string>();
    m.version = j.at("version").get<int64_t>();
    m.playTimeMs = j.at("play_time_ms").get<int64_t>();
    m.description = j.at("description").get<std::string>();
    m.modifiedMs = j.at("modified_ms").get<int64_t>();
    m.size = j.at("size").get<int64_t>();
    m.sha256 = j.at("sha256").get<std::string>();
    m.conflict = j.at("conflict").get<bool>();
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace server
