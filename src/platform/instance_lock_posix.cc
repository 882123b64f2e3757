#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/instance_lock.h"

namespace vorn {
namespace {

// An open descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Only a folder that this user owns and nobody else may even enter keeps the lock out of other
// users' reach: a lock file another user could make or hold there would refuse this user's runs.
// The check is made on the open folder, so that what is checked is what the lock goes into.
bool PrivateFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder itself, not a link in its place.
Fd OpenFolder(int at, const std::string& name) {
  return Fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// name in the folder at, made owner-only when missing; invalid unless it is this user's private
// folder. One that someone else made, or left open to others, is passed over, never repaired:
// what another user may have put in it cannot be trusted.
Fd OwnFolder(int at, const std::string& name) {
  ::mkdirat(at, name.c_str(), 0700);
  Fd folder = OpenFolder(at, name);
  if (folder.get() >= 0 && !PrivateFolder(folder.get())) return Fd();
  return folder;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  const passwd* entry = ::getpwuid(::geteuid());
  return entry && entry->pw_dir && *entry->pw_dir == '/' ? entry->pw_dir : "";
}

// <home>/.cache/vornpadron: only this user can make it, in a home that is not open to others.
// ~/.cache may be a link the user made; it must be theirs (or root's) and writable by them alone.
Fd HomeLockFolder() {
  const std::string home = HomeFolder();
  if (home.empty()) return Fd();
  const std::string cache = home + "/.cache";
  ::mkdir(cache.c_str(), 0700);
  Fd cache_folder(::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (cache_folder.get() < 0 || ::fstat(cache_folder.get(), &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0) ||
      (st.st_mode & 022) != 0) {
    return Fd();
  }
  return OwnFolder(cache_folder.get(), "vornpadron");
}

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::string UserTemporaryFolder() { return TemporaryFolder() + "/vornpadron-" + std::to_string(::geteuid()); }

enum class Attempt { kClaimed, kRunning, kNoLock };

// Claims the lock file name in folder. A file there that is not this user's own is no lock.
Attempt ClaimIn(const Fd& folder, const std::string& name) {
  if (folder.get() < 0) return Attempt::kNoLock;
  // Close-on-exec: a child such as openssl must not keep the lock alive after we die.
  Fd lock(::openat(folder.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  struct stat st {};
  if (lock.get() < 0 || ::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    return Attempt::kNoLock;
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? Attempt::kRunning : Attempt::kNoLock;
  // The descriptor stays open on purpose: the kernel releases the lock when the process ends,
  // and the file stays for the next run to lock again.
  lock.release();
  return Attempt::kClaimed;
}

}  // namespace

std::string InstanceLockName(const std::string& program_path) {
  std::string name = program_path;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

InstanceClaim ClaimSingleInstance(const std::string& program_path, std::string* problem) {
  const std::string name = InstanceLockName(program_path) + ".lock";
  // Every run of the user takes the same road, so two runs of one program meet at the same lock:
  // the session's runtime folder when it is really this user's (a sudo may pass on another
  // user's), else a folder in the home, else (a user without a usable home) a folder of the
  // user's own in the temporary folder. Each is made only when those before it could not hold
  // the lock.
  const std::function<Fd()> places[] = {
      [] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || *runtime != '/') return Fd();
        Fd folder = OpenFolder(AT_FDCWD, runtime);
        return folder.get() >= 0 && PrivateFolder(folder.get()) ? std::move(folder) : Fd();
      },
      HomeLockFolder,
      [] { return OwnFolder(AT_FDCWD, UserTemporaryFolder()); },
  };
  for (const std::function<Fd()>& place : places) {
    const Attempt attempt = ClaimIn(place(), name);
    if (attempt == Attempt::kClaimed) return InstanceClaim::kClaimed;
    if (attempt == Attempt::kRunning) return InstanceClaim::kRunning;
  }

  // Every place was taken by someone else or unusable. In a shared temporary folder any name can
  // be made first by another user, so a squatted place must not refuse the run: it goes on with
  // a lock of a fresh private folder, which no other run finds, so it guards nothing and is
  // removed at once. Only a temporary folder that cannot hold a folder at all ends the run.
  std::string fresh = UserTemporaryFolder() + ".XXXXXX";
  if (!::mkdtemp(fresh.data())) {
    *problem = UserTemporaryFolder();
    return InstanceClaim::kUnavailable;
  }
  Fd folder = OpenFolder(AT_FDCWD, fresh);
  const Attempt attempt = ClaimIn(folder, name);
  if (folder.get() >= 0) ::unlinkat(folder.get(), name.c_str(), 0);
  ::rmdir(fresh.c_str());
  if (attempt != Attempt::kClaimed) {
    *problem = fresh;
    return InstanceClaim::kUnavailable;
  }
  return InstanceClaim::kClaimed;
}

}  // namespace vorn
