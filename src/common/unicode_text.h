// Unicode texts as bytes: UTF-8 written and recognised, UTF-16 (as editors save files) turned
// into UTF-8.
#ifndef VORN_COMMON_UNICODE_TEXT_H_
#define VORN_COMMON_UNICODE_TEXT_H_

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

// UTF-16 code units written as UTF-8. An unpaired surrogate, or an odd last byte, becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, ByteOrder order);

}  // namespace vorn

#endif  // VORN_COMMON_UNICODE_TEXT_H_
