#include <windows.h>

#include <string>

#include "platform/instance_lock.h"
#include "platform/text_win32.h"

namespace vorn {
namespace {

// The one name of the program file however the caller spelt it: Windows paths ignore case, and a
// short 8.3 form, a link, "..", or another drive letter for the same folder (subst) reach the same
// file. The final path of the opened file settles all of them; a file that cannot be opened keeps
// its full path. Upper case by the system's own table, the one the file system compares with.
std::wstring CanonicalPath(const std::string& program_path) {
  std::wstring path = WideFromAnsi(program_path);
  HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= final_path.size()) {
      final_path.resize(n);
      n = ::GetFinalPathNameByHandleW(file, final_path.data(), static_cast<DWORD>(final_path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    ::CloseHandle(file);
    if (n > 0 && n < final_path.size()) {
      final_path.resize(n);
      // "\\?\C:\..." and "\\?\UNC\server\..." are the forms a caller writes as "C:\..." and
      // "\\server\...".
      if (final_path.starts_with(L"\\\\?\\UNC\\")) {
        path = L"\\" + final_path.substr(7);
      } else if (final_path.starts_with(L"\\\\?\\")) {
        path = final_path.substr(4);
      } else {
        path = final_path;
      }
    }
  } else {
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
      full.resize(n);
      n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (n > 0 && n < full.size()) path = full.substr(0, n);
  }
  if (!path.empty()) ::CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  return path;
}

std::wstring LockName(const std::string& program_path) {
  // A backslash in a kernel object's name would name a namespace ("Global\", "Local\").
  std::wstring name = CanonicalPath(program_path);
  for (wchar_t& c : name)
    if (c == L'\\') c = L'_';
  return name;
}

}  // namespace

std::string InstanceLockName(const std::string& program_path) { return AnsiFromWide(LockName(program_path)); }

InstanceClaim ClaimSingleInstance(const std::string& program_path, std::string* problem) {
  // A named mutex lives in the session's namespace, so every process of the same logon sees it;
  // its handle is not inherited (no security attributes), so openssl cannot keep it alive. The
  // name stays wide: a letter the ANSI code page lacks must not make two programs one.
  const std::wstring name = LockName(program_path);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    *problem = AnsiFromWide(name);
    return InstanceClaim::kUnavailable;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return InstanceClaim::kRunning;
  }
  // The handle stays open on purpose: the system drops the name when the process ends.
  return InstanceClaim::kClaimed;
}

}  // namespace vorn
