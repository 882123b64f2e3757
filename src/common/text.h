// Small text rules shared by every subsystem. Texts are 8-bit byte strings.
#ifndef VORN_COMMON_TEXT_H_
#define VORN_COMMON_TEXT_H_

#include <string>
#include <string_view>

namespace vorn {

// Blanks in the program's sense: space, tab, CR, LF.
bool IsBlankChar(char c);
bool IsBlank(std::string_view s);  // empty or blanks only

// Strips leading spaces, tabs, CR and LF, and trailing spaces only (the program's trim).
std::string_view TrimValue(std::string_view s);
// Strips spaces only, both ends.
std::string_view TrimSpaces(std::string_view s);

// a..z to A..Z; every other byte unchanged.
std::string UpperAscii(std::string_view s);
// A..Z to a..z; every other byte unchanged.
std::string LowerAscii(std::string_view s);
// Whether a and b are the same bytes but for the case of A..Z.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The number right-aligned in width characters; width asterisks when it does not fit.
std::string RightAligned(long long number, int width);

// Leading decimal number of the text (optional sign), 0 when there is none.
long long LeadingNumber(std::string_view s);

// Every occurrence of from replaced by to, left to right, without overlap.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Every control byte (0x00 to 0x1F, 0x7F) turned into a blank: a CR, LF or NUL inside a value
// would otherwise split the line it is written on, or end a reader's string early.
std::string BlankControlBytes(std::string text);

// Eight asterisks for a non-empty password: the mask never reveals the length.
std::string PasswordMask(std::string_view password);

}  // namespace vorn

#endif  // VORN_COMMON_TEXT_H_
