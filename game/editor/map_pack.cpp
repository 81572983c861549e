#include "game/editor/map_pack.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/application.h"
#include "engine/file_out.h"
#include "game/data/map_rules.h"

namespace map_pack {

std::string FileName(int index) { return "map_" + std::to_string(index) + ".xml"; }

std::filesystem::path UserFolder() {
  return std::filesystem::path(engine::Application::persistentDataPath()) / "maps";
}

std::vector<int> Indices(const std::filesystem::path& folder) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const int index = mapcheck::MapIndexFromName(entry.path().filename().string());
    if (index >= 0 && index < kMaxMaps && entry.is_regular_file(ec)) out.push_back(index);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<int> NextFreeIndex(const std::filesystem::path& folder) {
  const std::vector<int> used = Indices(folder);
  for (int i = 0; i < kMaxMaps; ++i)
    if (!std::binary_search(used.begin(), used.end(), i)) return i;
  return std::nullopt;
}

std::optional<std::string> Read(const std::filesystem::path& folder, int index, std::string& text) {
  if (index < 0 || index >= kMaxMaps) return "no map " + std::to_string(index) + " in a pack";
  const std::filesystem::path path = folder / FileName(index);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return path.string() + ": not found";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  if (!in || in.bad()) return path.string() + ": cannot be read";
  text = buf.str();
  return std::nullopt;
}

std::optional<std::string> Write(const std::filesystem::path& folder, int index, const std::string& text) {
  if (index < 0 || index >= kMaxMaps) return "no map " + std::to_string(index) + " in a pack";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return folder.string() + ": " + ec.message();
  const std::filesystem::path path = folder / FileName(index);
  if (auto why = engine::WriteFileWhole(path.string(), text)) return path.string() + ": " + *why;
  return std::nullopt;
}

}  // namespace map_pack
