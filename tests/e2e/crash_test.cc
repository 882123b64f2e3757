// Runs killed with SIGKILL at chosen moments: the access ticket is never left cut (it is either the
// one from before, absent, or a whole new one that the next run uses as it stands), nothing else
// that a later run depends on is damaged, and the next run works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetReference().error.empty()) GTEST_SKIP() << GetReference().error;
    // An own simulator: the answers that the killed runs left it delaying end with it.
    sim_ = std::make_unique<SimHarness>(std::vector<std::string>{"--already-window", "-1"});
    ASSERT_TRUE(sim_->ok()) << sim_->error();
  }

  SimHarness& Sim() { return *sim_; }

  // A run after the crash, fault-free: it must complete. Returns how many times it asked WSAA.
  long NextRunWorks(const std::string& folder) {
    SimHarness& sim = Sim();
    EXPECT_TRUE(sim.SetFault("wsaa", "none"));
    EXPECT_TRUE(sim.SetFault("padron", "none"));
    const long wsaa_before = sim.Count("wsaa");
    const ProgramRun run = RunProgram({QueryLine()}, folder, Env());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, GetReference().data_box + "\n");
    EXPECT_EQ(Slurp(folder + "/vorncuit.csv"), GetReference().record_csv);
    return sim.Count("wsaa") - wsaa_before;
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  // The runs' temporary folder is the test's own: a run killed during its ticket request leaves
  // its work folder there, not in the machine's.
  EnvList Env() { return With(Sim().ProgramEnvironment(), "TMPDIR", tmp_.path()); }

  // A work folder that a killed request left there is the owner's alone.
  void ExpectOnlyPrivateWorkFolders() {
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("vornpadron-work-", 0) != 0) continue;
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << name;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
    }
  }

 private:
  std::unique_ptr<SimHarness> sim_;
  TempDir tmp_{false};
};

// What a kill may leave behind besides the ticket: work files of the signing (harmless) and,
// when it hits the extraction, the tool's output, which must be readable by the owner alone.
void ExpectNoExposedLeftovers(const std::string& folder) {
  struct stat st {};
  if (::stat((folder + "/tempcrt.pem").c_str(), &st) == 0) {
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(TicketName() + ".", 0) != 0) continue;
    // A temporary ticket that never got its name: owner-only, and no run ever reads it.
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST_F(CrashTest, KilledDuringTheWsaaCallTheTicketFileIsAsBefore) {
  for (Ticket before : {Ticket::kNone, Ticket::kExpired}) {
    SCOPED_TRACE(before == Ticket::kNone ? "no ticket" : "expired ticket");
    TempDir dir(false);
    const std::string ticket = PrepareFolder(dir.path(), before);
    ASSERT_TRUE(Sim().SetFault("wsaa", "delay", "30"));
    const long asked = Sim().Count("wsaa");
    BackgroundRun run(ProgramPath(), {QueryLine()}, dir.path(), Env());
    ASSERT_TRUE(run.started()) << run.error();
    ASSERT_TRUE(WaitUntil([&] { return Sim().Count("wsaa") == asked + 1; }, seconds(20)));
    run.Kill();

    EXPECT_EQ(Exists(dir.file(TicketName())), before != Ticket::kNone);
    EXPECT_EQ(Slurp(dir.file(TicketName())), ticket);
    ExpectNoExposedLeftovers(dir.path());
    ExpectOnlyPrivateWorkFolders();
    EXPECT_EQ(NextRunWorks(dir.path()), 1);
  }
}

TEST_F(CrashTest, KilledDuringThePadronCallTheCachedTicketServesTheNextRun) {
  TempDir dir(false);
  const std::string ticket = PrepareFolder(dir.path(), Ticket::kValid);
  Spit(dir.file("vorncuit.csv"), "previous results\r\n");
  ASSERT_TRUE(Sim().SetFault("padron", "delay", "30"));
  BackgroundRun run(ProgramPath(), {QueryLine()}, dir.path(), Env());
  ASSERT_TRUE(run.started()) << run.error();
  ASSERT_TRUE(WaitUntil([&] { return Sim().Count("padron") == 1; }, seconds(20)));
  run.Kill();

  EXPECT_EQ(Slurp(dir.file(TicketName())), ticket);
  // The previous results went at the start of the run: none are mistaken for this run's.
  EXPECT_FALSE(Exists(dir.file("vorncuit.csv")));
  EXPECT_EQ(NextRunWorks(dir.path()), 0);
}

// Just after a new ticket was stored: it is whole, and the next run uses it without asking WSAA.
TEST_F(CrashTest, KilledRightAfterTheTicketWriteTheNewTicketIsWhole) {
  struct Moment {
    const char* name;
    bool padron_delay;  // hold the run in the padron call, which follows the ticket write
  };
  for (const Moment& moment :
       {Moment{"as soon as the ticket file appears", false}, Moment{"in the padron call after the renewal", true}}) {
    SCOPED_TRACE(moment.name);
    ASSERT_TRUE(Sim().SetFault("padron", moment.padron_delay ? "delay" : "none", moment.padron_delay ? "30" : ""));
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    const std::string ticket_file = dir.file(TicketName());
    BackgroundRun run(ProgramPath(), {QueryLine()}, dir.path(), Env());
    ASSERT_TRUE(run.started()) << run.error();
    if (moment.padron_delay) {
      const long padron = Sim().Count("padron");
      ASSERT_TRUE(WaitUntil([&] { return Sim().Count("padron") == padron + 1; }, seconds(20)));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return Exists(ticket_file); }, seconds(20)));
    }
    run.Kill();

    const std::string stored = Slurp(ticket_file);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back(), '\x1A');
    EXPECT_NE(stored.find("</loginTicketResponse>"), std::string::npos);
    ExpectNoExposedLeftovers(dir.path());
    ExpectOnlyPrivateWorkFolders();
    EXPECT_EQ(NextRunWorks(dir.path()), 0);
    EXPECT_EQ(Slurp(ticket_file), stored);
  }
}

// Kills spread over the whole of a first run (extraction, signing, WSAA, ticket write, padron,
// results): whatever the moment, the next run works, and a ticket file that survived the kill is
// used as it stands.
TEST_F(CrashTest, KilledAtAnyMomentTheNextRunWorks) {
  auto fresh_folder = [](const std::string& folder) {
    PrepareFolder(folder, Ticket::kNone);
    std::filesystem::remove(folder + "/" + CertName());
    std::filesystem::remove(folder + "/" + KeyName());
  };
  // How long an undisturbed first run takes.
  TempDir timing(false);
  fresh_folder(timing.path());
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun whole = RunProgram({QueryLine()}, timing.path(), Env());
  const auto span = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(whole.exit_status, 0) << whole.output;

  constexpr int kMoments = 8;
  for (int i = 0; i < kMoments; ++i) {
    const milliseconds at = span * i / kMoments;
    SCOPED_TRACE("killed after " + std::to_string(at.count()) + " ms");
    TempDir dir(false);
    fresh_folder(dir.path());
    BackgroundRun run(ProgramPath(), {QueryLine()}, dir.path(), Env());
    ASSERT_TRUE(run.started()) << run.error();
    WaitUntil([&] { return !run.Running(); }, at);
    run.Kill();

    const bool kept = Exists(dir.file(TicketName()));
    const std::string stored = Slurp(dir.file(TicketName()));
    ExpectNoExposedLeftovers(dir.path());
    ExpectOnlyPrivateWorkFolders();
    EXPECT_EQ(NextRunWorks(dir.path()), kept ? 0 : 1);
    if (kept) {
      EXPECT_EQ(Slurp(dir.file(TicketName())), stored);
    }
  }
}

}  // namespace
}  // namespace vorn::test::e2e
