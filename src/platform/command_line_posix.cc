#include "platform/command_line.h"

#include <algorithm>
#include <cstring>

namespace vorn {

void ConcealArgumentBytes(int argc, char** argv, const std::vector<ArgumentBytes>& stretches) {
  for (const ArgumentBytes& stretch : stretches) {
    if (argc < 1 || stretch.argument >= static_cast<std::size_t>(argc - 1)) continue;
    char* argument = argv[stretch.argument + 1];
    const std::size_t size = std::strlen(argument);
    if (stretch.offset >= size) continue;
    // The terminating NUL stays: it is what separates the arguments in the kernel's view.
    std::fill_n(argument + stretch.offset, std::min(stretch.length, size - stretch.offset), '*');
  }
}

std::vector<std::string> TakeProgramArguments(int argc, char** argv, const LineSplitter& /*split*/,
                                              const SecretFinder& secret) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The password is ours now; other users' process listings must not show it for the whole run.
  ConcealArgumentBytes(argc, argv, secret(arguments));
  return arguments;
}

}  // namespace vorn
