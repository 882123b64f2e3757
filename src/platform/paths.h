// Path conventions of the platform.
#ifndef VORN_PLATFORM_PATHS_H_
#define VORN_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace vorn {

// The separator that folder names end in: '/' on POSIX, '\\' on Windows.
extern const char kPathSeparator;

// The folder holding the running program, with a trailing separator; empty when unknown.
std::string ProgramFolder();

// The running program's absolute path; empty when unknown.
std::string ProgramPath();

// Whether path is taken from the current folder. A Windows path that names a drive or starts at a
// root ("C:x", "\\x") is not: it does not become another file when a folder is put before it.
bool IsRelativePath(std::string_view path);

// The absolute path the system opens for path: a relative one is taken from the current folder
// (on Windows also a drive-relative or root-relative one, and "." and ".." are resolved as
// Windows does). The path unchanged when the current folder cannot be had.
std::string FullPath(const std::string& path);

}  // namespace vorn

#endif  // VORN_PLATFORM_PATHS_H_
