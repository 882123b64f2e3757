// The single-instance rule: one run of a program file at a time.
#ifndef VORN_PLATFORM_INSTANCE_LOCK_H_
#define VORN_PLATFORM_INSTANCE_LOCK_H_

#include <string>

namespace vorn {

// Claims the lock named after program_path for the rest of the process's life; false when
// another process holds it or it cannot be made. Copies of the program in other folders use
// other names and do not block each other.
bool ClaimSingleInstance(const std::string& program_path);

// The lock's name: the absolute program path with every separator turned into "_".
std::string InstanceLockName(const std::string& program_path);

}  // namespace vorn

#endif  // VORN_PLATFORM_INSTANCE_LOCK_H_
