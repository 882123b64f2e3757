// The harness that end-to-end tests stand on: runs with a time limit, and a real vornpadron run
// against the shared simulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// Both sleeps last 30 seconds, so returning within 5 depends on the one-second limit. The
// background sleep inherits the shell's output and would hold it open if the shell alone were
// killed. What was printed before the limit must still be delivered.
TEST(SimHarnessRuns, KillAChildThatOutlivesItsTimeLimitWithItsChildren) {
  const auto start = std::chrono::steady_clock::now();
  std::string output;
  EXPECT_EQ(RunCommand({"/bin/sh", "-c", "sleep 30 & echo started; sleep 30"}, "", &output, 1), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(output, "started\n");
}

TEST(SimHarnessRuns, RunsVornpadronAgainstTheSimulator) {
  if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
  SimHarness& sim = SimHarness::Shared();
  if (!sim.ok()) GTEST_SKIP() << sim.error();
  // The counts below are absolute and the simulator is shared with other tests, so it has to be
  // reset first.
  ASSERT_TRUE(sim.Reset());
  // One directory serves both runs; a new one for each would leave the second without the first
  // run's ticket.
  TempDir dir(false);
  Spit(dir.file("certif.pfx"), Slurp(sim.certs().user_nopass_pfx));
  const std::string line = std::string("0,,certif.pfx,N,N,N,") + kDemoTaxpayerCuit;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const ProgramRun result = RunProgram({line}, dir.path(), sim.ProgramEnvironment());
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0) << result.output << result.ui_log;
    // rfind with position 0 tests for a prefix, so this must be the very first thing in the log.
    EXPECT_EQ(result.ui_log.rfind("info\tVORNPADRON 2.0 20200922\tDATOS CONSULTADOS:", 0), 0u) << result.ui_log;
    EXPECT_EQ(sim.Count("wsaa"), 1);  // the second run uses the cached ticket
    EXPECT_EQ(sim.Count("padron"), run);
  }
  EXPECT_NE(sim.LastRequest("padron").body.find(std::string("<idPersona>") + kDemoTaxpayerCuit + "</idPersona>"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::test
