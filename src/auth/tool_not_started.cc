/*
 * Builds the line from program_found: the path of the file that failed, or missing_line with the
 * path appended unless it is empty.
 */
#include "auth/tool_not_started.h"

namespace vorn {

std::string ToolNotStartedLine(const ProcessResult& result, std::string_view missing_line) {
  if (result.program_found) return "NO SE PUDO INICIAR " + result.program_file + "\r\n";
  std::string line(missing_line);
  if (!result.program_file.empty()) line += ": " + result.program_file;
  return line + "\r\n";
}

}  // namespace vorn
