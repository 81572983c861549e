/*
 * Checks map patterns and the translation table and hands the faults back as text, printing
 * nothing. A map file goes through ReadWholeFile, ParsePattern and CheckCodes; a fault in the
 * first two ends the check of that file, since there are no codes to judge. CheckMapFolder does
 * this for each .xml file of a folder, then looks for gaps in the map numbers. CheckTranslations
 * takes text already read and, once its XML parses, goes on after a fault, so one run can report
 * many.
 */
#include "tools/mapcheck/map_rules.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <set>

#include <pugixml.hpp>

#include "engine/file_in.h"
#include "game/data/xml_dom.h"
#include "game/data/xml_text.h"

namespace mapcheck {

namespace {

// Keep declarations, comments and processing instructions as nodes: the game
// reads only the document's first node, so any of them in front of the
// pattern element hides the pattern.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration |
                                 pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

std::string NodeTypeName(pugi::xml_node_type type) {
  switch (type) {
    case pugi::node_declaration: return "an XML declaration";
    case pugi::node_comment: return "a comment";
    case pugi::node_pi: return "a processing instruction";
    case pugi::node_doctype: return "a doctype";
    case pugi::node_pcdata:
    case pugi::node_cdata: return "text";
    default: return "not an element";
  }
}

// std::isspace depends on the locale and is undefined for a negative char, which the bytes of
// Korean text can be.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the same characters, so they must outlive it. White space alone gives
// an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// from_chars takes neither leading space nor '+', so both are removed first: " +12 " gives 12. The
// end test refuses leftovers such as "12x", and ec a number too large for int.
std::optional<int> ParseCode(std::string_view piece) {
  std::string_view s = Trim(piece);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty pieces are kept, because the callers report them: "3,,5" gives three pieces, "3,5," ends
// in an empty one, and an empty text gives one empty piece.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Parses the document and hands back its first node, or an error.
std::optional<pugi::xml_node> FirstElement(pugi::xml_document& doc, std::string_view text,
                                           std::string& error) {
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kParseFlags);
  if (!result) {
    error = std::string("not well-formed XML: ") + result.description() + " at byte " +
            std::to_string(result.offset);
    return std::nullopt;
  }
  pugi::xml_node first = doc.first_child();
  if (!first) {
    error = "empty document";
    return std::nullopt;
  }
  if (first.type() != pugi::node_element) {
    error = "the first node is " + NodeTypeName(first.type()) +
            ", but the game reads only the first node, which must be the element";
    return std::nullopt;
  }
  // The node is a handle into doc, so the caller must keep doc alive while using it.
  return first;
}

}  // namespace

std::optional<std::vector<int>> ParsePattern(std::string_view text, std::string& error) {
  pugi::xml_document doc;
  auto first = FirstElement(doc, text, error);
  if (!first) return std::nullopt;
  std::string content;
  xml_text::AppendInnerText(*first, content);
  std::vector<std::string> pieces = Split(content, ',');
  std::vector<int> codes;
  codes.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::optional<int> code = ParseCode(pieces[i]);
    if (!code) {
      // Pieces are numbered from 0, and the first bad one ends the parse. "3,,5" fails at piece 1
      // as a doubled comma, "3,5," at piece 2, the last, as a trailing one.
      if (Trim(pieces[i]).empty()) {
        error = "piece " + std::to_string(i) + " is empty" +
                (i + 1 == pieces.size() ? " (a trailing comma)" : " (a doubled comma)");
      } else {
        error = "piece " + std::to_string(i) + " is not a number: \"" +
                std::string(Trim(pieces[i])) + "\"";
      }
      return std::nullopt;
    }
    codes.push_back(*code);
  }
  return codes;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::string& error) {
  engine::FileRead read = engine::ReadFileBounded(path.string());
  if (!read.bytes) error = read.fault == engine::ReadFault::Missing ? "cannot open the file" : read.why;
  // bytes is a member, so a plain return would copy the whole file.
  return std::move(read.bytes);
}

std::vector<Problem> CheckMapFile(const std::filesystem::path& path, Rules rules) {
  std::vector<Problem> problems;
  const std::string name = path.filename().string();
  std::string error;
  std::optional<std::string> text = ReadWholeFile(path, error);
  if (!text) return {{name, error}};
  std::optional<std::vector<int>> codes = ParsePattern(*text, error);
  if (!codes) return {{name, error}};
  for (std::string& message : CheckCodes(*codes, MapIndexFromName(name), rules)) {
    problems.push_back({name, std::move(message)});
  }
  return problems;
}

std::vector<Problem> CheckMapFolder(const std::filesystem::path& folder, Rules rules,
                                    std::optional<int> expectedCount) {
  std::vector<Problem> problems;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    return {{folder.string(), "not a folder"}};
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".xml") files.push_back(entry.path());
  }
  if (ec) return {{folder.string(), "cannot list the folder: " + ec.message()}};
  // The listing comes in no fixed order. Sorting by number puts map_2 before map_10, which name
  // order would swap; files with equal indices go by name, so the report keeps its order from run
  // to run.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    int ia = MapIndexFromName(a.filename().string());
    int ib = MapIndexFromName(b.filename().string());
    if (ia != ib) return ia < ib;
    return a.filename() < b.filename();
  });

  std::set<int> indices;
  for (const auto& file : files) {
    int index = MapIndexFromName(file.filename().string());
    // A file whose name gives an index below 0 still has its content checked, but takes no part in
    // the search for gaps.
    if (index >= 0) indices.insert(index);
    auto found = CheckMapFile(file, rules);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  if (!indices.empty()) {
    // A pack runs from map_0 to its last map; the rotation is exactly its count.
    const int count = expectedCount ? *expectedCount : std::min(*indices.rbegin() + 1, kMaxPackMaps);
    // Without an expected count, files 0, 1 and 3 make count 4, and map_2.xml is missing. The cap
    // at kMaxPackMaps keeps one file with a huge number from listing every number below it as
    // missing; the next loop reports that file as beyond the last index.
    for (int i = 0; i < count; ++i) {
      if (!indices.count(i)) problems.push_back({"map_" + std::to_string(i) + ".xml", "missing"});
    }
    for (int i : indices) {
      if (i >= count) {
        problems.push_back({"map_" + std::to_string(i) + ".xml",
                            "beyond the last map index " + std::to_string(count - 1)});
      }
    }
  }
  return problems;
}

namespace {

// Calls take(language, text) for each "Kor" and "Eng" child of `parent`, with
// its whole text; a language that is missing or given twice is a problem.
template <class Take>
void EachLanguageOnce(pugi::xml_node parent, const std::string& prefix, std::vector<std::string>& problems,
                      Take take) {
  for (const char* language : {"Kor", "Eng"}) {
    int found = 0;
    for (pugi::xml_node child : parent.children(language)) {
      ++found;
      std::string content;
      xml_text::AppendInnerText(child, content);
      // Called for each copy when a language is given twice, so their texts are checked as well.
      take(std::string(language), content);
    }
    if (found == 0) problems.push_back(prefix + "no <" + language + "> element");
    if (found > 1) problems.push_back(prefix + "more than one <" + language + "> element");
  }
}

// What is wrong with a text shown as it stands; empty when nothing.
std::string TextFault(std::string_view text) {
  // Emptiness is tested first, as front() and back() need a character. The texts begin with a
  // space because callers append them to a language or an entry number.
  if (text.empty()) return " is empty";
  if (IsSpace(text.front()) || IsSpace(text.back())) return " starts or ends with white space";
  return "";
}

// One <Label id="NAME"> for each name of D::Label::NAMES, in any order, each
// with one "Kor" and one "Eng" text, none empty or padded.
void CheckLabels(pugi::xml_node labels, std::vector<std::string>& problems) {
  std::set<std::string, std::less<>> seen;
  for (pugi::xml_node child : labels.children()) {
    // kParseFlags keeps comments as nodes, and they may stand between labels.
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) != "Label") {
      problems.push_back("Labels: <" + std::string(child.name()) + "> is no <Label>");
      continue;
    }
    // A missing attribute reads as an empty string, so it is caught together with an empty id.
    const std::string id = child.attribute("id").value();
    if (id.empty()) {
      problems.push_back("Labels: a <Label> without an id");
      continue;
    }
    const std::string where = "Labels/" + id + ": ";
    if (!D::Label::IdOf(id)) {
      problems.push_back(where + "no such label");
      continue;
    }
    // A repeated label is reported, and its texts are still checked.
    if (!seen.insert(id).second) problems.push_back(where + "given twice");
    EachLanguageOnce(child, where, problems, [&](const std::string& language, const std::string& text) {
      if (std::string fault = TextFault(text); !fault.empty()) problems.push_back(where + language + fault);
    });
  }
  // Unknown ids never reach seen, so this finds just the known names that were left out.
  for (const auto& label : D::Label::NAMES)
    if (!seen.contains(label.name)) problems.push_back("Labels: no label " + std::string(label.name));
}

}  // namespace

std::vector<std::string> CheckTranslations(std::string_view text) {
  std::vector<std::string> problems;
  pugi::xml_document doc;
  std::string error;
  auto root = FirstElement(doc, text, error);
  if (!root) return {error};

  // One "Kor" and one "Eng" child of the root, each kTextCount entries, none
  // empty or padded; `tables` receives each table's entries after its "Kor: "
  // or "Eng: ".
  std::vector<std::pair<std::string, std::vector<std::string>>> tables;
  EachLanguageOnce(*root, "", problems, [&](const std::string& language, const std::string& content) {
    std::vector<std::string> entries = Split(content, '|');
    const std::string where = language + ": ";
    // A wrong count doesn't stop the checks: the entries that are there are still looked at, which
    // is why the loop over tables tests the size before it reads entry 2 or 10.
    if (entries.size() != static_cast<size_t>(kTextCount)) {
      problems.push_back(where + std::to_string(entries.size()) + " entries, expected " + std::to_string(kTextCount));
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string fault = TextFault(entries[i]);
      if (fault.empty()) continue;
      problems.push_back(where + "entry " + std::to_string(i) + fault +
                         (entries[i].empty() ? "" : " (the table must be one line)"));
    }
    tables.emplace_back(where, std::move(entries));
  });
  for (const auto& [where, entries] : tables) {
    if (entries.size() > 2) {
      const std::string& count = entries[2];
      size_t placeholders = 0;
      // The search goes on 3 characters later, past the "{0}" just found.
      for (size_t at = count.find("{0}"); at != std::string::npos; at = count.find("{0}", at + 3)) {
        ++placeholders;
      }
      // Braces are counted apart from placeholders to catch other ones: "{0} left" has one
      // placeholder and two braces and passes, "{0} of {1}" has one and four and fails.
      size_t braces = std::count(count.begin(), count.end(), '{') + std::count(count.begin(), count.end(), '}');
      if (placeholders != 1 || braces != 2) {
        problems.push_back(where + "entry 2 must hold exactly one \"{0}\" and no other braces: \"" + count + "\"");
      }
    }
    if (entries.size() > 10 && entries[10].find(".NEWLINE.") == std::string::npos) {
      problems.push_back(where + "entry 10 (the share text) has no \".NEWLINE.\" marker");
    }
  }
  // The screens' labels are optional in a table, complete when present.
  if (pugi::xml_node labels = root->child("Labels")) CheckLabels(labels, problems);
  return problems;
}

}  // namespace mapcheck
