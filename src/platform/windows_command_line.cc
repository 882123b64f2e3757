#include "platform/windows_command_line.h"

namespace vorn {

std::string QuoteWindowsArgument(std::string_view argument) {
  // An empty argument left bare would vanish from the line and shift every argument after it.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes mean something only in front of a double quote: there each one is doubled
    // and the quote itself escaped; elsewhere they are taken literally.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  // Before the closing quote, so that it still closes: C:\Mis Datos\ must not end in \".
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string ComposeWindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += QuoteWindowsArgument(argument);
  }
  return line;
}

}  // namespace vorn
