// The 8-bit text the system takes file names in: the ANSI code page on Windows (the one the
// parameter line arrives in), UTF-8 elsewhere.
#ifndef VORN_PLATFORM_NATIVE_TEXT_H_
#define VORN_PLATFORM_NATIVE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// REQUIRES: utf8 is well-formed UTF-8. nullopt when a character has no byte in the system's code
// page: a look-alike or "?" would name another file than the one written.
std::optional<std::string> NativeFromUtf8(std::string_view utf8);

// What a text the user typed says, written as UTF-8: on Windows read through the ANSI code page;
// elsewhere the bytes themselves when they are UTF-8 already, else read as Windows-1252 (what a
// Latin-1 terminal or a file saved by a Windows editor hands over).
std::string Utf8FromNative(std::string_view native);

}  // namespace vorn

#endif  // VORN_PLATFORM_NATIVE_TEXT_H_
