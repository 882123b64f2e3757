// The single-instance lock of the real program among several users: one user's runs never keep
// another's from starting, and a lock that cannot be made is not reported as another run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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
    // One shared temporary folder, as /tmp is; a home of this user's own; no session runtime
    // folder, as under cron or ssh without a login session.
    ::chmod(shared_.path().c_str(), 01777);
    env_ = {{"TMPDIR", shared_.path()}, {"HOME", home_.path()}, {"XDG_RUNTIME_DIR", ""}};
  }

  TempDir shared_{false};
  TempDir home_{false};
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
  // Each user's lock lives in a folder of that user's own: root's in its home, nobody's (who
  // may not enter root's home) in the temporary folder.
  EXPECT_EQ(::access((home_.path() + "/.cache/vornpadron").c_str(), F_OK), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(shared_.file("vornpadron-" + std::string(kNobody)).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Another local user can make any name of the shared temporary folder first, and can reach the
// home's place only where the home is open to others: neither keeps this user's runs from
// starting.
TEST_F(InstanceLockE2eTest, APlaceTakenFirstByAnotherUserDoesNotRefuseTheRun) {
  const bool root = ::geteuid() == 0;
  auto plant_folder = [root](const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    // Another user's when the test may give it away, else one open to everybody.
    if (!root || ::chown(path.c_str(), 65534, 65534) != 0) ::chmod(path.c_str(), 0777);
  };
  auto plant_file = [](const std::string& path) { Spit(path, ""); };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    bool home_too;  // the home's place taken as well (a home open to others)
  };
  const Case cases[] = {
      {"folder at the old place", plant_folder, false},
      {"file at the old place", plant_file, false},
      {"folders at both places", plant_folder, true},
  };
  for (const Case& c : cases) {
    TempDir shared(false), home(false);
    ::chmod(shared.path().c_str(), 01777);
    const EnvList env = {{"TMPDIR", shared.path()}, {"HOME", home.path()}, {"XDG_RUNTIME_DIR", ""}};
    c.plant(shared.file("vornpadron-" + std::to_string(::geteuid())));
    if (c.home_too) {
      ::mkdir(home.file(".cache").c_str(), 0700);
      c.plant(home.file(".cache/vornpadron"));
    }
    const ProgramRun run = BackgroundRun(ProgramPath(), {}, shared.path(), env).Wait();
    EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.output;
    EXPECT_TRUE(run.ui_log.starts_with(kHelpBoxStart)) << c.name << ": " << run.ui_log;
  }
}

TEST_F(InstanceLockE2eTest, ALockThatCannotBeMadeIsNotReportedAsAnotherRun) {
  // A home and a temporary folder that are not folders: no lock can be made anywhere.
  Spit(shared_.file("not-a-folder"), "");
  EnvList env = {
      {"TMPDIR", shared_.file("not-a-folder")}, {"HOME", shared_.file("not-a-folder")}, {"XDG_RUNTIME_DIR", ""}};
  const ProgramRun run = BackgroundRun(ProgramPath(), {}, shared_.path(), env).Wait();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.ui_log, "stop\t\tNO SE PUDO CREAR EL BLOQUEO DE INSTANCIA UNICA\\r\\n" + shared_.file("not-a-folder") +
                            "/vornpadron-" + std::to_string(::geteuid()) + "\n");
}

}  // namespace
}  // namespace vorn::test
