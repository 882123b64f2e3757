#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace vorn {
namespace {

TEST(InstanceLockTest, NameTurnsSeparatorsIntoUnderscores) {
  EXPECT_EQ(InstanceLockName("/usr/local/bin/vornpadron"), "_usr_local_bin_vornpadron");
}

TEST(InstanceLockTest, ASecondClaimOfTheSameProgramFails) {
  // flock treats every open of the file on its own, so one process can play both runs.
  const std::string program = "/test/" + std::to_string(::getpid()) + "/vornpadron";
  EXPECT_TRUE(ClaimSingleInstance(program));
  EXPECT_FALSE(ClaimSingleInstance(program));
  EXPECT_TRUE(ClaimSingleInstance(program + "-other-folder"));
}

}  // namespace
}  // namespace vorn
