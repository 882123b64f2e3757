#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"

namespace vorn {
namespace {

// Only a folder that this user owns and nobody else may change keeps the lock out of other
// users' reach: in a shared folder another user's lock file of the same name (or a link put
// there) would refuse every run for good.
bool PrivateFolder(const std::string& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// The session's runtime folder when it is really this user's (a sudo may pass on another
// user's); otherwise a folder of this user's own in the temporary folder, made when missing.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && PrivateFolder(runtime)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vornpadron-" + std::to_string(::geteuid());
  ::mkdir(folder.c_str(), 0700);
  return folder;
}

}  // namespace

std::string InstanceLockName(const std::string& program_path) {
  std::string name = program_path;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

InstanceClaim ClaimSingleInstance(const std::string& program_path, std::string* problem) {
  const std::string folder = LockFolder();
  const std::string path = folder + "/" + InstanceLockName(program_path) + ".lock";
  if (!PrivateFolder(folder)) {
    *problem = folder;
    return InstanceClaim::kUnavailable;
  }
  // Close-on-exec: a child such as openssl must not keep the lock alive after we die.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    *problem = path;
    return InstanceClaim::kUnavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    if (held) return InstanceClaim::kRunning;
    *problem = path;
    return InstanceClaim::kUnavailable;
  }
  // The descriptor stays open on purpose: the kernel releases the lock when the process ends,
  // and the file stays for the next run to lock again.
  return InstanceClaim::kClaimed;
}

}  // namespace vorn
