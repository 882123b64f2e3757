#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Spit;
using test::TempDir;

constexpr uid_t kNobody = 65534;

std::string TmpFolder(const std::string& base) { return base + "/vornpadron-" + std::to_string(::geteuid()); }
std::string HomeFolder(const std::string& home) { return home + "/.cache/vornpadron"; }
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// A home and a temporary folder of the test's own, and no session runtime folder (cron, ssh
// without a login session).
class InstanceLockTest : public ::testing::Test {
 protected:
  InstanceLockTest() {
    ::mkdir(home_.c_str(), 0700);
    ::mkdir(tmp_.c_str(), 0777);
    ::chmod(tmp_.c_str(), 01777);
  }

  // Unique per test: a lock claimed here is held until the test program ends.
  std::string Program(const std::string& tag) const {
    return "/test/" + std::to_string(::getpid()) + "/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/" + tag + "/vornpadron";
  }
  std::string LockIn(const std::string& folder, const std::string& program) const {
    return folder + "/" + InstanceLockName(program) + ".lock";
  }

  TempDir dir_{false};
  const std::string home_ = dir_.file("home");
  const std::string tmp_ = dir_.file("tmp");
  test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", std::nullopt};
  test::ScopedEnv home_env_{"HOME", home_};
  test::ScopedEnv tmp_env_{"TMPDIR", tmp_};
};

TEST_F(InstanceLockTest, NameTurnsSeparatorsIntoUnderscores) {
  EXPECT_EQ(InstanceLockName("/usr/local/bin/vornpadron"), "_usr_local_bin_vornpadron");
}

TEST_F(InstanceLockTest, ASecondClaimOfTheSameProgramFindsItRunning) {
  // flock treats every open of the file on its own, so one process can play both runs.
  const std::string program = Program("x");
  std::string problem;
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed);
  EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kRunning);
  EXPECT_EQ(ClaimSingleInstance(program + "-other-folder", &problem), InstanceClaim::kClaimed);
}

TEST_F(InstanceLockTest, WithoutARuntimeFolderTheLockGoesToAPrivateFolderInTheHome) {
  const std::string program = Program("x");
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed) << problem;
  for (const std::string& folder : {home_ + "/.cache", HomeFolder(home_)}) {
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
  }
  EXPECT_TRUE(Exists(LockIn(HomeFolder(home_), program)));
  // Nothing in the shared temporary folder, where anyone could have made it first.
  EXPECT_FALSE(Exists(TmpFolder(tmp_)));
}

TEST_F(InstanceLockTest, ARuntimeFolderOthersMayChangeIsPassedOver) {
  const std::string shared = dir_.file("shared");
  ::mkdir(shared.c_str(), 0700);
  ::chmod(shared.c_str(), 01777);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", shared);
  const std::string program = Program("x");
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed) << problem;
  EXPECT_FALSE(Exists(LockIn(shared, program)));
  EXPECT_TRUE(Exists(LockIn(HomeFolder(home_), program)));
}

TEST_F(InstanceLockTest, APrivateRuntimeFolderComesFirst) {
  const std::string runtime_folder = dir_.file("run");
  ::mkdir(runtime_folder.c_str(), 0700);
  test::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_folder);
  const std::string program = Program("x");
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed) << problem;
  EXPECT_TRUE(Exists(LockIn(runtime_folder, program)));
  EXPECT_FALSE(Exists(HomeFolder(home_)));
}

// Places taken first by someone else, or open to others, are passed over and the run goes on;
// two runs that meet the same places still find each other.
TEST_F(InstanceLockTest, APlaceSomeoneElseTookIsPassedOverNeverARefusal) {
  const bool root = ::geteuid() == 0;
  auto folder_of = [](mode_t mode, bool nobody) {
    return [mode, nobody](const std::string& path) {
      ::mkdir(path.c_str(), 0700);
      ::chmod(path.c_str(), mode);
      if (nobody) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
      }
    };
  };
  auto file = [](const std::string& path) { Spit(path, ""); };
  auto link = [this](const std::string& path) { ASSERT_EQ(::symlink(dir_.path().c_str(), path.c_str()), 0); };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool needs_root;
  };
  const Case cases[] = {
      {"open to all", folder_of(0777, false), false},
      {"group may enter", folder_of(0750, false), false},
      {"another user's", folder_of(0700, true), true},
      {"a file", file, false},
      {"a link", link, false},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;
    TempDir base(false);
    const std::string home = base.file("home"), tmp = base.file("tmp");
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/.cache").c_str(), 0700);
    ::mkdir(tmp.c_str(), 0777);
    ::chmod(tmp.c_str(), 01777);
    test::ScopedEnv home_env("HOME", home);
    test::ScopedEnv tmp_env("TMPDIR", tmp);
    // The home's place taken: the user's own folder in the temporary folder. Both taken: a
    // private folder made for this run.
    c.plant(HomeFolder(home));
    const std::string program = Program(std::string(c.name) + "-home");
    std::string problem;
    EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed) << c.name << ": " << problem;
    EXPECT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kRunning) << c.name;
    EXPECT_TRUE(Exists(LockIn(TmpFolder(tmp), program))) << c.name;
    EXPECT_FALSE(Exists(LockIn(HomeFolder(home), program))) << c.name;

    const std::string both = Program(std::string(c.name) + "-both");
    TempDir tmp2(false);
    ::chmod(tmp2.path().c_str(), 01777);
    test::ScopedEnv tmp2_env("TMPDIR", tmp2.path());
    c.plant(TmpFolder(tmp2.path()));
    EXPECT_EQ(ClaimSingleInstance(both, &problem), InstanceClaim::kClaimed) << c.name << ": " << problem;
    EXPECT_FALSE(Exists(LockIn(TmpFolder(tmp2.path()), both))) << c.name;
    EXPECT_FALSE(Exists(LockIn(dir_.path(), both))) << c.name;
  }
}

TEST_F(InstanceLockTest, AHomeCacheOthersMayWriteIsPassedOver) {
  const std::string cache = home_ + "/.cache";
  ::mkdir(cache.c_str(), 0700);
  ::chmod(cache.c_str(), 0777);
  const std::string program = Program("x");
  std::string problem;
  ASSERT_EQ(ClaimSingleInstance(program, &problem), InstanceClaim::kClaimed) << problem;
  EXPECT_FALSE(Exists(HomeFolder(home_)));
  EXPECT_TRUE(Exists(LockIn(TmpFolder(tmp_), program)));
}

TEST_F(InstanceLockTest, NoFolderAnywhereIsNotAnotherRun) {
  // A home and a temporary folder that are files: no lock can be made at all.
  Spit(dir_.file("plain"), "");
  test::ScopedEnv home("HOME", dir_.file("plain"));
  test::ScopedEnv tmp("TMPDIR", dir_.file("plain"));
  std::string problem;
  EXPECT_EQ(ClaimSingleInstance(Program("x"), &problem), InstanceClaim::kUnavailable);
  EXPECT_EQ(problem, TmpFolder(dir_.file("plain")));
}

}  // namespace
}  // namespace vorn
