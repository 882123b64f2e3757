#include "platform/file_lock.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/text_win32.h"

namespace vorn {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);
// A file whose removal is under way refuses every open with "access denied" for a moment; a
// refusal that lasts longer is a folder or a file that cannot be written.
constexpr int kDeniedRetries = 8;

}  // namespace

FileLock::Result FileLock::Acquire(const std::string& path, std::int64_t wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  const std::wstring name = WideFromAnsi(path);
  int denied = 0;
  while (true) {
    // The lock is the open file itself: shared with nobody, so a second opener fails with a
    // sharing violation until the holder closes it. Delete-on-close removes the file when it is
    // given back, a kill included, so no waiter can take a removed file for the current one.
    // A link at the name is refused, never followed. No security attributes: openssl does not
    // inherit the handle.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return Result::kUnavailable;
    const HANDLE file =
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      path_ = path;
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return Result::kHeld;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && ++denied > kDeniedRetries) return Result::kUnavailable;
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return Result::kUnavailable;
    if (std::chrono::steady_clock::now() >= deadline)
      return error == ERROR_SHARING_VIOLATION ? Result::kBusy : Result::kUnavailable;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void FileLock::Release() {
  if (!held()) return;
  // Closing the only handle removes the file (delete-on-close) and lets the next waiter in.
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoHandle;
  path_.clear();
}

}  // namespace vorn
