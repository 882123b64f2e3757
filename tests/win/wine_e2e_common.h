// What the wine end-to-end tests share: the Windows program's launcher, a run's outcome and the
// fixture that runs one case on both programs, the Linux one and the Windows one, against one
// simulator. Each wine_*_e2e_test.cc holds the cases of one subject.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {

inline constexpr const char* kTicket = "vorna5_20123456786_test.tkt";
inline constexpr int kTimeout = 90;  // seconds; wine's first start in a fresh prefix takes a few

std::string WindowsExe();
// BackgroundRun starts one file with arguments; script, written here, hands them to wine with exe.
std::string WineLauncher(const std::string& script, const std::string& exe);
const std::string& WineProgram();
std::string WinePrefix();

// Every regular file a run left in its folder (and its subfolders), by relative name.
std::map<std::string, std::string> FilesIn(const std::string& dir);

struct Outcome {
  ProgramRun run;
  std::map<std::string, std::string> files;
  std::string file(const std::string& name) const {
    auto it = files.find(name);
    return it == files.end() ? "" : it->second;
  }
  bool has(const std::string& name) const { return files.count(name) != 0; }
};

Outcome RunIn(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
              const EnvList& env);
// A loopback port with nobody listening on it: connections to it are refused.
int ClosedPort();
// Lines of a text file, without their CR LF.
std::vector<std::string> Lines(const std::string& text);
// The help and version boxes carry each build's own date and time.
std::string WithoutBuildStamp(const std::string& text);

class WineE2eTest : public ::testing::Test {
 protected:
  static SimHarness& Sim() {
    // Grants a ticket whenever asked: the two programs sign for the same user one after the other.
    // Only for the padron service's older id, the one asked first, so that a run set to the
    // newer one meets WSAA's refusal.
    static SimHarness sim({"--already-window", "-1", "--authorized-services", "ws_sr_padron_a5"});
    return sim;
  }

  void SetUp() override {
    if (WindowsExe().empty()) GTEST_SKIP() << "VORN_WIN_EXE is not set";
    ASSERT_EQ(::access(WindowsExe().c_str(), R_OK), 0) << WindowsExe();
    ASSERT_TRUE(Sim().ok()) << Sim().error();
    for (TempDir* dir : {&linux_dir_, &windows_dir_}) Spit(dir->file("certif.pfx"), Slurp(certs().user_nopass_pfx));
  }

  const DemoCerts& certs() { return Sim().certs(); }

  // One case on both programs, the simulator reset before each; the counters after the Windows run
  // are left for the test to read.
  void RunBoth(const std::vector<std::string>& args, const EnvList& extra = {}) {
    const EnvList env = Override(Sim().ProgramEnvironment(), extra);
    ASSERT_TRUE(Sim().Reset());
    linux_ = RunIn(ProgramPath(), args, linux_dir_.path(), env);
    ASSERT_TRUE(Sim().Reset());
    windows_ = RunIn(WineProgram(), args, windows_dir_.path(), env);
    EXPECT_TRUE(linux_.run.started && windows_.run.started) << windows_.run.output;
    EXPECT_FALSE(windows_.run.timed_out);
    EXPECT_EQ(windows_.run.exit_status, linux_.run.exit_status) << windows_.run.output;
    EXPECT_EQ(WithoutBuildStamp(windows_.run.ui_log), WithoutBuildStamp(linux_.run.ui_log));
    EXPECT_EQ(windows_.run.output, "");
  }

  // The named files exist (or not) on both sides alike and hold the same bytes.
  void ExpectSameFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      EXPECT_EQ(windows_.has(name), linux_.has(name)) << name;
      EXPECT_EQ(windows_.file(name), linux_.file(name)) << name;
    }
  }

  // Both folders hold files of the same names.
  void ExpectSameNames() {
    std::vector<std::string> linux_names, windows_names;
    for (const auto& [name, bytes] : linux_.files) linux_names.push_back(name);
    for (const auto& [name, bytes] : windows_.files) windows_names.push_back(name);
    EXPECT_EQ(windows_names, linux_names);
  }

  TempDir linux_dir_{false};
  TempDir windows_dir_{false};
  Outcome linux_, windows_;
};

}  // namespace vorn::test
