#include "platform/command_line.h"

#include <windows.h>

namespace vorn {

std::vector<std::string> TakeProgramArguments(int /*argc*/, char** /*argv*/, const LineSplitter& split,
                                              const SecretFinder& /*secret*/) {
  std::vector<std::string> arguments = split(::GetCommandLineA());
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

}  // namespace vorn
