#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using Result = FileLock::Result;

bool Exists(const char* path) { return ::access(path, F_OK) == 0; }

// flock treats every open of the file on its own, so one process can play several runs.
TEST(FileLockTest, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  testing::TempDir dir;
  FileLock first;
  FileLock second;
  ASSERT_EQ(first.Acquire("t.lock", 0), Result::kHeld);
  struct stat st {};
  ASSERT_EQ(::stat("t.lock", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(second.Acquire("t.lock", 100), Result::kBusy);
  EXPECT_FALSE(second.held());

  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(second.Acquire("t.lock", 0), Result::kHeld);
  FileLock other_file;
  EXPECT_EQ(other_file.Acquire("u.lock", 0), Result::kHeld);
}

// The waiter had opened the file its predecessor removed: it must hold the lock on the file that
// now bears the name, or a third run would think the lock free.
TEST(FileLockTest, WaiterTakesTheLockOnceItIsGivenBack) {
  testing::TempDir dir;
  FileLock holder;
  ASSERT_EQ(holder.Acquire("t.lock", 0), Result::kHeld);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.Release();
  });
  FileLock waiter;
  EXPECT_EQ(waiter.Acquire("t.lock", 20000), Result::kHeld);
  release.join();
  EXPECT_TRUE(Exists("t.lock"));
  FileLock third;
  EXPECT_EQ(third.Acquire("t.lock", 0), Result::kBusy);
}

TEST(FileLockTest, DeadHolderLeavesTheLockFree) {
  testing::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    ::_exit(lock.Acquire("t.lock", 0) == Result::kHeld ? 0 : 1);  // ends without giving it back
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Exists("t.lock"));
  FileLock lock;
  EXPECT_EQ(lock.Acquire("t.lock", 0), Result::kHeld);
}

TEST(FileLockTest, UnavailableWhereNoLockFileCanBeMade) {
  testing::TempDir dir;
  ASSERT_EQ(::symlink("target", "link.lock"), 0);
  FileLock lock;
  EXPECT_EQ(lock.Acquire("missing/t.lock", 1000), Result::kUnavailable);
  EXPECT_EQ(lock.Acquire("link.lock", 1000), Result::kUnavailable);
  EXPECT_FALSE(Exists("target"));
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace vorn
