/*
 * Checks three ways of writing files: lines closed with CR LF, whole files closed with a 0x1A
 * byte, and RunFile, which stays with the file it made. A RunFile makes its file at the first
 * AppendLine, sends later lines to that same file even if the name has changed hands, and gives it
 * a final name through MoveTo. Cases that need a file size limit or a second process run in a
 * forked child, whose exit code carries the result.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

TEST(WriteFileTest, AppendsLineAndCrLfAfterTheLastByte) {
  TempDir dir;
  AppendLine("a.txt", "", 0644);
  EXPECT_EQ(Slurp("a.txt"), "\r\n");
  Spit("b.txt", "no line end");
  // The inner line feed stays as it is, and nothing is put between the unfinished old line and the
  // new text.
  AppendLine("b.txt", "x\ny", 0644);
  EXPECT_EQ(Slurp("b.txt"), "no line endx\ny\r\n");
  EXPECT_FALSE(AppendLine("missing/folder/c.txt", "lost", 0644));
}

TEST(WriteFileTest, ModeAppliesToNewFiles) {
  TempDir dir;
  AppendLine("secret.key", "k", 0600);
  struct stat st {};
  ASSERT_EQ(::stat("secret.key", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WholeFileTest, WriteAppendsOneEndByteThatReadDrops) {
  TempDir dir;
  // An empty text still makes a file of one byte, which reads back as empty.
  ASSERT_TRUE(WriteFileWithEndByte("t.tkt", "", 0644));
  EXPECT_EQ(Slurp("t.tkt"), "\x1A");
  EXPECT_EQ(ReadFileWithEndByte("t.tkt"), "");

  ASSERT_TRUE(WriteFileWithEndByte("t.tkt", std::string("a\0b", 3), 0644));
  EXPECT_EQ(Slurp("t.tkt"), std::string("a\0b\x1A", 4));
  EXPECT_EQ(ReadFileWithEndByte("t.tkt"), std::string("a\0b", 3));

  // Just one end byte is dropped, so a text that itself ends in 0x1A survives the round trip.
  Spit("two.bin", "xy\x1A\x1A");
  EXPECT_EQ(ReadFileWithEndByte("two.bin"), "xy\x1A");
  // A missing file reads the same as an empty text; the result alone does not tell them apart.
  EXPECT_EQ(ReadFileWithEndByte("missing"), "");
  EXPECT_FALSE(WriteFileWithEndByte("missing/folder/x", "text", 0644));
}

TEST(WholeFileTest, AFileInUseElsewhereIsLeftAlone) {
  TempDir dir;
  Spit("busy.tkt", "previous");
  // The lock belongs to this open of the file, so another open conflicts with it, even in a child
  // that inherits the descriptor.
  int fd = ::open("busy.tkt", O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  pid_t child = ::fork();
  // The exit code is turned round: 0 means the write was refused, as it should be.
  if (child == 0) _exit(WriteFileWithEndByte("busy.tkt", "new", 0644) ? 1 : 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fd);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp("busy.tkt"), "previous");
}

// The wider mask also shows the setuid, setgid and sticky bits.
unsigned ModeOf(const char* path) {
  struct stat st {};
  ::lstat(path, &st);
  return st.st_mode & 07777;
}

// Whatever stands at a result's name when its first line comes is replaced, never written
// through; the lines after it follow the file the run made, not its name.
TEST(RunFileTest, TheFirstLineReplacesWhatStandsAtTheNameAndTheOthersFollowTheFile) {
  TempDir dir;
  ::umask(022);
  Spit("target", "kept");
  Spit("victim", "kept");
  ASSERT_EQ(::symlink("target", "link.csv"), 0);
  ASSERT_EQ(::symlink("created-through-link", "dangling.csv"), 0);
  // A hard link looks like any regular file, but writing or truncating in place would change
  // victim too. Only a new file put at the name keeps victim whole.
  ASSERT_EQ(::link("victim", "hard.csv"), 0);
  Spit("planted.txt", "forged\r\n");
  // chmod is not subject to the umask, so the planted file really has 0666; finding 0644 later
  // proves that it was not reused.
  ASSERT_EQ(::chmod("planted.txt", 0666), 0);
  for (const char* name : {"link.csv", "dangling.csv", "hard.csv", "planted.txt", "new.txt"}) {
    SCOPED_TRACE(name);
    RunFile file(name);
    ASSERT_TRUE(file.AppendLine("one"));
    EXPECT_TRUE(file.made());
    EXPECT_EQ(Slurp(name), "one\r\n");
    EXPECT_EQ(ModeOf(name), 0644u);
    // The name taken over after the first line: the file the run made gets the next one.
    ASSERT_EQ(::rename(name, "moved"), 0);
    Spit(name, "intruder");
    ASSERT_TRUE(file.AppendLine("two"));
    // Every round renames onto "moved" and so replaces the file of the round before; both lines
    // found here come from this round.
    EXPECT_EQ(Slurp("moved"), "one\r\ntwo\r\n");
    EXPECT_EQ(Slurp(name), "intruder");
  }
  EXPECT_EQ(Slurp("target"), "kept");
  EXPECT_EQ(Slurp("victim"), "kept");
  EXPECT_FALSE(std::filesystem::exists("created-through-link"));
  std::filesystem::create_directory("folder");
  for (const char* refused : {"folder", "missing/x.txt"}) EXPECT_FALSE(RunFile(refused).AppendLine("lost")) << refused;
}

TEST(RunFileTest, ALineThatCannotBeWrittenLeavesNothingOfItself) {
  TempDir dir;
  auto run_full = [](const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // The limit is 20 bytes for each file, line end included.
      const rlimit r{20, 20};
      ::setrlimit(RLIMIT_FSIZE, &r);
      ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // A first line that does not fit: no file, not even the one that stood there before.
  Spit("first.txt", "forged\r\n");
  // With its line end the line takes 30 bytes. The 1 is AppendLine's false result coming back from
  // the child.
  EXPECT_EQ(run_full([] { return RunFile("first.txt").AppendLine("a line longer than the limit"); }), 1);
  EXPECT_FALSE(std::filesystem::exists("first.txt"));
  // A later one: the lines before it stay whole.
  EXPECT_EQ(run_full([] {
              // "fits" and its line end take 6 bytes and leave 14, too few for the second line.
              // The child gives 0 only if the first line went in and the second was refused.
              RunFile file("later.txt");
              return file.AppendLine("fits") && !file.AppendLine("a line longer than the room left");
            }),
            0);
  EXPECT_EQ(Slurp("later.txt"), "fits\r\n");
}

TEST(RunFileTest, MoveToGivesTheFinalNameToTheFileWrittenAndOnlyToIt) {
  TempDir dir;
  Spit("target", "kept");
  // The final name starts as a link, so the checks below can tell whether the move replaced the
  // link or wrote through it to target.
  ASSERT_EQ(::symlink("target", "final.csv"), 0);
  RunFile file("final.csv.parcial");
  ASSERT_TRUE(file.AppendLine("record"));
  ASSERT_TRUE(file.MoveTo("final.csv"));
  EXPECT_EQ(Slurp("final.csv"), "record\r\n");
  EXPECT_EQ(Slurp("target"), "kept");
  EXPECT_FALSE(std::filesystem::exists("final.csv.parcial"));

  // Another file put at the unfinished name meanwhile is not given the final name.
  RunFile other("other.csv.parcial");
  // This line makes the file that other holds; the rename below then puts a different file at the
  // same name. Moving by name alone would present the forged record as the finished result.
  ASSERT_TRUE(other.AppendLine("record"));
  Spit("intruder", "forged\r\n");
  ASSERT_EQ(::rename("intruder", "other.csv.parcial"), 0);
  EXPECT_FALSE(other.MoveTo("other.csv"));
  EXPECT_FALSE(std::filesystem::exists("other.csv"));
}

}  // namespace
}  // namespace vorn
