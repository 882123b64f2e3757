#include "common/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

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

// Bytes 0x80..0x9F alone: outside that range a Windows-1252 byte equals its Unicode value and
// Cp1252Char returns it without a lookup.
constexpr std::array<char16_t, 32> kCp1252C1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Inverse of kCp437High, split at U+0100: low is indexed directly by character, while high is
// searched by AppendNarrowed and so must stay sorted over its first high_count entries.
struct Reverse {
  // Narrowed byte of U+0000..U+00FF: the code page 437 byte, else the character's own value.
  std::array<unsigned char, 256> low{};
  // Code page 437 characters above U+00FF, sorted by character, with their bytes.
  std::array<std::pair<char16_t, unsigned char>, 128> high{};
  std::size_t high_count = 0;
};

constexpr Reverse MakeReverse() {
  Reverse r;
  // Start from identity, so that a Latin-1 character code page 437 lacks keeps its own value:
  // U+00C1 stays 0xC1, while U+00D1 is overwritten below with 0xA5.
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
  // Only the filled part is sorted: the unused entries hold character zero and would otherwise
  // move to the front, inside the range the binary search covers.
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

}  // namespace

char32_t Cp437Char(unsigned char byte) { return byte < 0x80 ? byte : kCp437High[byte - 0x80]; }

char32_t Cp1252Char(unsigned char byte) { return (byte >= 0x80 && byte < 0xA0) ? kCp1252C1[byte - 0x80] : byte; }

std::string Cp437ToUtf8(std::string_view bytes) { return WidenToUtf8(bytes, Cp437Char); }

std::string Cp1252ToUtf8(std::string_view bytes) { return WidenToUtf8(bytes, Cp1252Char); }

std::string Latin1ToUtf8(std::string_view bytes) {
  return WidenToUtf8(bytes, [](unsigned char b) -> char32_t { return b; });
}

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
  // lower_bound gives the first entry not below c, which may be a different character, so equality
  // is checked: U+03B1 finds 0xE0, while U+20AC finds a neighbour and gives ?.
  const auto* it = std::lower_bound(first, last, c, [](const auto& entry, char32_t v) { return entry.first < v; });
  out += (it != last && it->first == c) ? static_cast<char>(it->second) : '?';
}

// Rewrites each byte in place, so the length never changes. Byte 0xA5 becomes 0xD1, 0xC1 stays as
// it is, and 0xE0 becomes ? because U+00E0 would have been narrowed to 0x85 instead.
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

}  // namespace vorn
