/*
 * Turns a document held in memory into a tree of elements, or into one error message with the byte
 * where reading stopped. The whole input is checked as UTF-8 first, so the later steps can work
 * byte by byte. A recursive-descent parser then moves one shared position forward through the
 * prolog, the root element and what trails it. Each element reads its attributes, extends the
 * namespace bindings it inherited, resolves its names and then reads its content, calling itself
 * for child elements. The first failure is kept and passed up as false, and a failed parse returns
 * no partial tree.
 */
#include "sim/xml_doc.h"

#include <cstdint>
#include <map>

namespace vorn::sim {

// Looks at direct children only and ignores their namespace, so a caller that cares must compare
// ns itself. The pointer leads into children and holds only while that vector is left unchanged.
const XmlElement* XmlElement::Child(std::string_view local_name) const {
  for (const XmlElement& child : children) {
    if (child.local == local_name) return &child;
  }
  return nullptr;
}

// Matches the name with its prefix, and xmlns declarations can be found too. An attribute written
// as a="" gives the same result as a missing one.
std::string XmlElement::Attribute(std::string_view attribute_name) const {
  for (const auto& attribute : attributes) {
    if (attribute.first == attribute_name) return attribute.second;
  }
  return {};
}

// Apostrophes pass through unchanged, so an attribute value escaped here must be written between
// double quotes.
std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// Bounds the recursion of Element, and with it the call stack a deeply nested document can use.
// The root has depth 0.
constexpr int kMaxDepth = 200;

// The lead byte gives the number of continuation bytes and the first bits, and each continuation
// byte adds six more. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input fails here, before its missing bytes are read.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point that needs each count of continuation bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; surrogates and values above 0x10FFFF are refused as well.
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Expects a code point already checked by the caller. For example, 0xE9 takes the two-byte branch
// and gives C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Any byte from 0x80 up counts as part of a name, so a multibyte character is taken whole without
// being decoded. The parameter is unsigned because a signed char would make those bytes negative.
bool NameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using Scope = std::map<std::string, std::string, std::less<>>;

// Good for one Run. Reading methods start with pos_ at their construct and leave it just past the
// construct on success. Those that can fail return false with error_ set, except SkipPast, whose
// callers supply the message.
class Parser {
 public:
  explicit Parser(std::string_view doc) : doc_(doc) {}

  XmlParseResult Run() {
    XmlParseResult result;
    if (!ValidUtf8(doc_)) return Fail("Invalid byte sequence for encoding UTF-8");
    if (doc_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    // The blank after "<?xml" tells the declaration from an instruction such as
    // "<?xml-stylesheet", which Misc skips instead.
    if (Peek("<?xml") && pos_ + 5 < doc_.size() && Space(doc_[pos_ + 5])) {
      if (!SkipPast("?>")) return Fail("Unterminated XML declaration");
    }
    if (!Misc()) return Fail(error_);
    // With no DOCTYPE there are no declared entities, so Decode needs to know only the five
    // predefined names and character references.
    if (Peek("<!DOCTYPE")) return Fail("DOCTYPE is not allowed");
    if (!Peek("<")) return Fail(pos_ >= doc_.size() ? "Premature end of file" : "Content is not allowed in prolog");
    XmlElement root;
    // The xml prefix is bound without a declaration, so names such as xml:lang resolve.
    Scope scope{{"xml", "http://www.w3.org/XML/1998/namespace"}};
    if (!Element(root, scope, 0)) return Fail(error_);
    if (!Misc()) return Fail(error_);
    if (pos_ != doc_.size()) return Fail("Content is not allowed in trailing section");
    result.root = std::move(root);
    return result;
  }

 private:
  XmlParseResult Fail(std::string message) {
    XmlParseResult r;
    r.error = std::move(message) + " (at byte " + std::to_string(pos_) + ")";
    return r;
  }

  // Always returns false, so a caller can record the message and fail in one statement. The first
  // message wins.
  bool Error(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool Peek(std::string_view s) const { return doc_.substr(pos_, s.size()) == s; }

  bool SkipPast(std::string_view s) {
    const size_t at = doc_.find(s, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + s.size();
    return true;
  }

  void SkipSpace() {
    while (pos_ < doc_.size() && Space(doc_[pos_])) ++pos_;
  }

  // Comments, processing instructions and blanks outside the root.
  bool Misc() {
    for (;;) {
      SkipSpace();
      if (Peek("<!--")) {
        if (!Comment()) return false;
      } else if (Peek("<?")) {
        if (!SkipPast("?>")) return Error("Unterminated processing instruction");
      } else {
        return true;
      }
    }
  }

  bool Comment() {
    // Steps over "<!--" first, so that its own hyphens cannot be taken for the end of the comment.
    pos_ += 4;
    const size_t end = doc_.find("--", pos_);
    if (end == std::string_view::npos) return Error("Unterminated comment");
    if (doc_.substr(end, 3) != "-->") return Error("'--' is not allowed in a comment");
    pos_ = end + 3;
    return true;
  }

  bool Name(std::string& out) {
    const size_t start = pos_;
    if (pos_ >= doc_.size() || !NameStart(static_cast<unsigned char>(doc_[pos_]))) return Error("Bad name");
    while (pos_ < doc_.size() && NameChar(static_cast<unsigned char>(doc_[pos_]))) ++pos_;
    out.assign(doc_.substr(start, pos_ - start));
    return true;
  }

  // Undoes entity and character references in [start, end) into out.
  bool Decode(std::string_view raw, std::string& out) {
    // One pass over the source: what a reference yields is not scanned again, so "&amp;lt;"
    // becomes the text "&lt;" and not "<". Results are appended, and out keeps what it already
    // held.
    size_t i = 0;
    while (i < raw.size()) {
      const size_t amp = raw.find('&', i);
      if (amp == std::string_view::npos) {
        out.append(raw.substr(i));
        break;
      }
      out.append(raw.substr(i, amp - i));
      const size_t semi = raw.find(';', amp);
      if (semi == std::string_view::npos) return Error("Unterminated entity reference");
      const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
      if (ref == "lt") {
        out += '<';
      } else if (ref == "gt") {
        out += '>';
      } else if (ref == "amp") {
        out += '&';
      } else if (ref == "quot") {
        out += '"';
      } else if (ref == "apos") {
        out += '\'';
      } else if (ref.size() > 1 && ref[0] == '#') {
        std::uint32_t cp = 0;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        // Eight digits at most keep cp within 32 bits, even for FFFFFFFF in hexadecimal.
        if (digits.empty() || digits.size() > 8) return Error("Bad character reference");
        for (char d : digits) {
          int v;
          if (d >= '0' && d <= '9') {
            v = d - '0';
          } else if (hex && d >= 'a' && d <= 'f') {
            v = d - 'a' + 10;
          } else if (hex && d >= 'A' && d <= 'F') {
            v = d - 'A' + 10;
          } else {
            return Error("Bad character reference");
          }
          // For "&#x41;" this gives 4, then 4 * 16 + 1 = 65, the letter A.
          cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        }
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (!allowed) return Error("Character reference to an invalid character");
        AppendUtf8(out, cp);
      } else {
        return Error("The entity \"" + std::string(ref) + "\" was referenced, but not declared");
      }
      i = semi + 1;
    }
    return true;
  }

  // An element without a prefix takes the default namespace if one is in scope; an attribute
  // without a prefix has no namespace. In that case ns is left as the caller passed it.
  bool Resolve(const std::string& qname, const Scope& scope, bool is_attribute, std::string& local, std::string& ns) {
    const size_t colon = qname.find(':');
    if (colon == std::string::npos) {
      local = qname;
      if (!is_attribute) {
        auto it = scope.find("");
        if (it != scope.end()) ns = it->second;
      }
      return true;
    }
    const std::string prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
    if (local.empty() || local.find(':') != std::string::npos) return Error("Bad qualified name " + qname);
    auto it = scope.find(prefix);
    if (it == scope.end()) return Error("The prefix \"" + prefix + "\" is not bound");
    ns = it->second;
    return true;
  }

  bool Element(XmlElement& element, const Scope& outer, int depth) {
    if (depth > kMaxDepth) return Error("Elements nested too deep");
    ++pos_;  // '<'
    if (!Name(element.name)) return false;
    // Attributes.
    for (;;) {
      const size_t before = pos_;
      SkipSpace();
      if (pos_ >= doc_.size()) return Error("Premature end of file");
      if (doc_[pos_] == '>' || Peek("/>")) break;
      // No blank was skipped and the tag has not ended, so something is stuck to the name or to
      // the previous value, as in a="1"b="2".
      if (pos_ == before)
        return Error("Element type \"" + element.name + "\" must be followed by attributes, '>' or '/>'");
      std::string attr;
      if (!Name(attr)) return false;
      SkipSpace();
      if (pos_ >= doc_.size() || doc_[pos_] != '=') return Error("Attribute name must be followed by '='");
      ++pos_;
      SkipSpace();
      if (pos_ >= doc_.size() || (doc_[pos_] != '"' && doc_[pos_] != '\''))
        return Error("Attribute value must be quoted");
      const char quote = doc_[pos_++];
      const size_t end = doc_.find(quote, pos_);
      if (end == std::string_view::npos) return Error("Unterminated attribute value");
      const std::string_view raw = doc_.substr(pos_, end - pos_);
      // Checked on the raw text before decoding, so "&lt;" remains usable in a value.
      if (raw.find('<') != std::string_view::npos) return Error("'<' is not allowed in an attribute value");
      std::string value;
      if (!Decode(raw, value)) return false;
      pos_ = end + 1;
      for (const auto& a : element.attributes) {
        if (a.first == attr) return Error("Attribute \"" + attr + "\" was already specified");
      }
      element.attributes.emplace_back(std::move(attr), std::move(value));
    }
    // Bindings are gathered only after all attributes are read, because a declaration also covers
    // the element's own name and the attributes before it. Working on a copy keeps them from
    // reaching siblings.
    Scope scope = outer;
    for (const auto& [name, value] : element.attributes) {
      if (name == "xmlns")
        scope[""] = value;
      else if (name.rfind("xmlns:", 0) == 0)
        scope[name.substr(6)] = value;
    }
    if (!Resolve(element.name, scope, false, element.local, element.ns)) return false;
    // The resolved parts are discarded; this pass only rejects attributes whose prefix is not
    // bound. They stay stored under their names as written.
    for (const auto& a : element.attributes) {
      if (a.first == "xmlns" || a.first.rfind("xmlns:", 0) == 0) continue;
      std::string local, ns;
      if (!Resolve(a.first, scope, true, local, ns)) return false;
    }
    if (Peek("/>")) {
      pos_ += 2;
      return true;
    }
    ++pos_;  // '>'
    // Content.
    for (;;) {
      const size_t lt = doc_.find('<', pos_);
      if (lt == std::string_view::npos) return Error("Premature end of file inside \"" + element.name + "\"");
      const std::string_view raw = doc_.substr(pos_, lt - pos_);
      if (raw.find("]]>") != std::string_view::npos) return Error("']]>' is not allowed in content");
      // Each run is appended, so the text around children is joined: <a>x<b/>y</a> leaves "xy" in
      // a.
      if (!Decode(raw, element.text)) return false;
      pos_ = lt;
      if (Peek("</")) {
        pos_ += 2;
        std::string closing;
        if (!Name(closing)) return false;
        // Compares the names as written, so a different prefix bound to the same namespace does
        // not close the element.
        if (closing != element.name) {
          return Error("The element type \"" + element.name + "\" must be terminated by the matching end-tag");
        }
        SkipSpace();
        if (pos_ >= doc_.size() || doc_[pos_] != '>') return Error("End tag must end with '>'");
        ++pos_;
        return true;
      }
      if (Peek("<!--")) {
        if (!Comment()) return false;
      } else if (Peek("<![CDATA[")) {
        pos_ += 9;
        const size_t end = doc_.find("]]>", pos_);
        if (end == std::string_view::npos) return Error("Unterminated CDATA section");
        // CDATA goes in undecoded, so "&amp;" inside it stays as those five characters.
        element.text.append(doc_.substr(pos_, end - pos_));
        pos_ = end + 3;
      } else if (Peek("<?")) {
        if (!SkipPast("?>")) return Error("Unterminated processing instruction");
      } else if (Peek("<!")) {
        // Must come after the comment and CDATA tests, since both also begin with "<!".
        return Error("Markup declarations are not allowed in content");
      } else {
        XmlElement child;
        if (!Element(child, scope, depth + 1)) return false;
        element.children.push_back(std::move(child));
      }
    }
  }

  // A view, not a copy: the caller's text must stay alive until Run returns. The resulting tree
  // holds its own strings.
  std::string_view doc_;
  // Offset of the next unread byte, also quoted in error messages. It must not pass the end of
  // doc_, since Peek's substr would throw.
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

XmlParseResult ParseXml(std::string_view document) { return Parser(document).Run(); }

}  // namespace vorn::sim
