#include <windows.h>

#include <string>

#include "platform/instance_lock.h"
#include "platform/text_win32.h"

namespace vorn {

std::string InstanceLockName(const std::string& program_path) {
  // A backslash in a kernel object's name would name a namespace ("Global\", "Local\").
  std::string name = program_path;
  for (char& c : name)
    if (c == '\\') c = '_';
  return name;
}

bool ClaimSingleInstance(const std::string& program_path) {
  // A named mutex lives in the session's namespace, so every process of the same logon sees it;
  // its handle is not inherited (no security attributes), so openssl cannot keep it alive.
  std::wstring name = WideFromAnsi(InstanceLockName(program_path));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return false;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    return false;
  }
  // The handle stays open on purpose: the system drops the name when the process ends.
  return true;
}

}  // namespace vorn
