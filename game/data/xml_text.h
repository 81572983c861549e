// The XML reading shared by the pattern and text loaders: both resources are
// documents whose first node is the element that carries the data. Pure (no
// engine), so the map checker and the fuzz targets read exactly as the game.
// The document reader stays behind this header (see xml_dom.h).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml_text {

// ---- the two text resources, read from memory (the loaders and the fuzz
// targets share these) ----------------------------------------------------------

// Reading a level pattern: the text of the document's first node, which must
// be an element, cut at every comma (empty pieces stay), each piece a 32-bit
// decimal integer with optional sign and surrounding white space.
struct PatternText {
  std::string firstNode;            // the first node's name, once the XML is well-formed
  std::vector<std::string> pieces;  // the comma-separated pieces
  std::vector<int> codes;           // their values
  std::string scratch;              // reused for text spread over several nodes
};

// Fills `out` and returns nullopt, or returns the reason the text is no
// pattern ("piece 3 is not a number: ''"). With `maxCodes`, a text of more
// codes stops at the first one too many, without reading the rest.
std::optional<std::string> ReadPattern(std::string_view text, PatternText& out,
                                       size_t maxCodes = std::numeric_limits<size_t>::max());

// Reading the text tables: the children "Kor" and "Eng" of the document's
// first node, each one's text cut at every "|" (entries exactly as written,
// empty ones included). A table whose element is absent is left as it was;
// a later element of a name replaces an earlier one.
using Table = std::optional<std::vector<std::string>>;

// The screens' labels: the "Label" children of the first node's "Labels"
// element, each named by its "id" attribute and holding its texts whole in
// "Kor" and "Eng" children (no "|" cutting; a later child of a name wins):
//   <Labels><Label id="BTN_CLOSE"><Kor>닫기</Kor><Eng>Close</Eng></Label></Labels>
struct NamedLabel {
  std::string id;  // as written; empty when the element has none
  std::optional<std::string> kor, eng;
  bool operator==(const NamedLabel&) const = default;
};
struct LabelSet {
  std::vector<NamedLabel> labels;   // in document order
  std::vector<std::string> others;  // names of the other elements inside "Labels"
  bool operator==(const LabelSet&) const = default;
};

// With `labels`, a "Labels" element replaces it; without one it is left as it was.
std::optional<std::string> ReadTables(std::string_view text, Table& kor, Table& eng,
                                      std::optional<LabelSet>* labels = nullptr);

}  // namespace xml_text
