#include "game/data/xml_text.h"

namespace xml_text {

std::optional<std::string> Parse(std::string_view text, pugi::xml_document& doc) {
  // Keep declaration, comments and the rest so "the first node" means what it
  // says; parse as a fragment so stray top-level text stays visible to the check.
  constexpr unsigned kOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                pugi::parse_pi | pugi::parse_doctype | pugi::parse_fragment;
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
    while (!n.next_sibling()) {
      n = n.parent();
      if (n == node) return;
    }
    n = n.next_sibling();
  }
}

}  // namespace xml_text
