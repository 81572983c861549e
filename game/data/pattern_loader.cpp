/*
 * Fetches a level's pattern text, parses it and publishes the codes for the game to use. The
 * public load calls all run through Read and differ only in its Mode, which sets the length limit,
 * the checks and the counting. Text comes from the playtest if its map index matches, else from
 * the pack folder if one is set, else from the resources. Parsing fills scratch_, and the results
 * are swapped in only after the checks, so a failed read leaves the previous pattern in place.
 */
#include "game/data/pattern_loader.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/file_in.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "game/data/xml_text.h"

namespace {

bool IsBadCode(int c) { return (c >= 1 && c <= 9) || c == 18 || c == 19 || c >= 28; }

}  // namespace

PatternLoader& PatternLoader::Instance() {
  // Allocated once and never deleted, so it stays usable while other static objects are destroyed
  // at exit.
  static PatternLoader* instance = new PatternLoader();
  return *instance;
}

// Assigns a new loader over the existing one, so references from Instance stay valid while its
// state, including any playtest, starts over.
void PatternLoader::ResetToStart() { Instance() = PatternLoader(); }

bool PatternLoader::Load(int mapIndex) { return Read(mapIndex, Mode::Load); }
bool PatternLoader::LoadPlayable(int mapIndex) { return Read(mapIndex, Mode::Play); }
bool PatternLoader::VerifyMapData(int mapIndex) { return Read(mapIndex, Mode::Verify); }
bool PatternLoader::LoadTest(int level) { return Read(level, Mode::Test); }

bool PatternLoader::Read(int mapIndex, Mode mode) {
  const std::string name = "map_" + std::to_string(mapIndex);
  const std::string path = "Data/Map/" + name;
  auto fail = [&name](const std::string& why) {
    engine::Debug::LogError("Pattern " + name + ": " + why);
    return false;
  };

  std::optional<std::string> text;
  const bool fromPlayer = (mapIndex == playtestMap_ && playtestMap_ >= 0) || !packFolder_.empty();
  // The check for 0 or more keeps the cleared value -1 from matching a request for map -1.
  if (mapIndex == playtestMap_ && playtestMap_ >= 0) {
    text = playtestText_;
  } else if (!packFolder_.empty()) {
    const std::string file = (std::filesystem::path(packFolder_) / (name + ".xml")).string();
    engine::FileRead read = engine::ReadFileBounded(file);
    if (read.fault == engine::ReadFault::Missing) return fail("pack file " + file + " not found");
    if (!read.bytes) return fail("pack file " + file + " cannot be read: " + read.why);
    text = std::move(read.bytes);
  } else {
    // Looked up first so a missing pattern is reported once, by this loader.
    if (!engine::Resources::Locate(path)) return fail("resource " + path + " not found");
    std::string why;
    text = engine::Resources::LoadText(path, &why);
    if (!text) return fail("resource " + path + " cannot be read: " + why);
  }
  // Only Play limits how many codes are read; the other modes pass SIZE_MAX.
  auto bad = xml_text::ReadPattern(*text, scratch_, mode == Mode::Play ? kMaxPlayableCodes : SIZE_MAX);
  if (mode == Mode::Test && !scratch_.firstNode.empty()) engine::Debug::Log("First Child : " + scratch_.firstNode);
  if (bad) return fail(*bad);
  if (mode == Mode::Play) {
    // The map checker's refusals, in its words. The game's own maps are
    // checked whole before they ship (and test boards may hang bubbles on
    // purpose); a map a player brings, from a pack or the editor, is held
    // to every refusal the editor's check shows.
    for (const mapcheck::CodeProblem& p : mapcheck::FindCodeProblems(scratch_.codes, -1, mapcheck::Rules::Game)) {
      // For the game's own maps only an invalid code or a bubble below the loss line stops the
      // load; other problems are passed over.
      if (fromPlayer || p.rule == mapcheck::Rule::NotABubble || p.rule == mapcheck::Rule::BelowLossLine) return fail(p.message);
    }
  }

  // Only a complete read replaces the previous pattern.
  fileName = name;
  strMap.swap(scratch_.pieces);
  miaMap.swap(scratch_.codes);
  // Test replaces the pattern but leaves both counts as the last load of another mode set them.
  if (mode == Mode::Test) return true;

  miCountLoaded = static_cast<int>(miaMap.size());
  miCountFish = 0;
  for (int c : miaMap) {
    // Verify logs each bad code but goes on, so true means the pattern was read, not that its
    // codes are valid.
    if (mode == Mode::Verify && IsBadCode(c)) engine::Debug::LogError("MapData Error : " + std::to_string(mapIndex));
    if (c > 19) ++miCountFish;
  }
  engine::Debug::Log("Fish Count : " + std::to_string(miCountFish));
  return true;
}

void PatternLoader::SetPlaytest(int mapIndex, std::string text) {
  playtestMap_ = mapIndex;
  playtestText_ = std::move(text);
}

void PatternLoader::ClearPlaytest() {
  // With -1 no index matches, so Read goes back to the pack folder or the resources.
  playtestMap_ = -1;
  playtestText_.clear();
}

void PatternLoader::CheckMember() const {
  engine::Debug::Log("Map Data element Count = " + std::to_string(miaMap.size()));
  for (int c : miaMap) engine::Debug::Log("map element : " + std::to_string(c));
}
