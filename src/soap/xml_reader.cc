#include "soap/xml_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vorn {
namespace {

// A text run that became its element's text. Such nodes are removed in one sweep at the end, so
// that taking a run out of the middle of the list never costs more than the list's length.
constexpr auto kAbsorbed = static_cast<XmlNodeKind>(0xFF);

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

// One reading of one text, in place: entity decoding only ever shortens a run, so the decoded
// bytes are written over the bytes they came from. REQUIRES: *end is NUL (a std::string's
// terminator), so that scans for blanks and name characters stop at the end without a bound.
class Parser {
 public:
  Parser(char* begin, char* end, std::vector<XmlNode>& nodes) : p_(begin), end_(end), nodes_(nodes) {}

  bool Run() {
    bool ok = ReadNodes();
    if (!ok && !open_.empty()) nodes_.resize(top_start_);
    if (absorbed_) std::erase_if(nodes_, [](const XmlNode& n) { return n.kind == kAbsorbed; });
    return ok;
  }

 private:
  struct OpenElement {
    size_t node;        // index of the element in nodes_
    size_t text_run;    // index of its first text run
    unsigned runs;      // text runs among its children, counted up to 2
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

  void Add(XmlNodeKind kind, std::string_view name, bool has_text, std::string_view text) {
    nodes_.push_back(XmlNode{kind, has_text, depth(), name, text});
  }

  // REQUIRES: p_ at a name's first character. Returns the name, empty when none starts here.
  std::string_view ReadName() {
    const char* start = p_;
    if (!Is(*p_, kNameStart)) return {};
    ++p_;
    while (Is(*p_, kNameChar)) ++p_;  // the end's NUL is no name character
    return {start, static_cast<size_t>(p_ - start)};
  }

  bool SkipBlanks() {
    const char* start = p_;
    while (IsBlank(*p_)) {  // the end's NUL is no blank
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

  // REQUIRES: p_ at a character that is neither blank nor "<".
  bool ReadTextRun() {
    char* start = p_;
    char* stop = static_cast<char*>(std::memchr(p_, '<', static_cast<size_t>(end_ - p_)));
    if (!stop) stop = end_;
    char* last = stop;
    while (IsBlank(last[-1])) --last;  // start is not blank, so this stops there at the latest

    char* out = static_cast<char*>(std::memchr(start, '&', static_cast<size_t>(last - start)));
    if (out) {
      // Decode from the first "&" on. semicolon is the next ";" at or after the reading point;
      // it is searched again only once the reading point has passed it, so the run is read once.
      char* in = out;
      char* semicolon = nullptr;
      while (in != last) {
        if (*in != '&') {
          *out++ = *in++;
          continue;
        }
        if (!semicolon || semicolon < in) {
          semicolon = static_cast<char*>(std::memchr(in, ';', static_cast<size_t>(last - in)));
          if (!semicolon) return false;
        }
        std::string_view ref(in + 1, static_cast<size_t>(semicolon - in - 1));
        char decoded = ref == "lt" ? '<' : ref == "gt" ? '>' : ref == "amp" ? '&'
                     : ref == "quot" ? '"' : ref == "apos" ? '\'' : '\0';
        if (decoded) {
          *out++ = decoded;
          in = semicolon + 1;
        } else {
          while (in <= semicolon) *out++ = *in++;
        }
      }
      last = out;
    }

    std::string_view run(start, static_cast<size_t>(last - start));
    p_ = stop;
    // The common case, a run directly followed by its element's end tag, becomes the element's
    // text at once instead of a node that is taken out again.
    if (!open_.empty() && open_.back().runs == 0 && end_ - stop > 1 && stop[1] == '/') {
      ++p_;
      return ReadEndTag(&run);
    }
    Add(XmlNodeKind::kText, {}, true, run);
    if (!open_.empty()) {
      OpenElement& parent = open_.back();
      if (parent.runs == 0) parent.text_run = nodes_.size() - 1;
      if (parent.runs < 2) ++parent.runs;
    }
    return true;
  }

  // REQUIRES: p_ just after "<".
  bool ReadStartTag() {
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
      char* close = static_cast<char*>(std::memchr(p_, quote, static_cast<size_t>(end_ - p_)));
      if (!close || std::memchr(p_, '<', static_cast<size_t>(close - p_))) return false;
      p_ = close + 1;
    }
    bool empty = *p_ == '/';
    if (empty && (++p_ == end_ || *p_ != '>')) return false;
    ++p_;

    if (open_.empty()) top_start_ = nodes_.size();
    Add(XmlNodeKind::kElement, name, false, {});
    if (!empty) open_.push_back(OpenElement{nodes_.size() - 1, 0, 0});
    return true;
  }

  // REQUIRES: p_ at the "/" of "</". sole_run: a text run just read and not yet added, the only
  // one of the element being closed.
  bool ReadEndTag(const std::string_view* sole_run = nullptr) {
    ++p_;
    if (open_.empty()) return false;
    // Anything but the open element's name is an error, so the name is only compared.
    const OpenElement closed = open_.back();
    XmlNode& element = nodes_[closed.node];
    const size_t size = element.name.size();
    if (static_cast<size_t>(end_ - p_) <= size || std::memcmp(p_, element.name.data(), size) != 0 ||
        Is(p_[size], kNameChar))
      return false;
    p_ += size;
    SkipBlanks();
    if (p_ == end_ || *p_ != '>') return false;
    ++p_;
    if (sole_run) {
      element.has_text = true;
      element.text = *sole_run;
    } else if (closed.runs == 1) {
      XmlNode& run = nodes_[closed.text_run];
      element.has_text = true;
      element.text = run.text;
      run.kind = kAbsorbed;
      absorbed_ = true;
    }
    open_.pop_back();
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
    Add(XmlNodeKind::kProcessingInstruction, target, true, text);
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
      Add(XmlNodeKind::kComment, {}, true, text);
      return true;
    }
    if (rest.starts_with("[CDATA[")) {
      p_ += 7;
      if (!ReadUntil("]]>", &text)) return false;
      Add(XmlNodeKind::kCData, {}, true, text);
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
    Add(XmlNodeKind::kDeclaration, keyword, true, {start, static_cast<size_t>(p_ - start)});
    ++p_;
    return true;
  }

  char* p_;
  char* const end_;
  std::vector<XmlNode>& nodes_;
  std::vector<OpenElement> open_;  // the elements being read, outermost first
  size_t top_start_ = 0;           // where the top-level element being read starts in nodes_
  bool absorbed_ = false;          // some node is marked kAbsorbed
};

}  // namespace

bool XmlDocument::Read(std::string_view text) {
  buffer_.assign(text);
  nodes_.clear();
  // Answers average 25 to 45 bytes per node; reserving ahead spares most regrowth, and the part
  // never used is never touched.
  nodes_.reserve(text.size() / 16 + 8);
  Parser parser(buffer_.data(), buffer_.data() + buffer_.size(), nodes_);
  return parser.Run();
}

}  // namespace vorn
