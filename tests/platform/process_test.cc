/*
 * Runs real POSIX programs through RunProcess and compares the exit code and the two captured
 * outputs with what each script must produce. Most tests go through a small shell helper, so the
 * child itself can report its environment, session, umask or open descriptors. Tests that change
 * the environment, the umask or a descriptor of the test program put it back, because the tests of
 * one program share that state. The last test covers the search along PATH by itself.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vorn {
namespace {

// The script travels as one argument of "sh -c", so shell syntax is interpreted by the child shell
// and not by RunProcess.
ProcessResult Sh(const std::string& script, const EnvironmentAdditions& env = {}) {
  return RunProcess({"sh", "-c", script}, env);
}

TEST(ProcessTest, ExitCodeAndBothOutputs) {
  struct Case {
    std::string script;
    int code;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"printf 'hola\\n'", 0, "hola\n", ""},
      {"printf 'a'; printf 'b' >&2; exit 1", 1, "a", "b"},
      {"exit 2", 2, "", ""},
      {"printf 'x' >&2; exit 255", 255, "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProcessResult r = Sh(c.script);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.std_out, c.out);
    EXPECT_EQ(r.std_err, c.err);
  }
}

TEST(ProcessTest, ArgumentsArriveWholeWithoutAShell) {
  // printf repeats its format for each argument left, so each one shows in its own brackets; the
  // empty last one must appear as "[]", and $HOME must stay unexpanded.
  ProcessResult r = RunProcess({"printf", "[%s]", "con blancos", "$HOME", "a\"b;c", ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.std_out, "[con blancos][$HOME][a\"b;c][]");
}

TEST(ProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Far beyond a pipe's buffer, standard error first: a reader that waits on standard output
  // alone would never see the end.
  ProcessResult r = Sh("head -c 2000000 /dev/zero | tr '\\0' e >&2; head -c 2000000 /dev/zero | tr '\\0' o");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.std_out, std::string(2000000, 'o'));
  EXPECT_EQ(r.std_err, std::string(2000000, 'e'));
}

TEST(ProcessTest, ProgramThatCannotStartGivesMinusOne) {
  ProcessResult r = RunProcess({"vorn-no-existe-este-programa"});
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.std_out, "");
  EXPECT_EQ(r.std_err, "");
}

// $$ is the shell's own process id, so the child kills itself. The result differs from the -1 of a
// program that never started.
TEST(ProcessTest, KilledBySignalGivesMinusTwo) { EXPECT_EQ(Sh("kill -9 $$").exit_code, -2); }

TEST(ProcessTest, ExtraEnvironmentReachesTheChildOnly) {
  ASSERT_EQ(std::getenv("VORN_TEST_SECRET"), nullptr);
  ::setenv("VORN_TEST_REPLACED", "viejo", 1);
  // ${HOME:+home} prints "home" only when HOME is set and not empty, which shows that the
  // additions join the inherited environment instead of replacing it.
  ProcessResult r = Sh("printf '%s|%s|%s' \"$VORN_TEST_SECRET\" \"$VORN_TEST_REPLACED\" \"${HOME:+home}\"",
                       {{"VORN_TEST_SECRET", "s3 cr3t"}, {"VORN_TEST_REPLACED", "nuevo"}});
  ::unsetenv("VORN_TEST_REPLACED");
  EXPECT_EQ(r.std_out, "s3 cr3t|nuevo|home");
  EXPECT_EQ(std::getenv("VORN_TEST_SECRET"), nullptr);
}

TEST(ProcessTest, ChildHasNoInputNoTerminalAndOwnerOnlyFiles) {
  auto start = std::chrono::steady_clock::now();
  // Without arguments cat copies its input until the end, so it finishes promptly only if the
  // input is empty from the start.
  ProcessResult cat = RunProcess({"cat"});
  EXPECT_EQ(cat.exit_code, 0);
  EXPECT_EQ(cat.std_out, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // A session leader of its own session: no controlling terminal to prompt on.
  ProcessResult session = Sh("set -- $(cat /proc/$$/stat); [ \"$6\" = \"$$\" ] && echo leader");
  // Field 6 of /proc/<pid>/stat is the session id; it equals the process id only in a session
  // leader.
  EXPECT_EQ(session.std_out, "leader\n");
  EXPECT_NE(Sh("exec 3</dev/tty").exit_code, 0);

  // The mask can only be read by setting it, so it is changed and restored at once.
  mode_t parent_mask = ::umask(022);
  ::umask(parent_mask);
  EXPECT_EQ(Sh("umask").std_out, "0077\n");
  EXPECT_EQ(::umask(parent_mask), parent_mask);  // the parent's mask is back
}

TEST(ProcessTest, ParentDescriptorsAreNotInherited) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // Numbers 0 to 2 are the standard streams, which the child has open anyway, so a lower number
  // would prove nothing.
  ASSERT_GE(fd, 3);
  ProcessResult r = Sh("[ -e /proc/$$/fd/" + std::to_string(fd) + " ] && echo leaked || echo closed");
  ::close(fd);
  EXPECT_EQ(r.std_out, "closed\n");
}

// FindProgram names the very file RunProcess starts: the first executable of that name on PATH.
TEST(ProcessTest, FindProgramFollowsPath) {
  const char* saved = std::getenv("PATH");
  // Copied because setenv below may invalidate the pointer that getenv returned.
  const std::string path = saved ? saved : "";
  char folder[] = "/tmp/vornfindXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string tool = std::string(folder) + "/herramienta";
  const std::string plain = std::string(folder) + "/texto";
  for (const std::string& file : {tool, plain}) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ::chmod(tool.c_str(), 0700);

  ::setenv("PATH", ("/nonexistent::" + std::string(folder) + ":" + path).c_str(), 1);
  // PATH now holds a missing folder, an empty entry, the new folder and then the old value, so the
  // search must get past the first two.
  EXPECT_EQ(FindProgram("herramienta"), tool);
  EXPECT_EQ(FindProgram("texto"), "");  // not executable
  EXPECT_EQ(FindProgram("no-existe-en-ningun-lado"), "");
  EXPECT_EQ(FindProgram(tool), tool);
  EXPECT_EQ(FindProgram(std::string(folder) + "/falta"), "");
  EXPECT_NE(FindProgram("sh"), "");
  ::setenv("PATH", path.c_str(), 1);
  ::unlink(tool.c_str());
  ::unlink(plain.c_str());
  ::rmdir(folder);
}

}  // namespace
}  // namespace vorn
