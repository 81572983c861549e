#include "game/data/xml_text.h"

#include "game/data/xml_dom.h"

#include <cstdint>

namespace xml_text {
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
  // An empty piece, one of nothing but white space and a lone sign all end up here.
  if (i == n) return PieceError::NotNumber;
  int64_t value = 0;
  bool overflow = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return PieceError::NotNumber;
    // Digits are still checked once the value is too large, so 99999999999x is reported as no
    // number rather than as out of range. The sum itself stops growing, which keeps a long run of
    // digits from overflowing 64 bits.
    if (!overflow) {
      value = value * 10 + (c - '0');
      // One more than the maximum passes here because -2147483648 is legal; without the minus sign
      // the check after the loop refuses 2147483648.
      if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) overflow = true;
    }
  }
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
    return PieceError::OutOfRange;
  out = static_cast<int>(value);
  return PieceError::None;
}

// Entries stand exactly as written between separators: no trimming, and
// empty entries count.
std::vector<std::string> SplitEntries(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) {
      // What follows the last bar is an entry too, even when start equals the length: "a||b|"
      // gives a, empty, b, empty, and an empty text gives one empty entry.
      out.emplace_back(text, start);
      return out;
    }
    out.emplace_back(text, start, bar - start);
    start = bar + 1;
  }
}

// Calls take(kor, text) for each "Kor" and "Eng" element child of `parent`,
// in document order, with the whole text inside it.
template <class Take>
void EachLanguage(pugi::xml_node parent, Take take) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    if (name != "Kor" && name != "Eng") continue;
    std::string content;
    AppendInnerText(child, content);
    take(name == "Kor", std::move(content));
  }
}

}  // namespace

std::optional<std::string> Parse(std::string_view text, pugi::xml_document& doc) {
  // Keep declaration, comments and the rest so "the first node" means what it
  // says; parse as a fragment so stray top-level text stays visible to the check.
  constexpr unsigned kOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                pugi::parse_pi | pugi::parse_doctype | pugi::parse_fragment;
  // load_buffer works on its own copy of the text. With these options white space between
  // top-level nodes makes no node, so line breaks there do not trip the text check below.
  pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), kOptions, pugi::encoding_utf8);
  if (!result)
    return std::string("not well-formed XML: ") + result.description() + " at byte " +
           std::to_string(result.offset);
  int elements = 0;
  for (pugi::xml_node n : doc.children()) {
    switch (n.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return std::string("not well-formed XML: text outside the root element");
      default:
        break;
    }
  }
  // Parsing as a fragment also accepts a document without an element, so that case has to be
  // caught here.
  if (elements == 0) return std::string("no root element");
  if (elements > 1) return std::string("not well-formed XML: more than one root element");
  return std::nullopt;
}

std::string NodeName(pugi::xml_node node) {
  switch (node.type()) {
    case pugi::node_element:
    case pugi::node_declaration:
    case pugi::node_pi:
      return node.name();
    case pugi::node_comment: return "#comment";
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_doctype: {
      // <!DOCTYPE name ...>: the name is the first word.
      std::string_view v = node.value();
      return std::string(v.substr(0, v.find_first_of(" \t\r\n[")));
    }
    case pugi::node_document: return "#document";
    case pugi::node_null: break;
  }
  return "";
}

void AppendInnerText(pugi::xml_node node, std::string& out) {
  // Depth-first in document order, climbing back through the parents rather
  // than recursing: a document may nest elements as deep as it likes.
  pugi::xml_node n = node.first_child();
  while (n) {
    switch (n.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        out.append(n.value());
        break;
      case pugi::node_element:
        if (pugi::xml_node child = n.first_child()) {
          n = child;
          continue;
        }
        break;
      default:
        break;  // comments and processing instructions carry no text
    }
    // Climbs until some ancestor has a next sibling. Stopping at node keeps the walk inside the
    // subtree. For <a>1<b>2</b>3</a> it appends 1 and 2, climbs from the 2 to b, moves on to 3 and
    // ends with 123.
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == node) return;
    }
    n = n.next_sibling();
  }
}

std::optional<std::string> ReadPattern(std::string_view text, PatternText& out, size_t maxCodes) {
  // Emptied before parsing, so a reused out shows nothing of an earlier text. A failure further
  // down leaves the pieces and codes read up to that point.
  out.firstNode.clear();
  out.pieces.clear();
  out.codes.clear();
  pugi::xml_document doc;
  if (auto bad = Parse(text, doc)) return bad;
  pugi::xml_node first = doc.first_child();
  out.firstNode = NodeName(first);
  if (first.type() != pugi::node_element)
    return "the first node is " + out.firstNode + ", not the element with the codes";

  // The usual pattern is one text node; read it in place.
  std::string_view content;
  pugi::xml_node only = first.first_child();
  if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata)) {
    // The view points into doc here and into out.scratch in the other branch. Neither may change
    // until the loop is done.
    content = only.value();
  } else {
    out.scratch.clear();
    AppendInnerText(first, out.scratch);
    content = out.scratch;
  }

  size_t start = 0;
  for (size_t piece = 0;; ++piece) {
    // Tested before the next piece is cut: with maxCodes 2, the text 1,2,3 stores two codes and is
    // refused at piece 2, as pieces count from 0.
    if (piece == maxCodes)
      return "more than " + std::to_string(maxCodes) + " codes (piece " + std::to_string(piece) + " is one too many)";
    size_t comma = content.find(',', start);
    std::string_view s = content.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int code = 0;
    switch (ParseCode(s, code)) {
      case PieceError::None:
        break;
      case PieceError::NotNumber:
        return "piece " + std::to_string(piece) + " is not a number: '" + std::string(s) + "'";
      case PieceError::OutOfRange:
        return "piece " + std::to_string(piece) + " is outside the 32-bit range: '" + std::string(s) + "'";
    }
    out.pieces.emplace_back(s);
    out.codes.push_back(code);
    // A trailing comma leaves start at the length, so one more, empty piece follows and is refused
    // as not a number. An element without text fails the same way at piece 0.
    if (comma == std::string_view::npos) return std::nullopt;
    start = comma + 1;
  }
}

std::optional<std::string> ReadTables(std::string_view text, Table& kor, Table& eng,
                                      std::optional<LabelSet>* labels) {
  pugi::xml_document doc;
  if (auto bad = Parse(text, doc)) return bad;
  pugi::xml_node root = doc.first_child();
  if (root.type() != pugi::node_element) return "the first node is " + NodeName(root) + ", not the root element";
  EachLanguage(root, [&](bool isKor, std::string content) { (isKor ? kor : eng) = SplitEntries(content); });
  if (!labels) return std::nullopt;
  pugi::xml_node element = root.child("Labels");
  if (!element) return std::nullopt;
  LabelSet& set = labels->emplace();
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) != "Label") {
      set.others.emplace_back(child.name());
      continue;
    }
    NamedLabel& label = set.labels.emplace_back();
    label.id = child.attribute("id").value();
    EachLanguage(child, [&](bool isKor, std::string content) { (isKor ? label.kor : label.eng) = std::move(content); });
  }
  return std::nullopt;
}

}  // namespace xml_text
