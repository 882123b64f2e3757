// Code pages of the program's 8-bit texts. The program runs in code page 437: what it sends over
// HTTP is widened from code page 437 to Unicode (UTF-8 on the wire), and every answer is narrowed
// back one UTF-16 code unit at a time, so that AFIP's texts arrive in the same bytes the original
// Windows request object produced. Its own message texts are Windows-1252, converted to UTF-8 for
// display only.
#ifndef VORN_COMMON_CODEPAGE_H_
#define VORN_COMMON_CODEPAGE_H_

#include <string>
#include <string_view>

namespace vorn {

// The Unicode character of a byte in each code page. Bytes below 0x80 are themselves; the five
// bytes Windows-1252 leaves undefined map to the C1 control of the same value, as Windows does.
char32_t Cp437Char(unsigned char byte);
char32_t Cp1252Char(unsigned char byte);

// Each byte widened to its character, written as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Latin1ToUtf8(std::string_view bytes);

// Appends the narrowing of one character: its code page 437 byte when the code page holds it,
// else its ISO 8859-1 byte below U+0100, else "?". A character above U+FFFF is two UTF-16 code
// units and so becomes "??".
void AppendNarrowed(std::string& out, char32_t c);

// A text narrowed from an answer (see AppendNarrowed), as the Windows-1252 bytes that boxes show.
// Each byte reads as its code page 437 letter when that is a Latin-1 character; a byte whose code
// page 437 character is a line-drawing, Greek or other sign is read as the Latin-1 character the
// narrowing put there (Á, Í, Ó, Ú and the other letters code page 437 lacks), for names and
// addresses hold letters, not signs. What Windows-1252 cannot show becomes "?".
std::string NarrowedToCp1252(std::string_view bytes);

}  // namespace vorn

#endif  // VORN_COMMON_CODEPAGE_H_
