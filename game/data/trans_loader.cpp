/*
 * Keeps the Korean and English texts in memory and hands them out by entry index or label id. Load
 * fills the entry tables through xml_text, TakeLabels sorts the named labels into id order, and
 * the record of reported holes is then emptied. Both lookups turn a missing text into a null
 * pointer and leave the choice of language, the fallback and the logging to Pick. A lookup made
 * before a successful Load therefore still returns a string, "#<index>". Format and Lines work on
 * the given text alone.
 */
#include "game/data/trans_loader.h"

#include "engine/log.h"
#include "game/base/d.h"
#include "engine/resources.h"
#include "game/data/xml_text.h"
#include "game/progress/data_manager.h"

namespace {

const char* LanguageName(bool english) { return english ? "Eng" : "Kor"; }

// Null means a missing table or an index outside it; an empty entry still gives a pointer. The
// pointer leads into the table, so it must be used before the next Load.
const std::string* At(const std::optional<std::vector<std::string>>& table, int index) {
  if (!table || index < 0 || static_cast<size_t>(index) >= table->size()) return nullptr;
  return &(*table)[static_cast<size_t>(index)];
}

const std::string* Text(const std::optional<std::string>& text) { return text ? &*text : nullptr; }

}  // namespace

TransLoader& TransLoader::Instance() {
  static TransLoader* instance = new TransLoader();
  return *instance;
}

// Assigns over the existing object, so references already taken from Instance() stay valid.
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
  std::string why;
  std::optional<std::string> text = engine::Resources::LoadText(path, &why);
  if (!text) return fail("resource " + path + " cannot be read: " + why);
  std::optional<xml_text::LabelSet> labelSet;
  // ReadTables reports its errors before it writes to either table, which is what makes the "stay
  // as they were" in the message true.
  if (auto bad = xml_text::ReadTables(*text, strKor, strEng, &labelSet)) return fail(*bad);
  if (labelSet) TakeLabels(*labelSet);
  // New tables may have new holes (or none): report them afresh.
  reportedHoles_.clear();
  return true;
}

// The labels go by name: their order and number in the resource do not matter.
void TransLoader::TakeLabels(const xml_text::LabelSet& set) {
  auto warn = [this](const std::string& what) { engine::Debug::LogWarning(fileName + ": " + what); };
  for (const std::string& other : set.others) warn("<" + other + "> in <Labels> is no <Label>; ignored");
  labels.emplace(static_cast<size_t>(D::Label::COUNT));
  // Kept apart from the texts: a <Label> with neither language counts as found here, and Pick
  // reports its hole when it is asked for.
  std::vector<bool> found(static_cast<size_t>(D::Label::COUNT));
  for (const xml_text::NamedLabel& label : set.labels) {
    const std::optional<int> id = D::Label::IdOf(label.id);
    if (!id) {
      warn(label.id.empty() ? std::string("a <Label> without an id; ignored") : "unknown label " + label.id + "; ignored");
      continue;
    }
    (*labels)[static_cast<size_t>(*id)] = {label.kor, label.eng};  // a later one of a name wins
    found[static_cast<size_t>(*id)] = true;
  }
  for (int id = 0; id < D::Label::COUNT; ++id)
    if (!found[static_cast<size_t>(id)])
      warn("no label " + std::string(D::Label::NameOf(id)) + "; it shows as #" + std::to_string(id));
}

std::string TransLoader::GetStringAtIndex(int index) {
  return Pick(At(strKor, index), At(strEng, index), "entry " + std::to_string(index), index);
}

std::string TransLoader::GetLabel(int id) {
  const std::string_view name = D::Label::NameOf(id);
  const std::string what = "label " + (name.empty() ? std::to_string(id) : std::string(name));
  if (!labels || id < 0 || static_cast<size_t>(id) >= labels->size()) return Pick(nullptr, nullptr, what, id);
  const LabelTexts& label = (*labels)[static_cast<size_t>(id)];
  return Pick(Text(label.kor), Text(label.eng), what, id);
}

std::string TransLoader::Pick(const std::string* kor, const std::string* eng, const std::string& what, int index) {
  const bool english = DataManager::Instance().GetIsEnglish();
  // Only null counts as missing, so an empty entry is returned as it is, without fallback.
  if (const std::string* chosen = english ? eng : kor) return *chosen;

  const std::string* other = english ? kor : eng;
  std::string shown = other ? *other : "#" + std::to_string(index);
  // The language is part of the key, so one entry can be reported once for Korean and once for
  // English.
  if (reportedHoles_.insert({what, english}).second) {
    // The word before the first blank: "entry 12" gives "entry", so the line ends "no Eng entry
    // 12, showing the Kor entry".
    const std::string kind = what.substr(0, what.find(' '));
    engine::Debug::LogWarning(std::string("Translates: no ") + LanguageName(english) + " " + what + ", showing " +
                              (other ? std::string("the ") + LanguageName(!english) + " " + kind : shown));
  }
  return shown;
}

void TransLoader::CheckMember() const {
  if (strKor)
    for (const auto& e : *strKor) engine::Debug::Log("KOR : " + e);
  if (strEng)
    for (const auto& e : *strEng) engine::Debug::Log("ENG : " + e);
}

std::string TransLoader::Lines(std::string text) {
  static constexpr std::string_view kMark = ".NEWLINE.";
  // The search resumes just past the inserted line break, so adjacent marks are each replaced.
  for (size_t at = text.find(kMark); at != std::string::npos; at = text.find(kMark, at + 1)) text.replace(at, kMark.size(), "\n");
  return text;
}

std::string TransLoader::Format(std::string_view text, int64_t value) {
  std::string out;
  out.reserve(text.size() + 8);
  bool reported = false;
  auto bad = [&](std::string_view what) {
    if (reported) return;
    reported = true;
    engine::Debug::LogWarning("Format: " + std::string(what) + " in \"" + std::string(text) + "\"");
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{') {
      // Tested before "{0}", so "{{0}}" comes out as "{0}" and not as the value.
      if (i + 1 < text.size() && text[i + 1] == '{') {
        out += '{';
        ++i;
      } else if (text.substr(i, 3) == "{0}") {
        out += std::to_string(value);
        i += 2;
      } else {
        // Only the brace is copied; the rest passes through the loop. "{1}" thus stays "{1}", and
        // its closing brace calls bad again, which the flag keeps silent.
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

// Keeps no record of what was logged, so each request outside the table logs again.
std::string TransData::GetStringAtIndex(int index) const {
  if (index >= 0 && static_cast<size_t>(index) < trans.size()) return trans[static_cast<size_t>(index)];
  engine::Debug::LogWarning("TransData: no entry " + std::to_string(index) + " of " + std::to_string(trans.size()));
  return "#" + std::to_string(index);
}

void TransData::PrintMe() const {
  for (const auto& e : trans) engine::Debug::Log("Trans : " + e);
}
