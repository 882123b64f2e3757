#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/instance_lock.h"

namespace vorn {

std::string InstanceLockName(const std::string& program_path) {
  std::string name = program_path;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

bool ClaimSingleInstance(const std::string& program_path) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
  std::string path = folder + "/" + InstanceLockName(program_path) + ".lock";
  // Close-on-exec: a child such as openssl must not keep the lock alive after we die.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  // The descriptor stays open on purpose: the kernel releases the lock when the process ends.
  return true;
}

}  // namespace vorn
