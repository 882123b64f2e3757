/*
 * Turns the program's byte strings into UTF-16 for Win32 and back. The ANSI pair asks the system
 * twice, first for the length and then to fill a string of that size; the Windows-1252 pair goes
 * through Cp1252Char one character at a time. A failed ANSI conversion gives an empty string,
 * which a caller cannot tell from empty input.
 */
#include "platform/text_win32.h"

#include <windows.h>

#include "common/codepage.h"

namespace vorn {

std::wstring WideFromAnsi(std::string_view text) {
  if (text.empty()) return {};
  const int in = static_cast<int>(text.size());
  // The explicit length lets text lack a closing zero and keeps one out of n.
  int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), in, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), in, wide.data(), n);
  return wide;
}

std::string AnsiFromWide(std::wstring_view text) {
  if (text.empty()) return {};
  // Best-fit mapping would turn an unknown letter into a similar one; UTF-8 as the ANSI code
  // page accepts no flags at all (and needs none: it holds every character).
  const DWORD flags = ::GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int in = static_cast<int>(text.size());
  int n = ::WideCharToMultiByte(CP_ACP, flags, text.data(), in, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, text.data(), in, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

std::wstring WideFromCp1252(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (unsigned char byte : text) wide += static_cast<wchar_t>(Cp1252Char(byte));
  return wide;
}

std::string Cp1252FromWide(std::wstring_view text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (wchar_t c : text) {
    char byte = '?';
    if (c < 0x80) {
      byte = static_cast<char>(c);
    } else {
      for (int b = 0x80; b <= 0xFF; ++b) {
        if (Cp1252Char(static_cast<unsigned char>(b)) == static_cast<char32_t>(c)) {
          byte = static_cast<char>(b);
          break;
        }
      }
    }
    narrow += byte;
  }
  return narrow;
}

std::string Win32ErrorMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // No arguments are passed, so placeholders such as %1 must stay as text. The system allocates
  // the buffer, which is freed once copied.
  DWORD n =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : AnsiFromWide(message);
}

}  // namespace vorn
