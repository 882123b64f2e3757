#include "common/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "common/text.h"
#include "common/unicode_text.h"

namespace vorn {
namespace {

// Bytes 0x80..0xFF of each code page.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr std::array<char16_t, 32> kCp1252C1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

struct Reverse {
  // Narrowed byte of U+0000..U+00FF: the code page 437 byte, else the character's own value.
  std::array<unsigned char, 256> low{};
  // Code page 437 characters above U+00FF, sorted by character, with their bytes.
  std::array<std::pair<char16_t, unsigned char>, 128> high{};
  std::size_t high_count = 0;
};

constexpr Reverse MakeReverse() {
  Reverse r;
  for (int c = 0; c < 256; ++c) r.low[c] = static_cast<unsigned char>(c);
  for (int b = 0; b < 128; ++b) {
    const char16_t c = kCp437High[b];
    const auto byte = static_cast<unsigned char>(0x80 + b);
    if (c < 0x100) {
      r.low[c] = byte;
    } else {
      r.high[r.high_count++] = {c, byte};
    }
  }
  std::sort(r.high.begin(), r.high.begin() + static_cast<std::ptrdiff_t>(r.high_count));
  return r;
}

constexpr Reverse kReverse = MakeReverse();

template <typename CharOf>
std::string WidenToUtf8(std::string_view bytes, CharOf char_of) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, char_of(static_cast<unsigned char>(b)));
  return out;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

// The encoding pseudo-attribute of an XML declaration at the very start of body; empty when
// there is none.
std::string EncodingOfXmlDeclaration(std::string_view body) {
  body = WithoutUtf8Mark(body);
  if (body.substr(0, 5) != "<?xml" || body.size() < 6 || !IsSpace(body[5])) return {};
  const std::size_t end = body.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = body.substr(5, end - 5);
  const std::size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  decl.remove_prefix(at + 8);
  while (!decl.empty() && IsSpace(decl.front())) decl.remove_prefix(1);
  if (decl.empty() || decl.front() != '=') return {};
  decl.remove_prefix(1);
  while (!decl.empty() && IsSpace(decl.front())) decl.remove_prefix(1);
  if (decl.empty() || (decl.front() != '"' && decl.front() != '\'')) return {};
  const char quote = decl.front();
  const std::size_t close = decl.find(quote, 1);
  if (close == std::string_view::npos) return {};
  return LowerAscii(decl.substr(1, close - 1));
}

enum class Encoding { kUtf8, kLatin1, kWindows1252, kAscii };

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
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2, c = b & 0x0F;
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

char32_t Cp437Char(unsigned char byte) { return byte < 0x80 ? byte : kCp437High[byte - 0x80]; }

char32_t Cp1252Char(unsigned char byte) { return (byte >= 0x80 && byte < 0xA0) ? kCp1252C1[byte - 0x80] : byte; }

std::string Cp437ToUtf8(std::string_view bytes) { return WidenToUtf8(bytes, Cp437Char); }

std::string Cp1252ToUtf8(std::string_view bytes) { return WidenToUtf8(bytes, Cp1252Char); }

void AppendNarrowed(std::string& out, char32_t c) {
  if (c < 0x100) {
    out += static_cast<char>(kReverse.low[c]);
    return;
  }
  if (c > 0xFFFF) {
    out += "??";
    return;
  }
  const auto* first = kReverse.high.begin();
  const auto* last = first + kReverse.high_count;
  const auto* it = std::lower_bound(first, last, c, [](const auto& entry, char32_t v) { return entry.first < v; });
  out += (it != last && it->first == c) ? static_cast<char>(it->second) : '?';
}

std::string NarrowedToCp1252(std::string_view bytes) {
  std::string out(bytes);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) continue;
    const char32_t c = Cp437Char(b);
    if (c < 0x100) {
      // Code page 437 holds no C1 control, so this is a character Windows-1252 has at its own value.
      ch = static_cast<char>(c);
    } else if (b >= 0xA0 && kReverse.low[b] == b) {
      // The Latin-1 character of this value is not in code page 437, so the narrowing may have put
      // it here: a letter is likelier in a name than a sign, and the byte is already its own.
    } else if (c == 0x0192) {
      ch = '\x83';  // the florin sign, which Windows-1252 has elsewhere
    } else {
      ch = '?';
    }
  }
  return out;
}

std::string CharsetOfContentType(std::string_view content_type) {
  std::string_view rest = content_type;
  std::size_t semi = rest.find(';');  // the media type comes first and is skipped
  while (semi != std::string_view::npos) {
    rest.remove_prefix(semi + 1);
    semi = rest.find(';');
    const std::string_view param = Trim(rest.substr(0, semi));
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && LowerAscii(Trim(param.substr(0, eq))) == "charset") {
      return LowerAscii(Trim(Unquote(Trim(param.substr(eq + 1)))));
    }
  }
  return {};
}

std::string NarrowAnswer(std::string_view body, std::string_view content_type) {
  std::string label = CharsetOfContentType(content_type);
  if (label.empty()) label = EncodingOfXmlDeclaration(body);
  const Encoding encoding = EncodingOfLabel(label);

  if (IsAscii(body)) return std::string(body);
  std::string out;
  out.reserve(body.size());
  switch (encoding) {
    case Encoding::kUtf8: NarrowUtf8(body, out); break;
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
  if (IsAscii(body)) return std::string(body);
  switch (EncodingOfLabel(label)) {
    case Encoding::kLatin1: return WidenToUtf8(body, [](unsigned char b) -> char32_t { return b; });
    case Encoding::kWindows1252: return Cp1252ToUtf8(body);
    case Encoding::kUtf8:
    case Encoding::kAscii: break;
  }
  return std::string(WithoutUtf8Mark(body));
}

}  // namespace vorn
