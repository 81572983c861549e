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
// a later element of a name replaces an earlier one. With `labelKor` and
// `labelEng`, the "Kor" and "Eng" children of the first node's "Labels"
// element are read the same way into them.
using Table = std::optional<std::vector<std::string>>;
std::optional<std::string> ReadTables(std::string_view text, Table& kor, Table& eng, Table* labelKor = nullptr,
                                      Table* labelEng = nullptr);

}  // namespace xml_text
