// Feeds arbitrary answer bodies and Content-Type headers to the narrowing of answers, and
// arbitrary bytes to the code page widenings.
//
// Input: with a first byte below 0x20, the Content-Type is one of a fixed set (chosen by that
// byte) and the body is the rest; otherwise the Content-Type runs up to the first NUL byte and the
// body follows it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/answer_charset.h"
#include "common/codepage.h"

namespace {

constexpr std::string_view kContentTypes[] = {
    "",
    "text/xml",
    "text/xml;charset=UTF-8",
    "text/xml; charset=\"utf-8\"",
    "text/xml; charset=ISO-8859-1",
    "application/soap+xml; action=\"x\"; charset=windows-1252",
    "text/html; charset=us-ascii",
    "text/xml; charset=koi8-r",
    "text/plain; Charset = 'latin1' ; q=1",
    "text/xml; charset=",
};

[[noreturn]] void Fail() { __builtin_trap(); }
void Check(bool condition) {
  if (!condition) Fail();
}

// The UTF-16 length of text when it is well-formed UTF-8, else nothing.
std::optional<std::size_t> Utf16Length(std::string_view text) {
  std::size_t units = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    int more;
    char32_t c;
    if (b < 0x80) {
      more = 0, c = b;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, c = b & 0x07;
    } else {
      return std::nullopt;
    }
    if (end - p <= more) return std::nullopt;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (p[i] & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    units += c > 0xFFFF ? 2 : 1;
    p += more + 1;
  }
  return units;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void CheckCharset(std::string_view content_type) {
  const std::string charset = vorn::CharsetOfContentType(content_type);
  for (char c : charset) Check(!(c >= 'A' && c <= 'Z'));
  if (!charset.empty()) {
    Check(content_type.find(';') != std::string_view::npos);
    for (char edge : {charset.front(), charset.back()})
      Check(edge != ' ' && edge != '\t' && edge != '\r' && edge != '\n');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view content_type;
  std::string_view body;
  if (!input.empty() && static_cast<unsigned char>(input[0]) < 0x20) {
    content_type = kContentTypes[static_cast<unsigned char>(input[0]) % std::size(kContentTypes)];
    body = input.substr(1);
  } else {
    const std::size_t nul = input.find('\0');
    content_type = input.substr(0, nul);
    body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  CheckCharset(content_type);
  CheckCharset(input);

  const std::string narrowed = vorn::NarrowAnswer(body, content_type);
  if (IsAscii(body)) Check(narrowed == body);

  // Well-formed UTF-8 gives one byte per UTF-16 code unit; malformed input never grows.
  const std::string utf8 = vorn::NarrowAnswer(body, "text/xml; charset=utf-8");
  std::string_view unmarked = body;
  if (unmarked.starts_with("\xEF\xBB\xBF")) unmarked.remove_prefix(3);
  if (const auto units = Utf16Length(unmarked)) {
    Check(utf8.size() == *units);
  } else {
    Check(utf8.size() <= body.size());
  }
  // An unknown charset is read as UTF-8.
  Check(vorn::NarrowAnswer(body, "text/xml; charset=x-unknown") == utf8);

  // The single-byte charsets agree with their widening read back as UTF-8.
  const std::string latin1 = vorn::NarrowAnswer(body, "text/xml; charset=iso-8859-1");
  Check(latin1.size() == body.size());
  Check(latin1 == vorn::NarrowAnswer(Latin1ToUtf8(body), "text/xml; charset=utf-8"));
  const std::string cp1252 = vorn::NarrowAnswer(body, "text/xml; charset=windows-1252");
  Check(cp1252.size() == body.size());
  const std::string cp1252_wide = vorn::Cp1252ToUtf8(body);
  Check(Utf16Length(cp1252_wide) == body.size());
  Check(cp1252 == vorn::NarrowAnswer(cp1252_wide, "text/xml; charset=utf-8"));

  // What the program sends comes back as it was: code page 437 survives the round trip.
  const std::string cp437_wide = vorn::Cp437ToUtf8(body);
  Check(Utf16Length(cp437_wide) == body.size());
  Check(vorn::NarrowAnswer(cp437_wide, "text/xml; charset=utf-8") == body);
  Check(vorn::NarrowAnswer(cp437_wide, "") == body || cp437_wide.starts_with("<?xml"));
  return 0;
}
