// The XML document reader behind the flattening of answers. It keeps what the flattening needs
// and a standard parser will not give: every node in document order with its name as written
// (prefix included), processing instructions wherever they stand (the un-escaped WSAA answer
// carries a second XML declaration inside its body), bytes 0x80 to 0xFF untouched whatever the
// declared encoding, an element's text only when it has exactly one text run, and a tree cut at
// the first error instead of rejected whole.
#ifndef VORN_SOAP_XML_READER_H_
#define VORN_SOAP_XML_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class XmlNodeKind : std::uint8_t {
  kElement,
  kProcessingInstruction,  // the XML declaration included
  kDeclaration,            // any other "<!" markup: DOCTYPE, ENTITY, ...
  kText,                   // a text run that did not become its element's text
  kCData,
  kComment,
};

struct XmlNode {
  XmlNodeKind kind = XmlNodeKind::kElement;
  // False for an element with no text run or with several (mixed content); true otherwise.
  bool has_text = false;
  std::uint32_t depth = 0;  // 0 for the top-level nodes
  // Element tag or instruction target as written, or the declaration's keyword. Empty for text
  // runs, CDATA sections and comments: those have no name.
  std::string_view name;
  // Element: its sole text run, blanks around it dropped, the five predefined entities decoded.
  // Instruction and declaration: everything after the name up to the end, leading blanks dropped.
  // CDATA and comment: the content as written.
  std::string_view text;
};

// Reading rules beyond what the node list shows:
// - Names are an ASCII letter followed by ASCII letters, digits, ":", "-" and "_".
// - In text runs "&lt;", "&gt;", "&amp;", "&quot;" and "&apos;" are decoded; every other
//   reference from "&" to the next ";" is kept as written. An "&" with no ";" before the end of
//   its run is an error.
// - Attributes are checked for form only (blank, name, "=", quoted value without "<") and then
//   skipped: nothing reads them. Duplicate attribute names and namespace bindings are not checked.
// - Text outside every element forms unnamed top-level nodes; several top-level elements are
//   accepted. A DOCTYPE's internal subset ("[...]") and quoted strings may hold ">".
// - At the first error (a character that cannot begin a node, a closing tag that does not match,
//   malformed markup, an unterminated construct, the end of the text inside an element) reading
//   stops: the top-level element being read is dropped with all its content, and the top-level
//   nodes completed before it remain.
// Reading is one pass, linear in the text's size, and nesting depth is limited by memory only.
class XmlDocument {
 public:
  XmlDocument() = default;
  // Nodes point into the document's own copy of the text, so the document stays where it is.
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the document's content with the nodes of text. False when the text holds an error
  // (the document then holds what remains after the cut).
  bool Read(std::string_view text);

  // Every node in document order: a node, then its children in order, then its next sibling.
  // The document node itself is not among them. Valid until the next Read.
  const std::vector<XmlNode>& nodes() const { return nodes_; }

 private:
  std::string buffer_;  // the text, entities decoded in place
  std::vector<XmlNode> nodes_;
};

}  // namespace vorn

#endif  // VORN_SOAP_XML_READER_H_
