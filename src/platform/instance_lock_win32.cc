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

InstanceClaim ClaimSingleInstance(const std::string& program_path, std::string* problem) {
  // A named mutex lives in the session's namespace, so every process of the same logon sees it;
  // its handle is not inherited (no security attributes), so openssl cannot keep it alive.
  const std::string lock_name = InstanceLockName(program_path);
  std::wstring name = WideFromAnsi(lock_name);
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    *problem = lock_name;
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
