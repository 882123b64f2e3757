// A lock that processes take in turn on a lock file of their choosing, to do one thing at a time
// with the files beside it (the renewal of an access ticket). Unlike the single-instance lock it
// is taken for a while and given back, and a process that finds it taken may wait for it.
//
// Contract for every implementation:
//   - the lock file is created when missing, readable by the owner only, never through a link;
//   - one holder at a time, also between two FileLock objects of the same process;
//   - the operating system gives the lock back when the holder dies (a kill included), so a
//     crashed run never blocks the next one;
//   - Release (and the destructor) removes the lock file; a waiter that had opened the removed
//     file does not count it as held but takes the lock on the file made anew.
#ifndef VORN_PLATFORM_FILE_LOCK_H_
#define VORN_PLATFORM_FILE_LOCK_H_

#include <cstdint>
#include <string>

namespace vorn {

class FileLock {
 public:
  enum class Result {
    kHeld,         // held until Release or destruction
    kBusy,         // another holder still had it when the wait ran out
    kUnavailable,  // the lock file cannot be made (folder missing, read-only, ...)
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on path, waiting up to wait_ms for another holder to give it back.
  // REQUIRES: this object holds no lock.
  Result Acquire(const std::string& path, std::int64_t wait_ms);

  // Gives the lock back and removes the lock file; nothing when no lock is held.
  void Release();

  bool held() const { return handle_ != kNoHandle; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::string path_;
  std::intptr_t handle_ = kNoHandle;  // the OS handle of the open lock file
};

}  // namespace vorn

#endif  // VORN_PLATFORM_FILE_LOCK_H_
