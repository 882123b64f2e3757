// The renewal lock's POSIX cases: the lock file's mode, a holder that dies, and links.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_lock.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using Result = FileLock::Result;

bool Exists(const char* path) { return ::access(path, F_OK) == 0; }

TEST(FileLockTest, TheLockFileIsTheOwnersAlone) {
  test::TempDir dir;
  FileLock lock;
  ASSERT_EQ(lock.Acquire("t.lock", 0), Result::kHeld);
  struct stat st {};
  ASSERT_EQ(::stat("t.lock", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The child takes the lock and dies with it, so the system, and not Release or a destructor, has
// to free it.
TEST(FileLockTest, DeadHolderLeavesTheLockFree) {
  test::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock lock;
    ::_exit(lock.Acquire("t.lock", 0) == Result::kHeld ? 0 : 1);  // ends without giving it back
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Exit code 0 shows that the child did hold the lock; otherwise the Acquire below would prove
  // nothing.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The dead holder's file is still there, so a leftover file alone must not count as a held lock.
  EXPECT_TRUE(Exists("t.lock"));
  FileLock lock;
  EXPECT_EQ(lock.Acquire("t.lock", 0), Result::kHeld);
}

TEST(FileLockTest, UnavailableWhereNoLockFileCanBeMade) {
  test::TempDir dir;
  // The link's target does not exist: an open that followed the link would create it, which the
  // check on "target" would show.
  ASSERT_EQ(::symlink("target", "link.lock"), 0);
  FileLock lock;
  EXPECT_EQ(lock.Acquire("missing/t.lock", 1000), Result::kUnavailable);
  EXPECT_EQ(lock.Acquire("link.lock", 1000), Result::kUnavailable);
  EXPECT_FALSE(Exists("target"));
  EXPECT_FALSE(lock.held());
}

}  // namespace
}  // namespace vorn
