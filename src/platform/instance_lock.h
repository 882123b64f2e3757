// The single-instance rule: one run of a program file at a time, per user.
#ifndef VORN_PLATFORM_INSTANCE_LOCK_H_
#define VORN_PLATFORM_INSTANCE_LOCK_H_

#include <string>

namespace vorn {

enum class InstanceClaim {
  kClaimed,      // this process holds the lock until it ends
  kRunning,      // another live process of this user holds it: a run of this program is under way
  kUnavailable,  // the lock could not be made at all (no usable folder for it, ...)
};

// Claims the lock named after program_path for the rest of the process's life. The lock is seen
// by the processes of the same user only and lives in a folder that only that user can make and
// change, so no other user can hold it; a place that someone else took first is passed over,
// never a reason to refuse the run. The operating system releases the lock when the process
// ends, however it ends, and the next run claims it again. Copies of the program in other folders
// use other names and do not block each other. On kUnavailable (no folder could be made at all),
// problem receives where the lock was to be made.
InstanceClaim ClaimSingleInstance(const std::string& program_path, std::string* problem);

// The lock's name: the absolute program path with every separator turned into "_". On Windows the
// path is the program file's final one in upper case, so that no spelling of it (case, 8.3 form,
// "..", a link) makes a second lock.
std::string InstanceLockName(const std::string& program_path);

}  // namespace vorn

#endif  // VORN_PLATFORM_INSTANCE_LOCK_H_
