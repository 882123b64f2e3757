/*
 * Checks the file layer against a real temporary folder: appending lines, removing links, logging
 * errors, and writing and reading whole files. The tests use relative names, so each TempDir is
 * made before the first file is touched. Failures come back as false or as empty text, and the
 * error log also leaves a mark on the run context.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/run_context.h"
#include "platform/dialogs_script.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

TEST(WriteFileTest, AppendsLineAndCrLfAfterTheLastByte) {
  TempDir dir;
  AppendLine("a.txt", "");
  EXPECT_EQ(Slurp("a.txt"), "\r\n");
  Spit("b.txt", "no line end");
  // The old last line had no end, and none is supplied: the new text continues it. The LF inside
  // the text stays as it is, and only the closing line end is CR LF.
  AppendLine("b.txt", "x\ny");
  EXPECT_EQ(Slurp("b.txt"), "no line endx\ny\r\n");
  EXPECT_FALSE(AppendLine("missing/folder/c.txt", "lost"));
}

TEST(WriteFileTest, ModeAppliesToNewFiles) {
  TempDir dir;
  AppendLine("secret.key", "k", 0600);
  struct stat st {};
  ASSERT_EQ(::stat("secret.key", &st), 0);
  // A usual umask such as 022 or 077 takes no bit from 0600, so the mode can be compared exactly.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(BorraTest, RemovesALinkItselfDanglingOrNot) {
  TempDir dir;
  ScriptDialogs dialogs("", "");
  RunContext ctx;
  ctx.services.dialogs = &dialogs;
  ctx.CFILEERROR = "vorncuiterro.txt";
  Spit("target", "kept");
  ASSERT_EQ(::symlink("target", "live.csv"), 0);
  // The target of this link does not exist, so a presence test that follows links would miss it
  // and leave the link in place.
  ASSERT_EQ(::symlink("nowhere", "dangling.csv"), 0);
  EXPECT_TRUE(RemoveOrReport(ctx, "live.csv"));
  EXPECT_TRUE(RemoveOrReport(ctx, "dangling.csv"));
  EXPECT_FALSE(PathPresent("live.csv"));
  EXPECT_FALSE(PathPresent("dangling.csv"));
  EXPECT_EQ(Slurp("target"), "kept");
  // An empty transcript shows that neither removal had to bother the user with a box.
  EXPECT_EQ(dialogs.transcript(), "");
}

TEST(LogErrorTest, ALostLineMarksTheRun) {
  TempDir dir;
  RunContext ctx;
  ctx.CFILEERROR = "vorncuiterro.txt";
  EXPECT_TRUE(LogError(ctx, "A"));
  EXPECT_FALSE(ctx.error_line_lost);
  ctx.CFILEERROR = "missing/vorncuiterro.txt";
  EXPECT_FALSE(LogError(ctx, "B"));
  ctx.Release();
  // The mark must outlast Release, so that a lost line can still be known once the context has let
  // go of its resources.
  EXPECT_TRUE(ctx.error_line_lost);
}

TEST(ErrorTextTest, TableAndUnknownCodes) {
  struct Case {
    long code;
    const char* text;
  } cases[] = {
      {1, "INVALID FUNCTION NUMBER"},
      {5, "ACCESS DENIED"},
      {65, "ACCESS DENIED"},
      {23, "CYCLIC REDUNDANCY CHECK (CRC) -- PART OF DISK IS BAD"},
      {32, "SHARING VIOLATION"},
      {90, "REQUIRED SYSTEM COMPONENT NOT INSTALLED"},
      {0, "ERROR INDETERMINADO"},
      {-1, "ERROR INDETERMINADO"},
      {14, "ERROR INDETERMINADO"},
      {81, "ERROR INDETERMINADO"},
      {91, "ERROR INDETERMINADO"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorCodeText(c.code), c.text) << c.code;
}

TEST(ErrorTextTest, ErrnoMapsToWindowsCodes) {
  EXPECT_EQ(WindowsErrorCode(ENOENT), 2);
  EXPECT_EQ(WindowsErrorCode(ENOTDIR), 3);
  EXPECT_EQ(WindowsErrorCode(EMFILE), 4);
  // A denied permission and a read-only file system both become 5, so the user reads ACCESS DENIED
  // for either.
  EXPECT_EQ(WindowsErrorCode(EACCES), 5);
  EXPECT_EQ(WindowsErrorCode(EROFS), 5);
  EXPECT_EQ(WindowsErrorCode(EBUSY), 32);
  EXPECT_EQ(WindowsErrorCode(EIO), 31);
}

TEST(WholeFileTest, WriteAppendsOneEndByteThatReadDrops) {
  TempDir dir;
  ASSERT_TRUE(WriteWholeFile("t.tkt", ""));
  EXPECT_EQ(Slurp("t.tkt"), "\x1A");
  EXPECT_EQ(ReadWholeFile("t.tkt"), "");

  // The explicit length keeps the bytes after the NUL, which must pass through the file like
  // others.
  ASSERT_TRUE(WriteWholeFile("t.tkt", std::string("a\0b", 3)));
  EXPECT_EQ(Slurp("t.tkt"), std::string("a\0b\x1A", 4));
  EXPECT_EQ(ReadWholeFile("t.tkt"), std::string("a\0b", 3));

  Spit("two.bin", "xy\x1A\x1A");
  // Just one end byte is dropped, so a text that itself ends in 0x1A keeps its own.
  EXPECT_EQ(ReadWholeFile("two.bin"), "xy\x1A");
  // A missing file reads the same as one holding an empty text, so the result alone cannot tell
  // them apart.
  EXPECT_EQ(ReadWholeFile("missing"), "");
  EXPECT_FALSE(WriteWholeFile("missing/folder/x", "text"));
}

TEST(WholeFileTest, AFileInUseElsewhereIsLeftAlone) {
  TempDir dir;
  Spit("busy.tkt", "previous");
  int fd = ::open("busy.tkt", O_RDONLY);
  // An flock lock belongs to the open file description, so a separate open of the file in the
  // child meets the parent's lock.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  pid_t child = ::fork();
  // The child exits with 0 when the write was refused. It uses _exit to skip the exit handlers and
  // buffered output inherited from the test process.
  if (child == 0) _exit(WriteWholeFile("busy.tkt", "new") ? 1 : 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fd);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp("busy.tkt"), "previous");
}

}  // namespace
}  // namespace vorn
