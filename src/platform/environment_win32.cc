// Children get the system's environment block (see process_win32.cc), which is what this reads and
// changes; the C runtime's copy is left alone.
#include <windows.h>

#include "platform/environment.h"

namespace vorn {

std::optional<std::string> TakeEnvironmentVariable(const std::string& name) {
  // The size with the terminating NUL; 0 when the variable is not set.
  const DWORD size = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::string value(size, '\0');
  const DWORD length = ::GetEnvironmentVariableA(name.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;
  value.resize(length);
  ::SetEnvironmentVariableA(name.c_str(), nullptr);
  return value;
}

}  // namespace vorn
