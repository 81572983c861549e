/*
 * Turns indices into the files of a pack folder and finds which indices a folder holds, under one
 * limit, kMaxMaps. Indices does the scanning, and both the search for a free index and the check
 * before play rest on its sorted result. Failures come back as a text: an empty optional means
 * success in Read, Write and CheckPlayable, but a full pack in NextFreeIndex.
 */
#include "game/editor/map_pack.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "engine/application.h"
#include "engine/file_in.h"
#include "engine/file_out.h"
#include "game/data/map_rules.h"
#include "game/data/pattern_loader.h"

namespace map_pack {

std::string FileName(int index) { return "map_" + std::to_string(index) + ".xml"; }

std::filesystem::path UserFolder() {
  // Playing a pack, the editor saves into it.
  const std::string& pack = PatternLoader::Instance().PackFolder();
  if (!pack.empty()) return pack;
  return std::filesystem::path(engine::Application::persistentDataPath()) / "maps";
}

std::vector<int> Indices(const std::filesystem::path& folder) {
  std::vector<int> out;
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and yields no entries, so a pack not yet made counts
  // as empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const int index = mapcheck::MapIndexFromName(entry.path().filename().string());
    if (index >= 0 && index < kMaxMaps && entry.is_regular_file(ec)) out.push_back(index);
  }
  // Directory order is unspecified; the binary search in NextFreeIndex and the gap test in
  // CheckPlayable both need ascending indices.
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
  engine::FileRead read = engine::ReadFileBounded(path.string());
  if (read.fault == engine::ReadFault::Missing) return path.string() + ": not found";
  if (!read.bytes) return path.string() + ": cannot be read: " + read.why;
  // The only write to `text`: after any failure the caller still has its old content.
  text = std::move(*read.bytes);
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

std::optional<std::string> CheckPlayable(const std::filesystem::path& folder, int& count) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return folder.string() + " is not a folder";
  const std::vector<int> found = Indices(folder);
  if (found.empty()) return folder.string() + " holds no map_0.xml";
  // In a sorted list without gaps each index equals its place. With maps 0, 1 and 3, place 2 holds
  // 3, so map_2.xml is named as lacking.
  for (size_t i = 0; i < found.size(); ++i)
    if (found[i] != static_cast<int>(i))
      return folder.string() + " lacks " + FileName(static_cast<int>(i)) + " (a pack's maps are map_0.xml, map_1.xml, ... without gaps)";
  count = static_cast<int>(found.size());
  return std::nullopt;
}

std::string ProgressFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // Resolved first, so a relative and an absolute spelling of one folder give the same digest and
  // find the same progress.
  std::filesystem::path whole = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  std::string text = whole.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  uint64_t digest = 1469598103934665603ull;  // FNV-1a: the same on every machine and build
  for (unsigned char ch : text) digest = (digest ^ ch) * 1099511628211ull;
  std::string name;
  for (char ch : std::filesystem::path(text).filename().string())
    if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_') name += ch;
  // Cutting or filtering may make two names alike; the digest, taken over the whole path, still
  // tells them apart.
  if (name.size() > 40) name.resize(40);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return (std::filesystem::path("packs") / ((name.empty() ? "pack" : name) + "-" + hex)).string();
}

}  // namespace map_pack
