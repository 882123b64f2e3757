/*
 * Checks on a POSIX system how reading, listing, appending, replacing and removing treat links,
 * FIFOs, folders and missing names. Each test starts with a TempDir and then uses relative names,
 * so the tests depend on that object making its folder the current one. Writes that run out of
 * room are played in a forked child: its exit code brings back the verdict, and the parent then
 * looks at what was left on disk.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

// Runs body in a child process whose files cannot grow past limit bytes, as on a full disk: the
// write that crosses the limit is cut short and the next one fails. The child's exit code.
int WithFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  // The limit stays in the child, because an unprivileged process cannot raise a lowered hard
  // limit again. Ignoring SIGXFSZ turns what would kill the child into a failed write, and _exit
  // skips the exit handlers inherited from the test program.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which matches neither the 0 nor the 1 the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A missing name leaves the zeroed struct as it is and reads as mode 0.
unsigned Mode(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 0777;
}

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  // The iterator leaves out "." and "..", so a folder holding one file counts 1.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(FileSystemTest, OnlyARegularFileIsRead) {
  TempDir dir;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  Spit("plain", std::string("a\0\x1A", 3));
  ASSERT_EQ(::symlink("plain", "link"), 0);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);  // nobody writes to it: a blocking open would never return
  ::mkdir("folder", 0755);
  EXPECT_EQ(ReadRegularFile("plain"), std::string("a\0\x1A", 3));
  EXPECT_EQ(ReadRegularFile("link"), std::string("a\0\x1A", 3));
  for (const char* refused : {"fifo", "folder", "missing", "/dev/null"}) {
    EXPECT_EQ(ReadRegularFile(refused), std::nullopt) << refused;
    EXPECT_FALSE(ReadRegularFileInPieces(refused, [](std::string_view) { return true; })) << refused;
  }

  // In pieces: all of it in order, a file larger than a piece included, or as much as is wanted.
  std::string large;
  // Numbered lines make every stretch different, so pieces lost, repeated or out of order would
  // show in the comparison.
  for (int i = 0; large.size() < 200000; ++i) large += std::to_string(i) + "\n";
  Spit("large", large);
  std::string pieces;
  size_t count = 0;
  auto gather = [&](std::string_view piece) {
    pieces += piece;
    ++count;
    return true;
  };
  EXPECT_TRUE(ReadRegularFileInPieces("large", gather));
  EXPECT_EQ(pieces, large);
  EXPECT_GT(count, 1u);
  pieces.clear();
  EXPECT_TRUE(ReadRegularFileInPieces("link", gather));
  EXPECT_EQ(pieces, std::string("a\0\x1A", 3));
  count = 0;
  // The first call gives 1 < 2 and asks for more, the second 2 < 2 and stops the reading. Stopping
  // early still counts as success, unlike a file that cannot be read.
  EXPECT_TRUE(ReadRegularFileInPieces("large", [&](std::string_view) { return ++count < 2; }));
  EXPECT_EQ(count, 2u);
  // Removed so that the listing below finds just the four names made at the start.
  std::filesystem::remove("large");

  EXPECT_TRUE(IsRegularFile("link"));
  EXPECT_FALSE(IsRegularFile("fifo"));

  // Listing a folder reads no entry: the FIFO is named like any other.
  EXPECT_TRUE(IsFolder("folder/"));
  for (const char* other : {"plain", "fifo", "missing"}) EXPECT_FALSE(IsFolder(other)) << other;
  // The order of a listing is not fixed, hence the sort. A failed listing becomes an empty one,
  // which fails the comparison.
  std::vector<std::string> names = FolderEntries("").value_or(std::vector<std::string>{});
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "folder", "link", "plain"}));
  EXPECT_EQ(FolderEntries("folder/"), std::vector<std::string>{});
  EXPECT_EQ(FolderEntries("missing"), std::nullopt);
}

TEST(FileSystemTest, AppendsCreateAnewAndNeverGoThroughALink) {
  TempDir dir;
  // Fixes the mask so that the modes checked below do not depend on the shell that started the
  // tests.
  umask(022);
  ASSERT_TRUE(AppendToFile("new.txt", "one\r\n", 0600));
  ASSERT_TRUE(AppendToFile("new.txt", "two\r\n", 0644));
  EXPECT_EQ(Slurp("new.txt"), "one\r\ntwo\r\n");
  // The second append asked for 0644, but a mode counts only when the file is created.
  EXPECT_EQ(Mode("new.txt"), 0600u);

  Spit("target", "kept");
  ASSERT_EQ(::symlink("target", "live"), 0);
  // If the append followed this link, a file named created-through-link would appear.
  ASSERT_EQ(::symlink("created-through-link", "dangling"), 0);
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ::mkdir("folder", 0755);
  for (const char* refused : {"live", "dangling", "fifo", "folder", "missing/x"})
    EXPECT_FALSE(AppendToFile(refused, "line\r\n", 0644)) << refused;
  EXPECT_EQ(Slurp("target"), "kept");
  EXPECT_FALSE(std::filesystem::exists("created-through-link"));
  EXPECT_TRUE(IsLink("live"));
}

TEST(FileSystemTest, ACutAppendIsTakenBack) {
  TempDir dir;
  Spit("old.csv", "0123456789\r\n");
  // The file holds 12 bytes, so 8 of the new line fit under the limit of 20 before the write
  // fails. Those 8 must be cut off again, or the next record would follow a broken one.
  EXPECT_EQ(WithFileSizeLimit(20, [] { return AppendToFile("old.csv", "a line longer than the room left\r\n", 0644); }),
            1);
  EXPECT_EQ(Slurp("old.csv"), "0123456789\r\n");
  EXPECT_EQ(WithFileSizeLimit(20, [] { return AppendToFile("new.csv", "a line longer than the limit\r\n", 0644); }), 1);
  EXPECT_FALSE(std::filesystem::exists("new.csv"));
  // Six bytes fit under the same limit, which shows that the refusals above came from the length.
  EXPECT_EQ(WithFileSizeLimit(20, [] { return AppendToFile("new.csv", "fits\r\n", 0644); }), 0);
  EXPECT_EQ(Slurp("new.csv"), "fits\r\n");
}

TEST(FileSystemTest, AReplacementTakesTheLinksPlaceAndNotItsTarget) {
  TempDir dir;
  umask(022);
  Spit("target", "kept");
  ASSERT_EQ(::symlink("target", "dump.xml"), 0);
  ASSERT_EQ(::symlink("created-through-link", "dangling.pdf"), 0);
  EXPECT_EQ(ReplaceFile("dump.xml", "new", 0600), ReplaceResult::kDone);
  EXPECT_EQ(ReplaceFile("dangling.pdf", "pdf", 0644), ReplaceResult::kDone);
  EXPECT_EQ(Slurp("target"), "kept");
  EXPECT_FALSE(std::filesystem::exists("created-through-link"));
  EXPECT_FALSE(IsLink("dump.xml"));
  EXPECT_EQ(Slurp("dump.xml"), "new");
  EXPECT_EQ(Mode("dump.xml"), 0600u);
  EXPECT_EQ(Mode("dangling.pdf"), 0644u);
  // Without the parent folder no new file can be started, a different result from kNotWritten,
  // where the content did not fit.
  EXPECT_EQ(ReplaceFile("missing/x", "y", 0644), ReplaceResult::kNotCreated);
}

TEST(FileSystemTest, ACutReplacementLeavesTheOldFileAndNothingElse) {
  TempDir dir;
  Spit("ticket.tkt", "old ticket");
  // The child's 0 means here that the expected failure came: 100 bytes do not fit in 64.
  EXPECT_EQ(
      WithFileSizeLimit(
          64, [] { return ReplaceFile("ticket.tkt", std::string(100, 't'), 0600) == ReplaceResult::kNotWritten; }),
      0);
  EXPECT_EQ(Slurp("ticket.tkt"), "old ticket");
  EXPECT_EQ(EntriesIn("."), 1u);  // no temporary file left behind
}

TEST(FileSystemTest, RemovingALinkLeavesItsTarget) {
  TempDir dir;
  Spit("target", "kept");
  ASSERT_EQ(::symlink("target", "link"), 0);
  ASSERT_EQ(::symlink("nowhere", "dangling"), 0);
  // PathPresent sees the link itself, while FileExists asks about what it leads to.
  EXPECT_TRUE(PathPresent("dangling"));
  EXPECT_FALSE(FileExists("dangling"));
  EXPECT_EQ(RemovePath("link"), 0);
  EXPECT_EQ(RemovePath("dangling"), 0);
  EXPECT_EQ(RemovePath("never-there"), 0);
  EXPECT_EQ(Slurp("target"), "kept");
  ::mkdir("folder", 0755);
  // The number is the Windows code, the same one the Windows test expects, and not the errno of
  // the refused call.
  EXPECT_EQ(RemovePath("folder"), 5);  // a folder is not removed as a file: access denied
}

}  // namespace
}  // namespace vorn
