/*
 * Finds out which encoding an answer is in and converts it, either to the program's 8-bit text or
 * to UTF-8. The label comes from the Content-Type header, and the XML declaration is asked only
 * when the header gives none. A label that is empty or not in the table counts as UTF-8. A body
 * without high bytes is returned as it is, since the known encodings agree on ASCII; only the
 * others reach the decoders.
 */
#include "common/answer_charset.h"

#include <array>
#include <string>
#include <utility>

#include "common/codepage.h"
#include "common/text.h"
#include "common/unicode_text.h"

namespace vorn {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  // The size test keeps a lone quote from serving as both the opening and the closing one.
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// The encoding pseudo-attribute of an XML declaration at the very start of body; empty when
// there is none.
std::string EncodingOfXmlDeclaration(std::string_view body) {
  body = WithoutUtf8Mark(body);
  // A blank must follow "<?xml", so that another instruction such as "<?xml-stylesheet" is not
  // read as the declaration.
  if (body.substr(0, 5) != "<?xml" || body.size() < 6 || !IsBlankChar(body[5])) return {};
  const std::size_t end = body.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = body.substr(5, end - 5);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  // Skips the 8 letters of "encoding"; blanks are allowed on both sides of the equals sign.
  decl.remove_prefix(at + 8);
  while (!decl.empty() && IsBlankChar(decl.front())) decl.remove_prefix(1);
  if (decl.empty() || decl.front() != '=') return {};
  decl.remove_prefix(1);
  while (!decl.empty() && IsBlankChar(decl.front())) decl.remove_prefix(1);
  if (decl.empty() || (decl.front() != '"' && decl.front() != '\'')) return {};
  const char quote = decl.front();
  // The search starts past the opening quote and wants the same kind to close. For "UTF-8" in
  // quotes close is 6, and the 5 characters from position 1 are the label.
  const std::size_t close = decl.find(quote, 1);
  if (close == std::string_view::npos) return {};
  return LowerAscii(decl.substr(1, close - 1));
}

enum class Encoding { kUtf8, kLatin1, kWindows1252, kAscii };

// The comparison is exact, so label has to be in lower case already, as both functions that supply
// it return it.
Encoding EncodingOfLabel(const std::string& label) {
  static constexpr std::pair<std::string_view, Encoding> kLabels[] = {
      {"iso-8859-1", Encoding::kLatin1},
      {"iso8859-1", Encoding::kLatin1},
      {"iso_8859-1", Encoding::kLatin1},
      {"latin1", Encoding::kLatin1},
      {"latin-1", Encoding::kLatin1},
      {"l1", Encoding::kLatin1},
      {"windows-1252", Encoding::kWindows1252},
      {"cp1252", Encoding::kWindows1252},
      {"x-cp1252", Encoding::kWindows1252},
      {"us-ascii", Encoding::kAscii},
      {"ascii", Encoding::kAscii},
      {"iso646-us", Encoding::kAscii},
  };
  for (const auto& [name, encoding] : kLabels) {
    if (label == name) return encoding;
  }
  return Encoding::kUtf8;
}

// Decodes one character per turn and appends it narrowed. The lead byte sets how many bytes follow
// and gives the top bits, and each later byte adds six: C3 B1 starts with 3 and becomes 3 * 64 +
// 0x31 = 0xF1.
void NarrowUtf8(std::string_view s, std::string& out) {
  constexpr char32_t kReplacement = 0xFFFD;
  s = WithoutUtf8Mark(s);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      // Answers are mostly ASCII: copy each run at once rather than byte by byte.
      const auto* const run = p;
      while (p < end && *p < 0x80) ++p;
      out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      continue;
    }
    int more = 0;
    char32_t c = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. They fall to
    // the last branch with stray continuation bytes and F5 to FF, one replacement each.
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, c = b & 0x0F;
      // A smaller second byte after E0, or after F0 below, would be an overlong form; after F4 a
      // larger one would pass U+10FFFF.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3, c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      AppendNarrowed(out, kReplacement);
      ++p;
      continue;
    }
    ++p;
    bool complete = true;
    for (int i = 0; i < more; ++i, ++p) {
      const unsigned char lo_i = i == 0 ? lo : 0x80, hi_i = i == 0 ? hi : 0xBF;
      // The byte that does not fit is not consumed, for it may begin the next character: E2 82 41
      // gives one replacement and then "A". The end test comes first so that nothing past the body
      // is read.
      if (p == end || *p < lo_i || *p > hi_i) {
        complete = false;
        break;
      }
      c = (c << 6) | (*p & 0x3F);
    }
    AppendNarrowed(out, complete ? c : kReplacement);
  }
}

template <typename CharOf>
void NarrowSingleByte(std::string_view s, std::string& out, CharOf char_of) {
  // The upper 128 bytes are narrowed once in advance, so each such byte of the body costs only a
  // lookup; byte 0xF1 is entry 0x71.
  std::array<std::string, 128> high;
  for (int b = 0; b < 128; ++b) AppendNarrowed(high[b], char_of(static_cast<unsigned char>(0x80 + b)));
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += high[b - 0x80];
    }
  }
}

}  // namespace

std::string CharsetOfContentType(std::string_view content_type) {
  std::string_view rest = content_type;
  std::size_t semi = rest.find(';');  // the media type comes first and is skipped
  while (semi != std::string_view::npos) {
    rest.remove_prefix(semi + 1);
    semi = rest.find(';');
    // After the last parameter semi is npos, and substr then takes all that is left. The first
    // charset parameter wins.
    const std::string_view param = Trim(rest.substr(0, semi));
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && LowerAscii(Trim(param.substr(0, eq))) == "charset") {
      // Trimmed inside the quotes as well as outside. An empty value looks the same to the callers
      // as no charset at all.
      return LowerAscii(Trim(Unquote(Trim(param.substr(eq + 1)))));
    }
  }
  return {};
}

std::string NarrowAnswer(std::string_view body, std::string_view content_type) {
  std::string label = CharsetOfContentType(content_type);
  if (label.empty()) label = EncodingOfXmlDeclaration(body);
  const Encoding encoding = EncodingOfLabel(label);

  if (!HasHighBytes(body)) return std::string(body);
  std::string out;
  out.reserve(body.size());
  switch (encoding) {
    case Encoding::kUtf8: NarrowUtf8(body, out); break;
    // An ISO-8859-1 byte is its own code point; Windows-1252 differs from it in 0x80 to 0x9F and
    // needs its own mapping.
    case Encoding::kLatin1: NarrowSingleByte(body, out, [](unsigned char b) -> char32_t { return b; }); break;
    case Encoding::kWindows1252: NarrowSingleByte(body, out, Cp1252Char); break;
    case Encoding::kAscii:
      // Bytes that US-ASCII does not define are malformed input.
      NarrowSingleByte(body, out, [](unsigned char) -> char32_t { return 0xFFFD; });
      break;
  }
  return out;
}

std::string AnswerToUtf8(std::string_view body, std::string_view content_type) {
  std::string label = CharsetOfContentType(content_type);
  if (label.empty()) label = EncodingOfXmlDeclaration(body);
  if (!HasHighBytes(body)) return std::string(body);
  switch (EncodingOfLabel(label)) {
    case Encoding::kLatin1: return Latin1ToUtf8(body);
    case Encoding::kWindows1252: return Cp1252ToUtf8(body);
    case Encoding::kUtf8:
    // High bytes under a US-ASCII label pass through as they came, whereas NarrowAnswer turns each
    // into U+FFFD.
    case Encoding::kAscii: break;
  }
  return std::string(WithoutUtf8Mark(body));
}

}  // namespace vorn
