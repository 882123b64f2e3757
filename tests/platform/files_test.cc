#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  AppendLine("b.txt", "x\ny");
  EXPECT_EQ(Slurp("b.txt"), "no line endx\ny\r\n");
  EXPECT_FALSE(AppendLine("missing/folder/c.txt", "lost"));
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
  ASSERT_TRUE(WriteWholeFile("t.tkt", ""));
  EXPECT_EQ(Slurp("t.tkt"), "\x1A");
  EXPECT_EQ(ReadWholeFile("t.tkt"), "");

  ASSERT_TRUE(WriteWholeFile("t.tkt", std::string("a\0b", 3)));
  EXPECT_EQ(Slurp("t.tkt"), std::string("a\0b\x1A", 4));
  EXPECT_EQ(ReadWholeFile("t.tkt"), std::string("a\0b", 3));

  Spit("two.bin", "xy\x1A\x1A");
  EXPECT_EQ(ReadWholeFile("two.bin"), "xy\x1A");
  EXPECT_EQ(ReadWholeFile("missing"), "");
  EXPECT_FALSE(WriteWholeFile("missing/folder/x", "text"));
}

TEST(WholeFileTest, AFileInUseElsewhereIsLeftAlone) {
  TempDir dir;
  Spit("busy.tkt", "previous");
  int fd = ::open("busy.tkt", O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  pid_t child = ::fork();
  if (child == 0) _exit(WriteWholeFile("busy.tkt", "new") ? 1 : 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fd);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp("busy.tkt"), "previous");
}

}  // namespace
}  // namespace vorn
