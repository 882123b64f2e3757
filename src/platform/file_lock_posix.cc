#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vorn {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(25);

// The lock is held on an open file; once its holder has removed the name, a newcomer locks a
// new file of the same name, so the lock taken must be on the file the name still stands for.
bool StillNamed(int fd, const std::string& path) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

}  // namespace

FileLock::Result FileLock::Acquire(const std::string& path, std::int64_t wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    // Close-on-exec: a child such as openssl must not keep the lock after we give it back.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Result::kUnavailable;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
        ::close(fd);
        return error == EWOULDBLOCK ? Result::kBusy : Result::kUnavailable;
      }
      std::this_thread::sleep_for(kPollInterval);
    }
    if (StillNamed(fd, path)) {
      path_ = path;
      handle_ = fd;
      return Result::kHeld;
    }
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return Result::kBusy;
  }
}

void FileLock::Release() {
  if (!held()) return;
  // The name goes first, while the lock is still held: no newcomer can take the old file for
  // the current one.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
  path_.clear();
}

}  // namespace vorn
