#include "platform/instance_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(InstanceLockWin32Test, NameTurnsBackslashesIntoUnderscores) {
  EXPECT_EQ(InstanceLockName("C:\\Program Files\\Vorn\\vornpadron.exe"), "C:_Program Files_Vorn_vornpadron.exe");
}

TEST(InstanceLockWin32Test, ASecondClaimOfTheSameProgramFails) {
  // A named mutex reports that it already existed to every later creator, this process included.
  const std::string program = "C:\\test\\" + std::to_string(::GetCurrentProcessId()) + "\\vornpadron.exe";
  EXPECT_TRUE(ClaimSingleInstance(program));
  EXPECT_FALSE(ClaimSingleInstance(program));
  EXPECT_TRUE(ClaimSingleInstance("C:\\test\\" + std::to_string(::GetCurrentProcessId()) + "\\otra\\vornpadron.exe"));
}

}  // namespace
}  // namespace vorn
