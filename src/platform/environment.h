// The process's environment as the programs it starts inherit it.
#ifndef VORN_PLATFORM_ENVIRONMENT_H_
#define VORN_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>

namespace vorn {

// The value of the environment variable name, which then leaves this process's environment: no
// program the run starts (openssl, a document viewer) inherits it. nullopt when it is not set.
std::optional<std::string> TakeEnvironmentVariable(const std::string& name);

}  // namespace vorn

#endif  // VORN_PLATFORM_ENVIRONMENT_H_
