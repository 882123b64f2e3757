// Composing a Windows command line from an argument vector. A Windows program receives one line
// and splits it itself (the C runtime's rules), so each argument must be quoted in a way that the
// split gives it back whole. Pure text rules: built and tested on every platform.
#ifndef VORN_PLATFORM_WINDOWS_COMMAND_LINE_H_
#define VORN_PLATFORM_WINDOWS_COMMAND_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The argument as it must appear on the line: unchanged unless it is empty or holds a blank, a
// tab, a line break or a double quote; then it is enclosed in double quotes, every inner double
// quote gets a backslash, and the backslashes in front of an inner quote or of the closing quote
// are doubled.
std::string QuoteWindowsArgument(std::string_view argument);

// The arguments, each quoted as above, separated by single blanks.
std::string ComposeWindowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace vorn

#endif  // VORN_PLATFORM_WINDOWS_COMMAND_LINE_H_
