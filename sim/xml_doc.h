// A small strict XML reader for what the simulator receives (SOAP envelopes, login ticket
// requests, its own tokens) and for checking its taxpayer files. It rejects what a real XML
// parser rejects (unbalanced tags, bad names, unknown entities, text outside the root) and
// resolves namespace prefixes, since AFIP's services dispatch on qualified names.
#ifndef VORN_SIM_XML_DOC_H_
#define VORN_SIM_XML_DOC_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::sim {

struct XmlElement {
  std::string name;                                             // as written, prefix included
  std::string local;                                            // without prefix
  std::string ns;                                               // namespace URI after resolution, empty for none
  std::vector<std::pair<std::string, std::string>> attributes;  // values with entities undone
  std::string text;                                             // the element's own character data, entities undone
  std::vector<XmlElement> children;

  // First child with this local name, or nullptr.
  const XmlElement* Child(std::string_view local_name) const;
  // Attribute value by name as written; empty when absent.
  std::string Attribute(std::string_view attribute_name) const;
};

struct XmlParseResult {
  std::optional<XmlElement> root;
  std::string error;  // set when root is empty
};

XmlParseResult ParseXml(std::string_view document);

// Escapes &, <, > and " for element text and attribute values.
std::string XmlEscape(std::string_view text);

}  // namespace vorn::sim

#endif  // VORN_SIM_XML_DOC_H_
