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
  std::string problem;
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed);
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kRunning);
  EXPECT_EQ(ClaimSingleInstance("C:\\test\\" + std::to_string(::GetCurrentProcessId()) + "\\otra\\vornpadron.exe", &problem),
            InstanceClaim::kClaimed);
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace vorn
