/*
 * Hands over an environment variable's value by copying it, then unsetting it.
 */
#include <cstdlib>

#include "platform/environment.h"

namespace vorn {

std::optional<std::string> TakeEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  // Copied first, since unsetenv may invalidate the pointer.
  std::string taken = value;
  ::unsetenv(name.c_str());
  return taken;
}

}  // namespace vorn
