/*
 * Passes names through unchanged; only typed bytes that are not valid UTF-8 get converted, as
 * Windows-1252.
 */
#include "platform/native_text.h"

#include "common/codepage.h"
#include "common/unicode_text.h"

namespace vorn {

std::optional<std::string> NativeFromUtf8(std::string_view utf8) { return std::string(utf8); }

std::string Utf8FromNative(std::string_view native) {
  return IsUtf8(native) ? std::string(native) : Cp1252ToUtf8(native);
}

}  // namespace vorn
