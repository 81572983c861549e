// A map pack: a folder of pattern files named as the game names its maps,
// map_0.xml, map_1.xml, ... The player's own maps are such a pack in the
// user's data folder; file names are always made here from an index, so
// nothing a player does can write outside the folder or over a shipped map.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace map_pack {

inline constexpr int kMaxMaps = 100;

// "map_<index>.xml".
std::string FileName(int index);
// The player's maps: "maps" in the user's data folder.
std::filesystem::path UserFolder();
// The indices of the pack's map files, ascending (files of other names are not maps).
std::vector<int> Indices(const std::filesystem::path& folder);
// The lowest index without a file, nothing when the pack is full.
std::optional<int> NextFreeIndex(const std::filesystem::path& folder);
// Reads map `index` of the pack into `text`; the reason when it cannot.
std::optional<std::string> Read(const std::filesystem::path& folder, int index, std::string& text);
// Writes map `index` whole (a temporary file renamed over it), making the
// folder first; the reason when it could not (the old file is then intact).
std::optional<std::string> Write(const std::filesystem::path& folder, int index, const std::string& text);

// A pack to play (--maps): map_0.xml up to map_<n-1>.xml, no gaps, 1 to
// 100 maps. Sets `count`, or returns what is wrong with the folder.
std::optional<std::string> CheckPlayable(const std::filesystem::path& folder, int& count);
// The folder, inside the profile, that keeps a pack's own progress: the
// pack folder's name (letters, digits, '-', '_' only) and a digest of its
// whole path, so two packs never share one and the name never leaves.
std::string ProgressFolder(const std::filesystem::path& folder);

}  // namespace map_pack
