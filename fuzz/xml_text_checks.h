// What the pattern and text-table readers promise for any input, checked by their fuzz targets
// and by the corpus replay in the test suite: a refusal says why; whatever is accepted writes
// back to a document that reads the same; the playable bound only ever shortens the read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/data/xml_text.h"

namespace xml_checks {

inline std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;  // also written as an attribute
      // White space as references, so no text node is white space alone
      // (the reader drops those) and line ends stay as they were.
      case ' ': out += "&#32;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// Empty when the promise holds, else what broke.
inline std::string CheckPattern(std::string_view text) {
  constexpr size_t kBound = 400;
  xml_text::PatternText full, bounded, again;
  const auto fullError = xml_text::ReadPattern(text, full);
  const auto boundedError = xml_text::ReadPattern(text, bounded, kBound);
  if (fullError) {
    if (fullError->empty()) return "a refusal without a reason";
    if (!boundedError) return "the bounded read accepts what the full read refuses";
    return "";
  }
  if (full.codes.empty() || full.codes.size() != full.pieces.size()) return "codes and pieces disagree";
  if (full.codes.size() > kBound) {
    if (!boundedError || boundedError->find("more than 400 codes") == std::string::npos)
      return "the bounded read missed the bound";
  } else if (boundedError || bounded.codes != full.codes) {
    return "the bounded read differs below the bound";
  }
  std::string written = "<m>";
  for (size_t i = 0; i < full.codes.size(); ++i) written += (i ? "," : "") + std::to_string(full.codes[i]);
  written += "</m>";
  if (xml_text::ReadPattern(written, again) || again.codes != full.codes) return "the codes do not read back";
  return "";
}

inline std::string CheckTables(std::string_view text) {
  xml_text::Table kor, eng;
  std::optional<xml_text::LabelSet> labels;
  const auto error = xml_text::ReadTables(text, kor, eng, &labels);
  if (error) return error->empty() ? "a refusal without a reason" : "";
  std::string written = "<T>";
  for (const auto& [name, table] : {std::pair{"Kor", &kor}, std::pair{"Eng", &eng}}) {
    if (!*table) continue;
    if ((*table)->empty()) return std::string(name) + " has no entries at all";
    std::string joined;
    for (size_t i = 0; i < (*table)->size(); ++i) joined += (i ? "|" : "") + (**table)[i];
    written += std::string("<") + name + ">" + Escaped(joined) + "</" + name + ">";
  }
  if (labels) {
    written += "<Labels>";
    for (const auto& other : labels->others) written += "<" + other + "/>";
    for (const auto& label : labels->labels) {
      written += "<Label id=\"" + Escaped(label.id) + "\">";
      if (label.kor) written += "<Kor>" + Escaped(*label.kor) + "</Kor>";
      if (label.eng) written += "<Eng>" + Escaped(*label.eng) + "</Eng>";
      written += "</Label>";
    }
    written += "</Labels>";
  }
  written += "</T>";
  xml_text::Table kor2, eng2;
  std::optional<xml_text::LabelSet> labels2;
  if (auto bad = xml_text::ReadTables(written, kor2, eng2, &labels2)) return "the tables do not read back: " + *bad;
  if (kor2 != kor || eng2 != eng) return "the tables read back differently";
  if (labels2 != labels) return "the labels read back differently";
  return "";
}

}  // namespace xml_checks
