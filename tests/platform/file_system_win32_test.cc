#include <windows.h>
// windows.h names its own ReplaceFile function by a macro (ReplaceFileW).
#undef ReplaceFile

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// What another program does when it takes a file for its exclusive use (an editor, a
// spreadsheet): an open that shares nothing.
HANDLE OpenUnshared(const char* name) {
  return ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileSystemWin32Test, OnlyARegularFileIsReadAndEveryByteStays) {
  TempDir dir;
  Spit("plain", std::string("a\r\n\0\x1A\n", 6));
  std::filesystem::create_directory("folder");
  EXPECT_EQ(ReadRegularFile("plain"), std::string("a\r\n\0\x1A\n", 6));
  EXPECT_TRUE(IsRegularFile("plain"));
  for (const char* refused : {"folder", "missing", "NUL"}) {
    EXPECT_EQ(ReadRegularFile(refused), std::nullopt) << refused;
    EXPECT_FALSE(ReadRegularFileInPieces(refused, [](std::string_view) { return true; })) << refused;
    EXPECT_FALSE(IsRegularFile(refused)) << refused;
  }
  std::string pieces;
  EXPECT_TRUE(ReadRegularFileInPieces("plain", [&pieces](std::string_view piece) {
    pieces += piece;
    return true;
  }));
  EXPECT_EQ(pieces, std::string("a\r\n\0\x1A\n", 6));
  EXPECT_TRUE(FileExists("folder"));
  EXPECT_FALSE(FileExists("missing"));
  EXPECT_TRUE(IsFolder("folder\\"));
  EXPECT_FALSE(IsFolder("plain"));
  EXPECT_FALSE(IsFolder("missing"));
  std::vector<std::string> names = FolderEntries("").value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "plain"}));
  EXPECT_EQ(FolderEntries("folder\\"), std::vector<std::string>{});
  EXPECT_EQ(FolderEntries("missing"), std::nullopt);
  // A writer sharing reading does not keep the reader out.
  HANDLE writer = ::CreateFileA("plain", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(ReadRegularFile("plain").has_value());
  ::CloseHandle(writer);
  // Nor does a holder who shares nothing keep the kind of the file from being seen.
  HANDLE holder = OpenUnshared("plain");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsRegularFile("plain"));
  EXPECT_TRUE(FileExists("plain"));
  ::CloseHandle(holder);
}

TEST(FileSystemWin32Test, AppendsAddWholeRecordsInBinary) {
  TempDir dir;
  ASSERT_TRUE(AppendToFile("new.txt", "one\r\n", 0600));
  ASSERT_TRUE(AppendToFile("new.txt", "two\n\x1A", 0644));
  EXPECT_EQ(Slurp("new.txt"), "one\r\ntwo\n\x1A");
  // Another appender holding the file open shares writing: both go on.
  HANDLE other = ::CreateFileA("new.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(other, "ext\r\n", 5, &written, nullptr));
  EXPECT_TRUE(AppendToFile("new.txt", "three\r\n", 0644));
  ::CloseHandle(other);
  EXPECT_EQ(Slurp("new.txt"), "one\r\ntwo\n\032ext\r\nthree\r\n");

  std::filesystem::create_directory("folder");
  for (const char* refused : {"folder", "missing\\x", "NUL"})
    EXPECT_FALSE(AppendToFile(refused, "line\r\n", 0644)) << refused;
}

TEST(FileSystemWin32Test, AReplacementPutsTheNewContentInPlaceAndLeavesNothingElse) {
  TempDir dir;
  EXPECT_EQ(ReplaceFile("ErrorLog.htm", "first", 0644), ReplaceResult::kDone);
  // The second time the name is taken: a plain rename would fail here.
  EXPECT_EQ(ReplaceFile("ErrorLog.htm", "second\r\n\x1A", 0644), ReplaceResult::kDone);
  EXPECT_EQ(Slurp("ErrorLog.htm"), "second\r\n\x1A");
  // A hidden file is replaced as well.
  ASSERT_TRUE(::SetFileAttributesA("ErrorLog.htm", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(ReplaceFile("ErrorLog.htm", "third", 0644, /*exclusive=*/true), ReplaceResult::kDone);
  EXPECT_EQ(Slurp("ErrorLog.htm"), "third");
  EXPECT_EQ(EntriesIn("."), 1u);
  EXPECT_EQ(ReplaceFile("missing\\x", "y", 0644), ReplaceResult::kNotCreated);
}

TEST(FileSystemWin32Test, AFileInExclusiveUseIsNotReplaced) {
  TempDir dir;
  Spit("datos.txt", "old");
  HANDLE holder = OpenUnshared("datos.txt");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReplaceFile("datos.txt", "new", 0644, /*exclusive=*/true), ReplaceResult::kInUse);
  // Without the check the rename itself fails; the old content stays either way.
  EXPECT_EQ(ReplaceFile("datos.txt", "new", 0644), ReplaceResult::kNotWritten);
  ::CloseHandle(holder);
  EXPECT_EQ(Slurp("datos.txt"), "old");
  EXPECT_EQ(EntriesIn("."), 1u);
  EXPECT_EQ(ReplaceFile("datos.txt", "new", 0644, /*exclusive=*/true), ReplaceResult::kDone);
  EXPECT_EQ(Slurp("datos.txt"), "new");
}

// A result's first line makes a new file in place of whatever stands at its name; the lines
// after it follow the file, wherever its name has gone.
TEST(FileSystemWin32Test, AFileCreatedInPlaceReplacesTheNameAndIsHeld) {
  TempDir dir;
  Spit("vorncuit.csv", "forged\r\n");
  ASSERT_TRUE(::SetFileAttributesA("vorncuit.csv", FILE_ATTRIBUTE_HIDDEN));
  HeldFile file = CreateFileInPlace("vorncuit.csv", 0644);
  ASSERT_TRUE(file.is_open());
  EXPECT_TRUE(file.IsEmpty());
  ASSERT_TRUE(file.Append("one\r\n"));
  EXPECT_EQ(Slurp("vorncuit.csv"), "one\r\n");
  EXPECT_TRUE(file.IsAt("vorncuit.csv"));
  // Held open, the file can still be moved away and another put at its name.
  ASSERT_TRUE(RenamePath("vorncuit.csv", "moved.csv"));
  Spit("vorncuit.csv", "intruder");
  EXPECT_FALSE(file.IsAt("vorncuit.csv"));
  EXPECT_TRUE(file.IsAt("moved.csv"));
  ASSERT_TRUE(file.Append("two\r\n"));
  EXPECT_TRUE(file.Flush());
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(Slurp("moved.csv"), "one\r\ntwo\r\n");
  EXPECT_EQ(Slurp("vorncuit.csv"), "intruder");
  // The final rename replaces a name that is taken.
  ASSERT_TRUE(RenamePath("moved.csv", "vorncuit.csv"));
  EXPECT_EQ(Slurp("vorncuit.csv"), "one\r\ntwo\r\n");
  EXPECT_EQ(EntriesIn("."), 1u);

  std::filesystem::create_directory("folder");
  for (const char* refused : {"folder", "missing\\x"})
    EXPECT_FALSE(CreateFileInPlace(refused, 0644).is_open()) << refused;
  EXPECT_EQ(EntriesIn("."), 2u);  // no new file left beside them
}

TEST(FileSystemWin32Test, RemovalGivesTheSystemsErrorCode) {
  TempDir dir;
  Spit("gone", "x");
  EXPECT_TRUE(PathPresent("gone"));
  EXPECT_EQ(RemovePath("gone"), 0);
  EXPECT_FALSE(PathPresent("gone"));
  EXPECT_EQ(RemovePath("never-there"), 0);
  EXPECT_EQ(RemovePath("missing\\x"), 0);

  Spit("held", "x");
  HANDLE holder = OpenUnshared("held");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RemovePath("held"), 32);  // sharing violation
  ::CloseHandle(holder);
  Spit("readonly", "x");
  ASSERT_TRUE(::SetFileAttributesA("readonly", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(RemovePath("readonly"), 5);
  ::SetFileAttributesA("readonly", FILE_ATTRIBUTE_NORMAL);
  std::filesystem::create_directory("folder");
  EXPECT_EQ(RemovePath("folder"), 5);  // a folder is not removed as a file: access denied
  EXPECT_TRUE(PathPresent("folder"));
}

}  // namespace
}  // namespace vorn
