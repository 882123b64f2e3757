// Windows only. The program's texts are 8-bit byte strings; the Win32 API is UTF-16. File names
// and the parameter line are in the ANSI code page (the one GetCommandLineA hands out), while the
// program's own message texts are Windows-1252 whatever the machine's code page.
#ifndef VORN_PLATFORM_TEXT_WIN32_H_
#define VORN_PLATFORM_TEXT_WIN32_H_

#include <string>
#include <string_view>

namespace vorn {

// Through the ANSI code page, as the system converts the "A" functions' arguments.
std::wstring WideFromAnsi(std::string_view text);
// A character the code page lacks becomes "?", never a look-alike: a file name must not reach a
// different file than the one named.
std::string AnsiFromWide(std::wstring_view text);

// Exact, independent of the machine: each byte becomes its Windows-1252 character (the five
// bytes the code page leaves undefined become the C1 control of the same value).
std::wstring WideFromCp1252(std::string_view text);
// The inverse; a character Windows-1252 lacks becomes "?".
std::string Cp1252FromWide(std::wstring_view text);

// The system's message for a GetLastError code, without the trailing line break.
std::string Win32ErrorMessage(unsigned long code);

}  // namespace vorn

#endif  // VORN_PLATFORM_TEXT_WIN32_H_
