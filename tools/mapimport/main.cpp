// reefpop-mapimport FILE OUTDIR: turns a level file of the open format into
// a map pack of ours (map_0.xml, map_1.xml, ... in OUTDIR), with crabs
// placed by our rule. Each refused level is reported by its number.
#include <filesystem>
#include <iostream>
#include <vector>

#include "engine/file_in.h"
#include "game/data/map_rules.h"
#include "game/editor/map_pack.h"
#include "tools/mapimport/import_rules.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: reefpop-mapimport FILE OUTDIR\n";
    return 2;
  }
  engine::FileRead in = engine::ReadFileBounded(argv[1]);
  if (in.fault == engine::ReadFault::Folder) {
    std::cerr << argv[1] << ": is a folder, not a level file\n";
    return 2;
  }
  if (!in.bytes) {
    std::cerr << argv[1] << ": cannot be read: " << in.why << "\n";
    return 2;
  }
  const std::filesystem::path out = argv[2];
  // A pack is written whole and new: never over the maps of another.
  if (!map_pack::Indices(out).empty()) {
    std::cerr << out.string() << ": already holds maps; give an empty or new folder\n";
    return 2;
  }
  int written = 0, refused = 0;
  std::vector<mapimport::Level> levels = mapimport::ReadLevels(*in.bytes);
  if (levels.empty()) {
    std::cerr << argv[1] << ": holds no level (a level is a block of rows, blocks split by blank lines)\n";
    return 2;
  }
  for (mapimport::Level& level : levels) {
    if (level.codes.empty()) {
      std::cerr << "level " << level.number << ": skipped: " << level.error << "\n";
      ++refused;
      continue;
    }
    if (written == map_pack::kMaxMaps) {
      std::cerr << "level " << level.number << ": skipped: a pack holds at most " << map_pack::kMaxMaps << " maps\n";
      ++refused;
      continue;
    }
    mapimport::PlaceCrabs(level.codes);
    if (auto why = map_pack::Write(out, written, mapcheck::FormatPattern(level.codes))) {
      std::cerr << *why << "\n";
      return 2;
    }
    std::cout << "level " << level.number << " -> " << map_pack::FileName(written) << "\n";
    ++written;
  }
  std::cout << written << " imported, " << refused << " skipped\n";
  if (written == 0) return 2;
  return refused == 0 ? 0 : 1;
}
