#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

bool Exists(const char* path) { return std::filesystem::exists(path); }

TEST(FileLockWin32Test, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  testing::TempDir dir;
  FileLock first;
  FileLock second;
  ASSERT_EQ(first.Acquire("t.lock", 0), Result::kHeld);
  EXPECT_TRUE(Exists("t.lock"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.Acquire("t.lock", 100), Result::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_FALSE(second.held());

  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_FALSE(Exists("t.lock"));
  EXPECT_EQ(second.Acquire("t.lock", 0), Result::kHeld);
  FileLock other_file;
  EXPECT_EQ(other_file.Acquire("u.lock", 0), Result::kHeld);
}

TEST(FileLockWin32Test, WaiterTakesTheLockOnceItIsGivenBack) {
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

TEST(FileLockWin32Test, DeadHolderLeavesTheLockFree) {
  testing::TempDir dir;
  const std::string lock_path = (std::filesystem::current_path() / "t.lock").string();
  ProcessResult run = RunProcess({ProgramPath()}, {{"VORN_TEST_LOCK_HOLDER", lock_path}});
  ASSERT_EQ(run.exit_code, 0);
  FileLock lock;
  EXPECT_EQ(lock.Acquire("t.lock", 0), Result::kHeld);
}

TEST(FileLockWin32Test, UnavailableWhereNoLockFileCanBeMade) {
  testing::TempDir dir;
  std::filesystem::create_directory("folder.lock");
  FileLock lock;
  EXPECT_EQ(lock.Acquire("missing\\t.lock", 1000), Result::kUnavailable);
  EXPECT_EQ(lock.Acquire("folder.lock", 1000), Result::kUnavailable);
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(std::filesystem::is_directory("folder.lock"));
}

}  // namespace
}  // namespace vorn
