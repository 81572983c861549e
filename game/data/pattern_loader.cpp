#include "game/data/pattern_loader.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/log.h"
#include "engine/resources.h"
#include "game/data/xml_text.h"

namespace {

// The white space a decimal integer may carry around it: tab, line feed,
// vertical tab, form feed, carriage return and blank.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class PieceError { None, NotNumber, OutOfRange };

// [white space] [sign] digits [white space], within the 32-bit range.
PieceError ParseCode(std::string_view s, int& out) {
  size_t i = 0, n = s.size();
  while (i < n && IsSpace(s[i])) ++i;
  while (n > i && IsSpace(s[n - 1])) --n;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == n) return PieceError::NotNumber;
  int64_t value = 0;
  bool overflow = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return PieceError::NotNumber;
    if (!overflow) {
      value = value * 10 + (c - '0');
      if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) overflow = true;
    }
  }
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return PieceError::OutOfRange;
  out = static_cast<int>(value);
  return PieceError::None;
}

bool IsBadCode(int c) { return (c >= 1 && c <= 9) || c == 18 || c == 19 || c >= 28; }

}  // namespace

PatternLoader& PatternLoader::Instance() {
  static PatternLoader* instance = new PatternLoader();
  return *instance;
}

void PatternLoader::ResetToStart() { Instance() = PatternLoader(); }

bool PatternLoader::Load(int mapIndex) { return Read(mapIndex, Mode::Load); }
bool PatternLoader::VerifyMapData(int mapIndex) { return Read(mapIndex, Mode::Verify); }
bool PatternLoader::LoadTest(int level) { return Read(level, Mode::Test); }

bool PatternLoader::Read(int mapIndex, Mode mode) {
  const std::string name = "map_" + std::to_string(mapIndex);
  const std::string path = "Data/Map/" + name;
  auto fail = [&name](const std::string& why) {
    engine::Debug::LogError("Pattern " + name + ": " + why);
    return false;
  };

  // Looked up first so a missing pattern is reported once, by this loader.
  if (!engine::Resources::Locate(path)) return fail("resource " + path + " not found");
  std::optional<std::string> text = engine::Resources::LoadText(path);
  if (!text) return fail("resource " + path + " cannot be read");
  pugi::xml_document doc;
  if (auto bad = xml_text::Parse(*text, doc)) return fail(*bad);

  pugi::xml_node first = doc.first_child();
  if (mode == Mode::Test) engine::Debug::Log("First Child : " + xml_text::NodeName(first));
  if (first.type() != pugi::node_element)
    return fail("the first node is " + xml_text::NodeName(first) + ", not the element with the codes");

  // The usual pattern is one text node; read it in place.
  std::string_view content;
  pugi::xml_node only = first.first_child();
  if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata)) {
    content = only.value();
  } else {
    scratchText_.clear();
    xml_text::AppendInnerText(first, scratchText_);
    content = scratchText_;
  }

  scratchPieces_.clear();
  scratchCodes_.clear();
  size_t start = 0;
  for (int piece = 0;; ++piece) {
    size_t comma = content.find(',', start);
    std::string_view s = content.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int code = 0;
    switch (ParseCode(s, code)) {
      case PieceError::None:
        break;
      case PieceError::NotNumber:
        return fail("piece " + std::to_string(piece) + " is not a number: '" + std::string(s) + "'");
      case PieceError::OutOfRange:
        return fail("piece " + std::to_string(piece) + " is outside the 32-bit range: '" + std::string(s) + "'");
    }
    scratchPieces_.emplace_back(s);
    scratchCodes_.push_back(code);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  // Only a complete read replaces the previous pattern.
  fileName = name;
  strMap.swap(scratchPieces_);
  miaMap.swap(scratchCodes_);
  if (mode == Mode::Test) return true;

  miCountLoaded = static_cast<int>(miaMap.size());
  miCountFish = 0;
  for (int c : miaMap) {
    if (mode == Mode::Verify && IsBadCode(c)) engine::Debug::LogError("MapData Error : " + std::to_string(mapIndex));
    if (c > 19) ++miCountFish;
  }
  engine::Debug::Log("Fish Count : " + std::to_string(miCountFish));
  return true;
}

void PatternLoader::CheckMember() const {
  engine::Debug::Log("Map Data element Count = " + std::to_string(miaMap.size()));
  for (int c : miaMap) engine::Debug::Log("map element : " + std::to_string(c));
}
