// The renewal lock as both builds see it; each platform's own cases are in file_lock_posix_test.cc
// and file_lock_win32_test.cc.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using Result = FileLock::Result;

bool Exists(const char* path) { return std::filesystem::exists(path); }

// Each lock object stands for a run of its own: one process can play several runs.
TEST(FileLockTest, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  test::TempDir dir;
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

// The waiter had opened the file its predecessor removed: it must hold the lock on the file that
// now bears the name, or a third run would think the lock free.
TEST(FileLockTest, WaiterTakesTheLockOnceItIsGivenBack) {
  test::TempDir dir;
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

}  // namespace
}  // namespace vorn
