/*
 * Serves the game's texts in the chosen language and fills in their number. Load replaces the
 * tables; GetStringAtIndex and GetLabel both go through Pick, which falls back to the other
 * language and then to a "#" mark. Pick remembers the holes it has logged in reportedHoles_, which
 * a successful Load empties. Format is independent of the tables and works on whatever text it is
 * given.
 */
#include "game/data/trans_loader.h"

#include "engine/log.h"
#include "engine/resources.h"
#include "game/data/xml_text.h"
#include "game/progress/data_manager.h"

namespace {

const char* LanguageName(bool english) { return english ? "Eng" : "Kor"; }

// False for an absent table, a negative index or one past the end, so a caller may index the table
// after a true result.
bool Has(const std::optional<std::vector<std::string>>& table, int index) {
  return table && index >= 0 && static_cast<size_t>(index) < table->size();
}

}  // namespace

TransLoader& TransLoader::Instance() {
  static TransLoader* instance = new TransLoader();
  return *instance;
}

void TransLoader::ResetToStart() { Instance() = TransLoader(); }

bool TransLoader::Load() {
  fileName = "Translates";
  const std::string path = "Data/" + fileName;
  auto fail = [this](const std::string& why) {
    engine::Debug::LogError(fileName + ": " + why + "; the texts stay as they were");
    return false;
  };

  // Looked up first so a missing table is reported once, by this loader.
  if (!engine::Resources::Locate(path)) return fail("resource " + path + " not found");
  std::optional<std::string> text = engine::Resources::LoadText(path);
  if (!text) return fail("resource " + path + " cannot be read");
  if (auto bad = xml_text::ReadTables(*text, strKor, strEng, &labelKor, &labelEng)) return fail(*bad);
  // New tables may have new holes (or none): report them afresh.
  reportedHoles_.clear();
  return true;
}

std::string TransLoader::GetStringAtIndex(int index) { return Pick(strKor, strEng, "entry", index); }

std::string TransLoader::GetLabel(int index) { return Pick(labelKor, labelEng, "label", index); }

std::string TransLoader::Pick(const Table& kor, const Table& eng, const char* what, int index) {
  const bool english = DataManager::Instance().GetIsEnglish();
  const auto& chosen = english ? eng : kor;
  if (Has(chosen, index)) return (*chosen)[static_cast<size_t>(index)];

  const auto& other = english ? kor : eng;
  const bool fromOther = Has(other, index);
  // If English lacks entry 12, the Korean entry 12 is shown; if both lack it, "#12" is.
  std::string shown = fromOther ? (*other)[static_cast<size_t>(index)] : "#" + std::to_string(index);
  // insert().second is true just the first time a key is added. The language is part of the key,
  // so a hole in both tables is logged once for each language.
  if (reportedHoles_.insert({what, english, index}).second) {
    engine::Debug::LogWarning(std::string("Translates: no ") + LanguageName(english) + " " + what + " " +
                              std::to_string(index) + ", showing " +
                              (fromOther ? std::string("the ") + LanguageName(!english) + " " + what : shown));
  }
  return shown;
}

void TransLoader::CheckMember() const {
  if (strKor)
    for (const auto& e : *strKor) engine::Debug::Log("KOR : " + e);
  if (strEng)
    for (const auto& e : *strEng) engine::Debug::Log("ENG : " + e);
}

// Scans left to right, taking a doubled brace before a placeholder: "{{{0}}}" with 5 gives "{5}".
std::string TransLoader::Format(std::string_view text, int64_t value) {
  std::string out;
  out.reserve(text.size() + 8);
  bool reported = false;
  auto bad = [&](std::string_view what) {
    // Limits the log to one warning per call: "{1}" trips on both of its braces, yet comes out
    // unchanged with a single warning.
    if (reported) return;
    reported = true;
    engine::Debug::LogWarning("Format: " + std::string(what) + " in \"" + std::string(text) + "\"");
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out += '{';
        ++i;
      } else if (text.substr(i, 3) == "{0}") {
        out += std::to_string(value);
        i += 2;
      } else {
        bad("a placeholder other than {0}");
        out += c;
      }
    } else if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') ++i;
      else bad("an unpaired '}'");
      out += '}';
    } else {
      out += c;
    }
  }
  return out;
}

std::string TransData::GetStringAtIndex(int index) const {
  if (index >= 0 && static_cast<size_t>(index) < trans.size()) return trans[static_cast<size_t>(index)];
  engine::Debug::LogWarning("TransData: no entry " + std::to_string(index) + " of " + std::to_string(trans.size()));
  return "#" + std::to_string(index);
}

void TransData::PrintMe() const {
  for (const auto& e : trans) engine::Debug::Log("Trans : " + e);
}
