// Path conventions of the platform.
#ifndef VORN_PLATFORM_PATHS_H_
#define VORN_PLATFORM_PATHS_H_

#include <string>

namespace vorn {

#if defined(_WIN32)
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder holding the running program, with a trailing separator; empty when unknown.
std::string ProgramFolder();

// The running program's absolute path; empty when unknown.
std::string ProgramPath();

}  // namespace vorn

#endif  // VORN_PLATFORM_PATHS_H_
