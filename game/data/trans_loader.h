// The Korean and English text tables, read from "Data/Translates": an XML
// root whose children "Kor" and "Eng" hold the entries separated by "|"; its
// child "Labels" holds the screens' labels, each a <Label id="NAME"> with its
// own "Kor" and "Eng" texts, matched to D::Label ids by name (D::Label::NAMES).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/process_state.h"
#include "game/data/xml_text.h"

class TransLoader {
 public:
  // The process-wide table, made on first use and never freed.
  static TransLoader& Instance();
  // Puts the process-wide table back as it was before its first use (tests).
  static void ResetToStart();

  // Reads the resource and replaces the tables it holds; a table whose
  // element is absent keeps its previous entries. A missing or malformed
  // resource logs one error and keeps both tables; returns false then.
  // A "Labels" element replaces every label; each label it lacks, each name
  // that is no label and each element that is no <Label> is logged by name.
  bool Load();

  // Entry `index` of the table of the chosen language (asked of DataManager
  // at every call). An entry the table lacks shows the other language's
  // entry, else "#<index>", so a hole in the resource is visible on screen
  // rather than fatal; each hole is logged once.
  std::string GetStringAtIndex(int index);
  // Label `id` (D::Label) of the screens, the resource's <Label> of its name,
  // with the same fallback and logging.
  std::string GetLabel(int id);

  // Logs every entry: "KOR : <entry>" lines, then "ENG : <entry>" lines.
  void CheckMember() const;

  // Composite formatting with one integer argument: "{0}" becomes `value`,
  // "{{" and "}}" stand for single braces. Anything else in braces is left
  // as written and logged (the text resource is at fault, not the caller).
  static std::string Format(std::string_view text, int64_t value);
  // A text with its ".NEWLINE." marks as line breaks.
  static std::string Lines(std::string text);

  std::string fileName;                            // "Translates" once loaded
  std::optional<std::vector<std::string>> strKor;  // absent until a Load finds it
  std::optional<std::vector<std::string>> strEng;
  // The screens' labels by D::Label id (D::Label::COUNT of them); a text
  // the resource lacks is empty. Absent until a Load finds "Labels".
  struct LabelTexts {
    std::optional<std::string> kor, eng;
  };
  std::optional<std::vector<LabelTexts>> labels;

 private:
  void TakeLabels(const xml_text::LabelSet& set);
  // The chosen language's text, else the other's, else "#<index>"; each
  // hole is logged once as "no <language> <what>".
  std::string Pick(const std::string* kor, const std::string* eng, const std::string& what, int index);

  std::set<std::tuple<std::string, bool>> reportedHoles_;  // (what, English?) already logged
};
REEFPOP_PROCESS_STATE(TransLoader, Store, &TransLoader::ResetToStart);

// A single-language table; nothing in the game makes one.
class TransData {
 public:
  explicit TransData(std::vector<std::string> entries) : trans(std::move(entries)) {}
  // "#<index>" (logged) for an index outside the table.
  std::string GetStringAtIndex(int index) const;
  int GetCount() const { return static_cast<int>(trans.size()); }
  // Logs "Trans : <entry>" for each entry.
  void PrintMe() const;

  std::vector<std::string> trans;
};
