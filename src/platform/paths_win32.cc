#include <windows.h>

#include <string>

#include "platform/paths.h"
#include "platform/text_win32.h"

namespace vorn {

const char kPathSeparator = '\\';

std::string ProgramPath() {
  // Long paths exceed MAX_PATH; the call reports a cut name only by filling the whole buffer.
  std::wstring buffer(MAX_PATH, L'\0');
  while (true) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  // The parameter line and every file name of the run are in the ANSI code page; the program's
  // own path must be too, or the settings file beside it could not be named.
  return AnsiFromWide(buffer);
}

std::string ProgramFolder() {
  std::string path = ProgramPath();
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

bool IsRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '\\' || path.front() == '/') return false;
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return !drive;
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = WideFromAnsi(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return AnsiFromWide(full);
}

}  // namespace vorn
