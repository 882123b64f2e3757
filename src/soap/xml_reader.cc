#include "soap/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vorn {
namespace {

using Mark = XmlHandler::Mark;
constexpr Mark kUnmarked = XmlHandler::kUnmarked;

// Character classes by table: names and blanks are tested for nearly every byte read.
enum : unsigned char { kBlank = 1, kNameStart = 2, kNameChar = 4 };

constexpr auto kClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\n'}) t[c] = kBlank;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = kNameStart | kNameChar;
  for (unsigned char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', '-', '_'}) t[c] = kNameChar;
  return t;
}();

bool Is(char c, unsigned char cls) { return kClass[static_cast<unsigned char>(c)] & cls; }
bool IsBlank(char c) { return Is(c, kBlank); }

// One reading of one text. Holds one pointer per open element (its name in the text) and, for
// the open elements that the handler marked, what it takes to find their sole text run; nothing
// else grows with the text.
class Parser {
 public:
  Parser(std::string_view text, XmlHandler& handler)
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler) {}

  bool Run() {
    const bool ok = ReadNodes();
    if (!ok && !open_.empty()) handler_.Cut();
    return ok;
  }

 private:
  // An open element that the handler marked.
  struct Marked {
    std::uint32_t depth;  // the element's own depth
    unsigned runs;        // text runs among its children, counted up to 2
    Mark element;
    Mark run;  // the handler's mark for the first run
    std::string_view first_run;
  };

  bool ReadNodes() {
    for (;;) {
      SkipBlanks();
      if (p_ == end_) return open_.empty();
      bool ok;
      if (*p_ != '<') {
        ok = ReadTextRun();
      } else if (++p_ == end_) {
        ok = false;
      } else if (*p_ == '/') {
        ok = ReadEndTag();
      } else if (*p_ == '?') {
        ok = ReadInstruction();
      } else if (*p_ == '!') {
        ok = ReadBang();
      } else {
        ok = ReadStartTag();
      }
      if (!ok) return false;
    }
  }

  std::uint32_t depth() const { return static_cast<std::uint32_t>(open_.size()); }

  // The marked element whose children are being read, or nullptr when that element is unmarked.
  Marked* MarkedParent() { return !marked_.empty() && marked_.back().depth + 1 == depth() ? &marked_.back() : nullptr; }

  // REQUIRES: p_ at a name's first character. Returns the name, empty when none starts here.
  std::string_view ReadName() {
    const char* start = p_;
    if (p_ == end_ || !Is(*p_, kNameStart)) return {};
    ++p_;
    while (p_ != end_ && Is(*p_, kNameChar)) ++p_;
    return {start, static_cast<size_t>(p_ - start)};
  }

  bool SkipBlanks() {
    const char* start = p_;
    while (p_ != end_ && IsBlank(*p_)) {
      ++p_;
      // Indentation is the bulk of most answers' blanks: its spaces go eight at a time.
      while (end_ - p_ >= 8 && std::memcmp(p_, "        ", 8) == 0) p_ += 8;
    }
    return p_ != start;
  }

  // Finds pattern from p_ on; p_ moves past it. Returns the text before it, or false when absent.
  bool ReadUntil(std::string_view pattern, std::string_view* before) {
    std::string_view rest(p_, static_cast<size_t>(end_ - p_));
    size_t at = rest.find(pattern);
    if (at == std::string_view::npos) return false;
    *before = rest.substr(0, at);
    p_ += at + pattern.size();
    return true;
  }

  // REQUIRES: p_ at a byte that is neither blank nor "<".
  bool ReadTextRun() {
    const char* start = p_;
    const char* stop = static_cast<const char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
    if (!stop) stop = end_;
    const char* last = stop;
    while (IsBlank(last[-1])) --last;  // start is not blank, so this stops there at the latest
    const std::string_view run(start, static_cast<size_t>(last - start));
    // Every reference runs to a ";" of its own run: it is enough that the last "&" has one.
    const size_t amp = run.rfind('&');
    if (amp != std::string_view::npos && run.find(';', amp) == std::string_view::npos) return false;
    p_ = stop;

    Marked* parent = MarkedParent();
    // The common case, a run directly followed by its element's end tag, becomes the element's
    // text at once.
    if (parent && parent->runs == 0 && end_ - stop > 1 && stop[1] == '/') {
      ++p_;
      return ReadEndTag(&run);
    }
    const Mark mark = handler_.TextRun(depth(), run);
    if (parent) {
      if (parent->runs == 0) {
        parent->run = mark;
        parent->first_run = run;
      }
      if (parent->runs < 2) ++parent->runs;
    }
    return true;
  }

  // REQUIRES: p_ just after "<".
  bool ReadStartTag() {
    const char* name_start = p_;
    std::string_view name = ReadName();
    if (name.empty()) return false;
    for (;;) {
      bool blank = SkipBlanks();
      if (p_ == end_) return false;
      if (*p_ == '>' || *p_ == '/') break;
      if (!blank || ReadName().empty()) return false;
      SkipBlanks();
      if (p_ == end_ || *p_++ != '=') return false;
      SkipBlanks();
      if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
      char quote = *p_++;
      const char* close = static_cast<const char*>(std::memchr(p_, quote, static_cast<size_t>(end_ - p_)));
      if (!close || std::memchr(p_, '<', static_cast<size_t>(close - p_))) return false;
      p_ = close + 1;
    }
    bool empty = *p_ == '/';
    if (empty && (++p_ == end_ || *p_ != '>')) return false;
    ++p_;

    const Mark mark = handler_.Element(depth(), name);
    if (!empty) {
      if (mark != kUnmarked) marked_.push_back(Marked{depth(), 0, mark, kUnmarked, {}});
      open_.push_back(name_start);
    }
    return true;
  }

  // REQUIRES: p_ at the "/" of "</". sole_run: a text run just read and not reported, the only
  // one of the element being closed, which is marked.
  bool ReadEndTag(const std::string_view* sole_run = nullptr) {
    ++p_;
    if (open_.empty()) return false;
    // Anything but the open element's name is an error, so the name is only compared. The open
    // element's name is where its start tag left it, up to the first byte that is no name byte.
    const char* name = open_.back();
    const char* name_end = name + 1;
    while (name_end != end_ && Is(*name_end, kNameChar)) ++name_end;
    const size_t size = static_cast<size_t>(name_end - name);
    if (static_cast<size_t>(end_ - p_) <= size || std::memcmp(p_, name, size) != 0 || Is(p_[size], kNameChar))
      return false;
    p_ += size;
    SkipBlanks();
    if (p_ == end_ || *p_ != '>') return false;
    ++p_;

    open_.pop_back();
    if (!marked_.empty() && marked_.back().depth == depth()) {
      const Marked closed = marked_.back();
      marked_.pop_back();
      if (sole_run) {
        handler_.ElementText(closed.element, kUnmarked, *sole_run);
      } else if (closed.runs == 1) {
        handler_.ElementText(closed.element, closed.run, closed.first_run);
      }
    }
    return true;
  }

  // REQUIRES: p_ at the "?" of "<?".
  bool ReadInstruction() {
    ++p_;
    std::string_view target = ReadName();
    if (target.empty()) return false;
    // The target ends at a blank or at "?>"; "<?xml-stylesheet" is one name, "<?xml=" an error.
    if (!SkipBlanks() && (end_ - p_ < 2 || p_[0] != '?' || p_[1] != '>')) return false;
    std::string_view text;
    if (!ReadUntil("?>", &text)) return false;
    handler_.Leaf(XmlNodeKind::kProcessingInstruction, depth(), target, text);
    return true;
  }

  // REQUIRES: p_ at the "!" of "<!".
  bool ReadBang() {
    ++p_;
    std::string_view rest(p_, static_cast<size_t>(end_ - p_));
    std::string_view text;
    if (rest.starts_with("--")) {
      p_ += 2;
      if (!ReadUntil("-->", &text)) return false;
      handler_.Leaf(XmlNodeKind::kComment, depth(), {}, text);
      return true;
    }
    if (rest.starts_with("[CDATA[")) {
      p_ += 7;
      if (!ReadUntil("]]>", &text)) return false;
      handler_.Leaf(XmlNodeKind::kCData, depth(), {}, text);
      return true;
    }
    std::string_view keyword = ReadName();
    if (keyword.empty()) return false;
    SkipBlanks();
    // The declaration ends at the first ">" outside quotes and outside an internal subset.
    const char* start = p_;
    char quote = 0;
    int brackets = 0;
    for (; p_ != end_; ++p_) {
      char c = *p_;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']' && brackets > 0) {
        --brackets;
      } else if (c == '>' && brackets == 0) {
        break;
      }
    }
    if (p_ == end_) return false;
    handler_.Leaf(XmlNodeKind::kDeclaration, depth(), keyword, {start, static_cast<size_t>(p_ - start)});
    ++p_;
    return true;
  }

  const char* p_;
  const char* const end_;
  XmlHandler& handler_;
  // Where each open element's name starts, outermost first. A deque grows without copying, so a
  // deeply nested answer never holds two copies of it.
  std::deque<const char*> open_;
  std::vector<Marked> marked_;  // the marked open elements, outermost first
};

// A text run that became its element's text. Such nodes are removed in one sweep at the end, so
// that taking a run out of the middle of the list never costs more than the list's length.
constexpr auto kAbsorbed = static_cast<XmlNodeKind>(0xFF);

// Builds the node list of XmlDocument.
class NodeCollector final : public XmlHandler {
 public:
  NodeCollector(std::vector<XmlNode>& nodes, std::deque<std::string>& decoded) : nodes_(nodes), decoded_(decoded) {}

  Mark Element(std::uint32_t depth, std::string_view name) override {
    if (depth == 0) top_start_ = nodes_.size();
    nodes_.push_back(XmlNode{XmlNodeKind::kElement, false, depth, name, {}});
    return nodes_.size() - 1;
  }

  Mark TextRun(std::uint32_t depth, std::string_view raw) override {
    nodes_.push_back(XmlNode{XmlNodeKind::kText, true, depth, {}, Decoded(raw)});
    return nodes_.size() - 1;
  }

  void Leaf(XmlNodeKind kind, std::uint32_t depth, std::string_view name, std::string_view text) override {
    nodes_.push_back(XmlNode{kind, true, depth, name, text});
  }

  void ElementText(Mark element, Mark run, std::string_view raw) override {
    XmlNode& node = nodes_[element];
    node.has_text = true;
    if (run == kUnmarked) {
      node.text = Decoded(raw);
    } else {
      node.text = nodes_[run].text;
      nodes_[run].kind = kAbsorbed;
      absorbed_ = true;
    }
  }

  void Cut() override { nodes_.resize(top_start_); }

  void Finish() {
    if (absorbed_) std::erase_if(nodes_, [](const XmlNode& n) { return n.kind == kAbsorbed; });
  }

 private:
  std::string_view Decoded(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return raw;
    std::string& text = decoded_.emplace_back(raw);
    text.resize(DecodeXmlEntities(text.data(), text.size()));
    return text;
  }

  std::vector<XmlNode>& nodes_;
  std::deque<std::string>& decoded_;
  size_t top_start_ = 0;   // where the top-level element being read starts in nodes_
  bool absorbed_ = false;  // some node is marked kAbsorbed
};

}  // namespace

bool ReadXml(std::string_view text, XmlHandler& handler) {
  Parser parser(text, handler);
  return parser.Run();
}

std::size_t DecodeXmlEntities(char* text, std::size_t size) {
  char* const last = text + size;
  char* out = static_cast<char*>(std::memchr(text, '&', size));
  if (!out) return size;
  // Decode from the first "&" on. semicolon is the next ";" at or after the reading point; it is
  // searched again only once the reading point has passed it, so the text is read once.
  char* in = out;
  char* semicolon = nullptr;
  while (in != last) {
    if (*in != '&') {
      *out++ = *in++;
      continue;
    }
    if (!semicolon || semicolon < in) {
      semicolon = static_cast<char*>(std::memchr(in, ';', static_cast<size_t>(last - in)));
      if (!semicolon) {  // a reference without its end stays as written
        while (in != last) *out++ = *in++;
        break;
      }
    }
    std::string_view ref(in + 1, static_cast<size_t>(semicolon - in - 1));
    char decoded = ref == "lt"     ? '<'
                   : ref == "gt"   ? '>'
                   : ref == "amp"  ? '&'
                   : ref == "quot" ? '"'
                   : ref == "apos" ? '\''
                                   : '\0';
    if (decoded) {
      *out++ = decoded;
      in = semicolon + 1;
    } else {
      while (in <= semicolon) *out++ = *in++;
    }
  }
  return static_cast<std::size_t>(out - text);
}

bool XmlDocument::Read(std::string_view text) {
  buffer_.assign(text);
  decoded_.clear();
  nodes_.clear();
  // Answers average 25 to 45 bytes per node; reserving ahead spares most regrowth, and the part
  // never used is never touched.
  nodes_.reserve(text.size() / 16 + 8);
  NodeCollector collector(nodes_, decoded_);
  const bool ok = ReadXml(buffer_, collector);
  collector.Finish();
  return ok;
}

}  // namespace vorn
