#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Spit;
using test::TempDir;

std::string UserFolder(const std::string& base) { return base + "/vornpadron-" + std::to_string(::geteuid()); }

TEST(InstanceLockTest, NameTurnsSeparatorsIntoUnderscores) {
  EXPECT_EQ(InstanceLockName("/usr/local/bin/vornpadron"), "_usr_local_bin_vornpadron");
}

TEST(InstanceLockTest, ASecondClaimOfTheSameProgramFindsItRunning) {
  // flock treats every open of the file on its own, so one process can play both runs.
  const std::string program = "/test/" + std::to_string(::getpid()) + "/vornpadron";
  std::string problem;
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed);
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kRunning);
  EXPECT_EQ(ClaimSingleInstance(program + "-other-folder", &problem), InstanceClaim::kClaimed);
}

TEST(InstanceLockTest, WithoutARuntimeFolderTheLockGoesToAFolderOfTheUsersOwn) {
  TempDir tmp(false);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  test::ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance("/opt/x/vornpadron", &problem), InstanceClaim::kClaimed) << problem;
  struct stat st {};
  ASSERT_EQ(::lstat(UserFolder(tmp.path()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(::access((UserFolder(tmp.path()) + "/_opt_x_vornpadron.lock").c_str(), F_OK), 0);
}

TEST(InstanceLockTest, ARuntimeFolderOthersMayChangeIsPassedOver) {
  TempDir tmp(false);
  const std::string shared = tmp.file("shared");
  ::mkdir(shared.c_str(), 0700);
  ::chmod(shared.c_str(), 01777);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", shared);
  test::ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance("/opt/y/vornpadron", &problem), InstanceClaim::kClaimed) << problem;
  EXPECT_NE(::access((shared + "/_opt_y_vornpadron.lock").c_str(), F_OK), 0);
  EXPECT_EQ(::access((UserFolder(tmp.path()) + "/_opt_y_vornpadron.lock").c_str(), F_OK), 0);
}

TEST(InstanceLockTest, NoUsableFolderIsNotAnotherRun) {
  TempDir tmp(false);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  struct Case {
    const char* name;
    std::string tmpdir;
    std::string problem;
  };
  // A folder of the right name that others may change (someone made it first), and a temporary
  // folder that is a file.
  const std::string open_base = tmp.file("open");
  ::mkdir(open_base.c_str(), 0755);
  ::mkdir(UserFolder(open_base).c_str(), 0700);
  ::chmod(UserFolder(open_base).c_str(), 0777);
  Spit(tmp.file("plain"), "");
  const Case cases[] = {
      {"squatted", open_base, UserFolder(open_base)},
      {"file", tmp.file("plain"), UserFolder(tmp.file("plain"))},
  };
  for (const Case& c : cases) {
    test::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    std::string problem;
    EXPECT_EQ(ClaimSingleInstance("/opt/z/vornpadron", &problem), InstanceClaim::kUnavailable) << c.name;
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

}  // namespace
}  // namespace vorn
