/*
 * Converts between UTF-8 and the ANSI code page by way of UTF-16, calling the system's conversions
 * twice: once for the size, once to fill the buffer.
 */
#include <windows.h>

#include "platform/native_text.h"
#include "platform/text_win32.h"

namespace vorn {

std::optional<std::string> NativeFromUtf8(std::string_view utf8) {
  // The conversion calls fail on a zero length, which would turn an empty text into nullopt.
  if (utf8.empty()) return std::string();
  const int in = static_cast<int>(utf8.size());
  const int wide_size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in, wide.data(), wide_size);
  // With UTF-8 as the ANSI code page, WideCharToMultiByte refuses a non-null pointer to lost, so
  // the call below would fail for every text.
  if (::GetACP() == CP_UTF8) return std::string(utf8);
  BOOL lost = FALSE;
  const int narrow_size =
      ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &lost);
  // The sizing call already sets lost, so an unmappable character is caught before anything is
  // written.
  if (narrow_size <= 0 || lost) return std::nullopt;
  std::string narrow(static_cast<size_t>(narrow_size), '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, narrow.data(), narrow_size, nullptr,
                        nullptr);
  return narrow;
}

std::string Utf8FromNative(std::string_view native) {
  if (native.empty()) return std::string();
  const std::wstring wide = WideFromAnsi(native);
  const int wide_size = static_cast<int>(wide.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(native);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace vorn
