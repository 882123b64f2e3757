/*
 * Finds the running program through /proc and makes relative paths absolute by joining text,
 * leaving links unresolved.
 */
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/paths.h"

namespace vorn {

const char kPathSeparator = '/';

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so the returned count sets the length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool IsRelativePath(std::string_view path) { return !path.empty() && path.front() != '/'; }

std::string FullPath(const std::string& path) {
  if (!IsRelativePath(path)) return path;
  // Not normalised: through a link, "x/.." is not the folder that "x/.." would lexically name.
  std::string folder(PATH_MAX, '\0');
  while (::getcwd(folder.data(), folder.size()) == nullptr) {
    // Only a too small buffer (ERANGE) is retried, at double size.
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(folder.find('\0'));
  // In the root folder getcwd gives "/", which needs no second slash.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + path;
}

}  // namespace vorn
