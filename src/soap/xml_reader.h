// The XML document reader behind the flattening of answers. It keeps what the flattening needs
// and a standard parser will not give: every node in document order with its name as written
// (prefix included), processing instructions wherever they stand (the un-escaped WSAA answer
// carries a second XML declaration inside its body), bytes 0x80 to 0xFF untouched whatever the
// declared encoding, an element's text only when it has exactly one text run, and a tree cut at
// the first error instead of rejected whole.
//
// Two ways to read: ReadXml streams the nodes to a handler and keeps nothing of its own but the
// names of the open elements, so that an answer of tens of megabytes costs little more than its
// text whatever its shape; XmlDocument keeps every node in a list (tests, tools).
#ifndef VORN_SOAP_XML_READER_H_
#define VORN_SOAP_XML_READER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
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

// Reading rules:
// - Names are an ASCII letter followed by ASCII letters, digits, ":", "-" and "_".
// - A text run starts at its first byte that is not a blank (space, tab, CR, LF) and ends before
//   the next "<"; its trailing blanks are dropped. Blanks between tags form no run. In a run,
//   every "&" needs a ";" after it within the run, or the run is an error.
// - An element with exactly one text run among its children takes that run as its text, and the
//   run is no node of its own; with none or several (mixed content) the element has no text and
//   its runs are nodes. A CDATA section never becomes element text.
// - Attributes are checked for form only (blank, name, "=", quoted value without "<") and then
//   skipped: nothing reads them. Duplicate attribute names and namespace bindings are not checked.
// - Text outside every element forms unnamed top-level runs; several top-level elements are
//   accepted. A DOCTYPE's internal subset ("[...]") and quoted strings may hold ">".
// - At the first error (a character that cannot begin a node, a closing tag that does not match,
//   malformed markup, an unterminated construct, the end of the text inside an element) reading
//   stops: the top-level element being read is dropped with all its content, and the top-level
//   nodes completed before it remain.
// Reading is one pass, linear in the text's size; nesting depth is limited by memory only, at
// eight bytes per open element.

// What ReadXml reports, in document order. Texts are views into the text being read, raw: a
// run's entities are as written (DecodeXmlEntities decodes them).
class XmlHandler {
 public:
  // The handler's mark for a node it wants to hear about again; kUnmarked when it does not.
  using Mark = std::size_t;
  static constexpr Mark kUnmarked = static_cast<Mark>(-1);

  virtual ~XmlHandler() = default;

  // An element's start tag. An element marked here whose children hold exactly one text run
  // gets ElementText before its end; an unmarked one never does.
  virtual Mark Element(std::uint32_t depth, std::string_view name) = 0;
  // A text run that may stay a node of its own. When it turns out to be the sole run of a
  // marked element, ElementText hands its mark back and the run is then no node. A run that is
  // followed directly by its element's end tag, with no run before it, is not reported here.
  virtual Mark TextRun(std::uint32_t depth, std::string_view raw) = 0;
  // A processing instruction (target and text), a declaration (keyword and text), a CDATA
  // section or a comment (no name, content as written).
  virtual void Leaf(XmlNodeKind kind, std::uint32_t depth, std::string_view name, std::string_view text) = 0;
  // The sole text run of a marked element. run: TextRun's mark for it, kUnmarked when it was not
  // reported.
  virtual void ElementText(Mark element, Mark run, std::string_view raw) = 0;
  // Reading stopped inside a top-level element: everything reported since its Element call at
  // depth 0 is to be dropped.
  virtual void Cut() = 0;
};

// Reads text to the handler. False when the text holds an error; the handler has been told to
// cut by then.
bool ReadXml(std::string_view text, XmlHandler& handler);

// The five predefined entities of a raw run decoded, in place: "&lt;", "&gt;", "&amp;",
// "&quot;", "&apos;". Every other reference, from its "&" to the next ";", stays as written, and
// the bytes of a reference are never read again. Returns the decoded size (never larger).
std::size_t DecodeXmlEntities(char* text, std::size_t size);

struct XmlNode {
  XmlNodeKind kind = XmlNodeKind::kElement;
  // False for an element with no text run or with several (mixed content); true otherwise.
  bool has_text = false;
  std::uint32_t depth = 0;  // 0 for the top-level nodes
  // Element tag or instruction target as written, or the declaration's keyword. Empty for text
  // runs, CDATA sections and comments: those have no name.
  std::string_view name;
  // Element and text run: the run, blanks around it dropped, entities decoded. Instruction and
  // declaration: everything after the name up to the end, leading blanks dropped. CDATA and
  // comment: the content as written.
  std::string_view text;
};

// Every node of a text in a list.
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
  std::string buffer_;               // the text
  std::deque<std::string> decoded_;  // runs that held entities, decoded
  std::vector<XmlNode> nodes_;
};

}  // namespace vorn

#endif  // VORN_SOAP_XML_READER_H_
