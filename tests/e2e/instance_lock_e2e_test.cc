// The single-instance lock of the real program among several users: one user's runs never keep
// another's from starting, and a lock that cannot be made is not reported as another run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "e2e/background_run.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr const char* kNobody = "65534";

// The help request: the shortest run there is, and it claims the lock first like every run.
constexpr const char* kHelpBoxStart = "info\tVERSION VORNPADRON 2.0 20200922  COMPILACION ";

class InstanceLockE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    // One shared temporary folder, as /tmp is; no session runtime folder, as under cron or ssh
    // without a login session.
    ::chmod(shared_.path().c_str(), 01777);
    env_ = {{"TMPDIR", shared_.path()}, {"XDG_RUNTIME_DIR", ""}};
  }

  TempDir shared_{false};
  EnvList env_;
};

TEST_F(InstanceLockE2eTest, AnotherUsersRunDoesNotLockThisUserOut) {
  if (::geteuid() != 0 || ::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "needs root and setpriv (util-linux)";
  const std::vector<std::string> as_nobody = {"--reuid=" + std::string(kNobody), "--regid=" + std::string(kNobody),
                                              "--clear-groups", "--"};
  std::string output;
  std::vector<std::string> probe = {kSetpriv};
  probe.insert(probe.end(), as_nobody.begin(), as_nobody.end());
  probe.insert(probe.end(), {"/usr/bin/test", "-x", ProgramPath()});
  if (RunCommand(probe, shared_.path(), &output) != 0) GTEST_SKIP() << "the build folder is closed to other users";

  // root's run first: today's lock files stay behind, owner-only.
  ProgramRun run = BackgroundRun(ProgramPath(), {}, shared_.path(), env_).Wait();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.ui_log.starts_with(kHelpBoxStart)) << run.ui_log;

  // Then the other user, with a transcript that this user can write.
  EnvList env = env_;
  env.emplace_back("VORNPADRON_UI_LOG", shared_.file("nobody-ui.log"));
  std::vector<std::string> args = as_nobody;
  args.push_back(ProgramPath());
  run = BackgroundRun(kSetpriv, args, shared_.path(), env).Wait();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_TRUE(run.ui_log.starts_with(kHelpBoxStart)) << run.ui_log;
  // Each user's lock lives in a folder of that user's own.
  struct stat st {};
  ASSERT_EQ(::lstat(shared_.file("vornpadron-" + std::string(kNobody)).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceLockE2eTest, ALockThatCannotBeMadeIsNotReportedAsAnotherRun) {
  // A temporary folder that is not a folder: no lock can be made anywhere.
  Spit(shared_.file("not-a-folder"), "");
  EnvList env = {{"TMPDIR", shared_.file("not-a-folder")}, {"XDG_RUNTIME_DIR", ""}};
  const ProgramRun run = BackgroundRun(ProgramPath(), {}, shared_.path(), env).Wait();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.ui_log, "stop\t\tNO SE PUDO CREAR EL BLOQUEO DE INSTANCIA UNICA\\r\\n" + shared_.file("not-a-folder") +
                            "/vornpadron-" + std::to_string(::geteuid()) + "\n");
}

}  // namespace
}  // namespace vorn::test
