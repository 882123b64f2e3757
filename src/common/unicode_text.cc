/*
 * Converts and recognises Unicode held as plain bytes. Utf16ToUtf8 joins byte pairs into code
 * points and hands each one to AppendUtf8, while IsUtf8 decodes in the other direction just to
 * validate. The byte order mark functions share two parallel tables. Nothing is kept between
 * calls.
 */
#include "common/unicode_text.h"

#include <algorithm>
#include <cstddef>

namespace vorn {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the top bits and each following byte six more: U+00D1 becomes 0xC3 0x91.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else {
      // Left over are stray continuation bytes, 0xC0 and 0xC1, which could only start overlong
      // forms, and leads above 0xF4, which would pass U+10FFFF.
      return false;
    }
    // A sequence cut off by the end is malformed, and this test keeps the reads below inside
    // bytes.
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    // The smallest value that needs this length. 0xE0 0x80 0x80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool HasHighBytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

namespace {

// Entry i here belongs to entry i of kMarkKinds, so both tables must change together. No mark is
// the start of another, so their order does not affect the result.
constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
constexpr TextMark kMarkKinds[] = {TextMark::kUtf8, TextMark::kUtf16LittleEndian, TextMark::kUtf16BigEndian};

}  // namespace

TextMark TextMarkOf(std::string_view bytes) {
  for (std::size_t i = 0; i < std::size(kMarks); ++i)
    if (bytes.starts_with(kMarks[i])) return kMarkKinds[i];
  return TextMark::kNone;
}

std::size_t TextMarkSize(TextMark mark) {
  for (std::size_t i = 0; i < std::size(kMarks); ++i)
    if (kMarkKinds[i] == mark) return kMarks[i].size();
  return 0;
}

bool MayBeginTextMark(std::string_view bytes) {
  // Empty input counts as a possible beginning, and so does a complete mark. Bytes that run past
  // the mark do not.
  return std::any_of(std::begin(kMarks), std::end(kMarks),
                     [&](std::string_view mark) { return mark.starts_with(bytes); });
}

std::string_view WithoutUtf8Mark(std::string_view bytes) {
  if (TextMarkOf(bytes) == TextMark::kUtf8) bytes.remove_prefix(TextMarkSize(TextMark::kUtf8));
  return bytes;
}

std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order) {
  auto unit_at = [&](std::size_t at) -> char32_t {
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    const unsigned char second = static_cast<unsigned char>(bytes[at + 1]);
    return order == ByteOrder::kLittleEndian ? first | (second << 8) : (first << 8) | second;
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  // A unit needs two bytes, so the loop leaves a single last byte for the check after it. A byte
  // order mark is not skipped: it is converted like other text.
  while (at + 1 < bytes.size()) {
    const char32_t unit = unit_at(at);
    at += 2;
    if (IsHighSurrogate(unit) && at + 1 < bytes.size() && IsLowSurrogate(unit_at(at))) {
      // Each surrogate carries ten bits above 0x10000: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
      // 0x200, which is U+1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(at) - 0xDC00));
      at += 2;
    } else {
      // An unpaired high surrogate uses up its own two bytes only, so the unit after it is still
      // converted by itself.
      AppendUtf8(out, IsHighSurrogate(unit) || IsLowSurrogate(unit) ? kReplacement : unit);
    }
  }
  if (at < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

}  // namespace vorn
