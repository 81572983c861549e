// The document-level helpers under the XML readers of xml_text.h, for the
// reader itself and the content checker. The only game header that shows the
// document library; nothing else of the game includes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace xml_text {

// Parses `text` into `doc`. Returns the reason when the text is not a
// well-formed document (pugixml alone accepts several roots and stray text
// between them, which a strict reader refuses).
std::optional<std::string> Parse(std::string_view text, pugi::xml_document& doc);

// The node's name as a document reader reports it: the element name, "xml"
// for the declaration, "#comment", "#text", "#cdata-section", ...
std::string NodeName(pugi::xml_node node);

// All text inside `node`, nested elements included, joined without separators.
// Any depth of nesting is fine: the walk does not recurse.
void AppendInnerText(pugi::xml_node node, std::string& out);

}  // namespace xml_text
