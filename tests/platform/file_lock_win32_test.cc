// The renewal lock's Windows cases: a holder that dies, and names that cannot be a lock file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using Result = FileLock::Result;

// With VORN_TEST_LOCK_HOLDER set, this test program is a run that takes the lock named there and
// ends at once without giving it back.
[[maybe_unused]] const bool kIsHolder = [] {
  const char* path = std::getenv("VORN_TEST_LOCK_HOLDER");
  if (!path) return false;
  static FileLock lock;  // never destroyed: ExitProcess runs no destructors
  ::ExitProcess(lock.Acquire(path, 0) == Result::kHeld ? 0 : 1);
}();

TEST(FileLockWin32Test, DeadHolderLeavesTheLockFree) {
  test::TempDir dir;
  const std::string lock_path = (std::filesystem::current_path() / "t.lock").string();
  ProcessResult run = RunProcess({ProgramPath()}, {{"VORN_TEST_LOCK_HOLDER", lock_path}});
  ASSERT_EQ(run.exit_code, 0);
  FileLock lock;
  EXPECT_EQ(lock.Acquire("t.lock", 0), Result::kHeld);
}

TEST(FileLockWin32Test, UnavailableWhereNoLockFileCanBeMade) {
  test::TempDir dir;
  std::filesystem::create_directory("folder.lock");
  FileLock lock;
  EXPECT_EQ(lock.Acquire("missing\\t.lock", 1000), Result::kUnavailable);
  EXPECT_EQ(lock.Acquire("folder.lock", 1000), Result::kUnavailable);
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(std::filesystem::is_directory("folder.lock"));
}

}  // namespace
}  // namespace vorn
