// Unicode texts as bytes: UTF-8 written and recognised, UTF-16 (as editors save files) turned
// into UTF-8.
#ifndef VORN_COMMON_UNICODE_TEXT_H_
#define VORN_COMMON_UNICODE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Appends c written as UTF-8. REQUIRES: c is at most U+10FFFF.
void AppendUtf8(std::string& out, char32_t c);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view bytes);

// Whether bytes hold any byte above 0x7F: plain ASCII reads the same in every code page.
bool HasHighBytes(std::string_view bytes);

enum class ByteOrder { kLittleEndian, kBigEndian };

// The marks that editors put in front of a text to say its encoding (byte order marks).
enum class TextMark { kNone, kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

// The mark that bytes start with; kNone when they start with none.
TextMark TextMarkOf(std::string_view bytes);
// The mark's length in bytes (0 for kNone).
std::size_t TextMarkSize(TextMark mark);
// Whether bytes are the beginning of a mark: a reader that gets a file in pieces waits for more.
bool MayBeginTextMark(std::string_view bytes);
// bytes without the UTF-8 mark when they start with it.
std::string_view WithoutUtf8Mark(std::string_view bytes);

// UTF-16 code units written as UTF-8. An unpaired surrogate, or an odd last byte, becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order);

}  // namespace vorn

#endif  // VORN_COMMON_UNICODE_TEXT_H_
