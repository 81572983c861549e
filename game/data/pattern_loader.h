// Reads the level patterns "Data/Map/map_<n>": an XML element whose text is
// the comma-separated cell codes in row-major order, eight to a row.
#pragma once

#include <string>
#include <vector>

#include "engine/process_state.h"
#include "game/data/map_rules.h"
#include "game/data/xml_text.h"
#include "game/define/define.h"

class PatternLoader {
 public:
  // The process-wide loader, made on first use and never freed.
  static PatternLoader& Instance();
  // Puts the process-wide loader back as it was before its first use (tests).
  static void ResetToStart();

  // Reads pattern `mapIndex`, counts its fish and logs "Fish Count : <n>".
  // A missing resource, bad XML or a piece that is not a 32-bit integer logs
  // one error naming the pattern, returns false and keeps the previous
  // pattern's data; callers must not build a board then.
  bool Load(int mapIndex);
  // Load for a level run: refuses, with one error naming the map and the
  // cell, a pattern no level could play (a code that is no bubble kind, a
  // bubble below the loss line), and stops reading past kMaxPlayableCodes
  // codes. A map of a pack or a playtest is also refused for a bubble in an
  // odd row's eighth place or bubbles the top row does not hold up: every
  // refusal of mapcheck, in its words. The previous pattern is kept then.
  bool LoadPlayable(int mapIndex);
  static constexpr size_t kMaxPlayableCodes = mapcheck::kMaxCodesRead;
  // Load, plus one "MapData Error : <mapIndex>" per code outside 0-or-less,
  // 10..17 and 20..27. Such codes are still loaded.
  bool VerifyMapData(int mapIndex);
  // Reads pattern `level` after logging "First Child : <first node's name>";
  // stores the pieces and codes but leaves both counts as they were.
  bool LoadTest(int level);
  // Logs the codes of the current pattern, one line each.
  void CheckMember() const;

  // A map pack (--maps): patterns are read from `folder`/map_<n>.xml in
  // place of the resources; empty for the game's own maps.
  void SetPackFolder(std::string folder) { packFolder_ = std::move(folder); }
  const std::string& PackFolder() const { return packFolder_; }

  // A map of the editor played as a practice run: every read of map
  // `mapIndex` takes `text` in place of the resource until ClearPlaytest.
  void SetPlaytest(int mapIndex, std::string text);
  void ClearPlaytest();
  bool InPlaytest() const { return playtestMap_ >= 0; }

  int GetCount() const { return miCountLoaded; }
  int GetFishCount() const { return miCountFish; }
  // The next read overwrites these codes in place: a reader that must keep
  // them across reads takes its own copy (the level does).
  const std::vector<int>& GetMapData() const { return miaMap; }

  std::string fileName;              // "map_<n>" of the last read; empty before the first
  std::vector<std::string> strMap;   // the comma-separated pieces of the last pattern
  std::vector<int> miaMap;           // its cell codes
  int miCountLoaded = 0;             // number of codes in miaMap
  int miCountFish = 0;               // codes greater than 19

 private:
  enum class Mode { Load, Play, Verify, Test };
  bool Read(int mapIndex, Mode mode);

  // Reused between reads so a read allocates only when a pattern is longer
  // than any before it.
  xml_text::PatternText scratch_;
  std::string packFolder_;
  int playtestMap_ = -1;
  std::string playtestText_;
};
REEFPOP_PROCESS_STATE(PatternLoader, Store, &PatternLoader::ResetToStart);
