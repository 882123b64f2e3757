// The work files of the ticket request (the tool's PEM output, the TRA, its signature) in the real
// program: outside debug mode they belong to their run, in a private folder of its own that goes
// when the run ends, so runs started from one folder never meet there and a current folder that
// cannot be written costs nothing; files of those names in the current folder are another run's,
// never read, replaced or removed. Debug mode keeps them in the current folder, to be looked at.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kWorkPrefix[] = "vornpadron-work-";
constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kOtherCuit[] = "20222222223";

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string WithoutFinalNewline(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// A second user of the demo CA, with a CUIT of its own, as a PKCS#12 file without password.
struct OtherUser {
  std::string error;
  std::string cert;  // PEM
  std::string pfx;
};

const OtherUser& GetOtherUser() {
  static TempDir dir(false);
  static const OtherUser user = [] {
    OtherUser u;
    const DemoCerts& certs = GetDemoCerts();
    if (!certs.error.empty()) {
      u.error = certs.error;
      return u;
    }
    const std::string key = dir.file("other.key");
    const std::string csr = dir.file("other.csr");
    u.cert = dir.file("other.pem");
    u.pfx = dir.file("other.pfx");
    const std::string subject = std::string("/C=AR/O=Otra SA/CN=otra/serialNumber=CUIT ") + kOtherCuit;
    std::string output;
    if (RunCommand({"/usr/bin/env", "openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
                    subject, "-out", csr},
                   "", &output) != 0 ||
        RunCommand({"/usr/bin/env", "openssl", "x509", "-req", "-in", csr, "-CA", certs.ca, "-CAkey", certs.ca_key,
                    "-set_serial", "4343", "-days", "2", "-out", u.cert},
                   "", &output) != 0 ||
        RunCommand({"/usr/bin/env", "openssl", "pkcs12", "-export", "-in", u.cert, "-inkey", key, "-passout",
                    "pass:", "-out", u.pfx},
                   "", &output) != 0) {
      u.error = "cannot make the second user: " + output;
    }
    return u;
  }();
  return user;
}

std::string RealOpenssl() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/openssl";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "openssl";
}

class WorkFilesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetReference().error.empty()) GTEST_SKIP() << GetReference().error;
    ASSERT_TRUE(Sim().Reset());
    fs::create_directories(tmp_);
    fs::create_directories(dir_.file("spy"));
    // An openssl first in PATH that notes, for each run, the subcommand, the folder of its -out
    // file and that folder's mode; then runs the real tool and, when SPY_PAUSE says so, waits
    // before it returns (so that runs side by side overlap in their work).
    Spit(dir_.file("spy/openssl"),
         "#!/bin/sh\n"
         "out=; prev=\n"
         "for a in \"$@\"; do [ \"$prev\" = -out ] && out=$a; prev=$a; done\n"
         "dir=$(dirname \"$out\")\n"
         "echo \"$1 $dir $(stat -c %a \"$dir\")\" >> '" +
             dir_.file("spy/log") +
             "'\n"
             "'" +
             RealOpenssl() +
             "' \"$@\"\n"
             "rc=$?\n"
             "[ -n \"$SPY_PAUSE\" ] && sleep \"$SPY_PAUSE\"\n"
             "exit $rc\n");
    fs::permissions(dir_.file("spy/openssl"), fs::perms::owner_all);
  }

  EnvList Environment(bool openssl_signing) const {
    EnvList env = Sim().ProgramEnvironment();
    env = With(env, "TMPDIR", tmp_);
    const char* path = std::getenv("PATH");
    env = With(env, "PATH", dir_.file("spy") + ":" + (path ? path : "/usr/bin:/bin"));
    if (openssl_signing) env = With(env, "SOLICITARTKT", "openssl");
    return env;
  }

  // What the spy saw, one "subcommand folder mode" line per run of the tool.
  std::vector<std::string> ToolRuns() const { return Lines(Slurp(dir_.file("spy/log"))); }

  // Work folders that runs left in the temporary folder.
  std::vector<std::string> WorkFoldersLeft() const {
    std::vector<std::string> left;
    for (const std::string& name : Entries(tmp_))
      if (name.rfind(kWorkPrefix, 0) == 0) left.push_back(name);
    return left;
  }

  // Every run of the tool wrote into a work folder of its own run, owner-only, in the temporary
  // folder.
  void ExpectToolRunsInWorkFolders(size_t runs) const {
    const std::vector<std::string> lines = ToolRuns();
    EXPECT_EQ(lines.size(), runs);
    for (const std::string& line : lines) {
      const std::string folder_start = " " + tmp_ + "/" + kWorkPrefix;
      EXPECT_NE(line.find(folder_start), std::string::npos) << line;
      EXPECT_TRUE(line.ends_with(" 700")) << line;
    }
  }

  TempDir dir_{false};
  std::string tmp_ = dir_.file("tmp");
};

// A Windows program started from its folder under Program Files, or any caller in a folder it may
// not write: the renewal (extraction included) works as elsewhere and the folder stays as it was.
TEST_F(WorkFilesE2eTest, RenewalFromAReadOnlyCurrentFolderWorksAndLeavesNothingThere) {
  // root writes wherever the mode says not to, unless it gives up that power for the run.
  const bool root = ::geteuid() == 0;
  if (root && ::access(kSetpriv, X_OK) != 0)
    GTEST_SKIP() << "root needs setpriv (util-linux) to meet a read-only folder";
  const Reference& ref = GetReference();
  for (bool openssl_signing : {false, true}) {
    SCOPED_TRACE(openssl_signing ? "openssl signing" : "in-process signing");
    ASSERT_TRUE(Sim().Reset());
    fs::remove(dir_.file("spy/log"));
    const std::string base = dir_.file(openssl_signing ? "openssl" : "in-process");
    const std::string current = base + "/actual";
    const std::string in = base + "/in";
    const std::string out = base + "/out";
    for (const std::string& folder : {current, in, out}) fs::create_directories(folder);
    Spit(current + "/certif.pfx", Slurp(GetDemoCerts().user_nopass_pfx));
    const std::string expired = TicketExpiringAt(ArgentinaNowMillis() - 24 * 3600000LL);
    Spit(out + "/" + TicketName(), expired);
    ::chmod(current.c_str(), 0555);

    const std::string line = std::string("0,,certif.pfx,N,N,N,") + kDemoTaxpayerCuit + "," + in + "," + out;
    const std::string program = root ? kSetpriv : ProgramPath();
    std::vector<std::string> args = {line};
    if (root) args = {"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", ProgramPath(), line};
    const ProgramRun run = BackgroundRun(program, args, current, Environment(openssl_signing)).Wait();
    ::chmod(current.c_str(), 0755);

    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, ref.data_box + "\n");
    EXPECT_EQ(Slurp(out + "/vorncuit.csv"), ref.record_csv);
    EXPECT_EQ(Sim().Count("wsaa"), 1);
    const std::string ticket = Slurp(out + "/" + TicketName());
    EXPECT_NE(ticket, expired);
    EXPECT_NE(ticket.find("<token>"), std::string::npos);
    EXPECT_EQ(Slurp(in + "/" + CertName()), ref.cert);
    EXPECT_EQ(Entries(current), std::set<std::string>{"certif.pfx"});
    ExpectToolRunsInWorkFolders(openssl_signing ? 2 : 1);
    EXPECT_EQ(WorkFoldersLeft(), std::vector<std::string>{});
  }
}

// Two copies of the program (what users run for queries side by side), started from one folder
// with the certificates of two companies, both extracting and signing with the tool at the same
// time: each gets its own PEM files, its own ticket and its data, and the tickets serve the next
// runs.
TEST_F(WorkFilesE2eTest, TwoCopiesFromOneFolderEachGetTheirOwnTicket) {
  const OtherUser& other = GetOtherUser();
  ASSERT_EQ(other.error, "");
  const Reference& ref = GetReference();
  const std::string current = dir_.file("actual");
  const std::string in = dir_.file("in");
  fs::create_directories(current);
  fs::create_directories(in);
  Spit(current + "/a.pfx", Slurp(GetDemoCerts().user_nopass_pfx));
  Spit(current + "/b.pfx", Slurp(other.pfx));
  struct Company {
    std::string program, pfx, cuit, out;
  };
  const Company companies[] = {
      {CopyProgramTo(dir_.file("bin-a")), "a.pfx", kDemoUserCuit, dir_.file("out-a")},
      {CopyProgramTo(dir_.file("bin-b")), "b.pfx", kOtherCuit, dir_.file("out-b")},
  };
  // The record ends with the CUIT it was asked on behalf of.
  auto record = [&](const Company& c) {
    const std::string demo_end = std::string(kDemoUserCuit) + "\r\n";
    EXPECT_TRUE(ref.record_csv.ends_with(demo_end));
    return ref.record_csv.substr(0, ref.record_csv.size() - demo_end.size()) + c.cuit + "\r\n";
  };
  auto line = [&](const Company& c) { return "0,," + c.pfx + ",N,N,N," + kDemoTaxpayerCuit + "," + in + "," + c.out; };
  const EnvList env = With(Environment(true), "SPY_PAUSE", "1");
  for (const Company& c : companies) fs::create_directories(c.out);
  {
    BackgroundRun run_a(companies[0].program, {line(companies[0])}, current, env);
    BackgroundRun run_b(companies[1].program, {line(companies[1])}, current, env);
    ASSERT_TRUE(run_a.started() && run_b.started()) << run_a.error() << run_b.error();
    for (BackgroundRun* run : {&run_a, &run_b}) {
      const ProgramRun done = run->Wait();
      EXPECT_EQ(done.exit_status, 0) << done.output;
      EXPECT_EQ(done.ui_log, ref.data_box + "\n");
    }
  }
  EXPECT_EQ(Sim().Count("wsaa"), 2);
  ExpectToolRunsInWorkFolders(4);
  EXPECT_EQ(Slurp(in + "/" + kDemoUserCuit + "_test.crt"), ref.cert);
  EXPECT_EQ(Slurp(in + "/" + kOtherCuit + "_test.crt"), WithoutFinalNewline(Slurp(other.cert)) + "\r\n");
  for (const Company& c : companies) {
    SCOPED_TRACE(c.cuit);
    EXPECT_EQ(Slurp(c.out + "/vorncuit.csv"), record(c));
    EXPECT_EQ(Entries(c.out),
              (std::set<std::string>{"vorncuit.csv", "vorncuitimp.csv", "vorna5_" + c.cuit + "_test.tkt"}));
  }
  EXPECT_EQ(Entries(current), (std::set<std::string>{"a.pfx", "b.pfx"}));
  EXPECT_EQ(WorkFoldersLeft(), std::vector<std::string>{});

  // Each stored ticket is its own company's: the padron takes it for that CUIT, and WSAA is not
  // asked again.
  for (const Company& c : companies) {
    SCOPED_TRACE(c.cuit + " again");
    const ProgramRun again = BackgroundRun(c.program, {line(c)}, current, Environment(false)).Wait();
    EXPECT_EQ(again.exit_status, 0) << again.output;
    EXPECT_EQ(again.ui_log, ref.data_box + "\n");
    EXPECT_EQ(Slurp(c.out + "/vorncuit.csv"), record(c));
  }
  EXPECT_EQ(Sim().Count("wsaa"), 2);
}

// Files of the work files' names in the current folder belong to another run (or to an earlier
// debug run): outside debug mode they are neither used nor replaced nor removed, also when the
// request ends in the fault handler, and no work folder stays. Debug mode still works under those
// names in the current folder and keeps the TRA and its signature there.
TEST_F(WorkFilesE2eTest, WorkFilesOfTheCurrentFolderAreLeftAloneOutsideDebugMode) {
  const Reference& ref = GetReference();
  struct Case {
    const char* name;
    bool debug;
    bool wsaa_drops;  // the loginCms exchange is cut: a transport failure, the fault handler
  };
  const Case cases[] = {
      {"plain", false, false},
      {"plain, WSAA drops the connection", false, true},
      {"debug", true, false},
  };
  const std::string planted = "another run's, not this one's\r\n";
  const char* const kWorkNames[] = {"tempcrt.pem", "pedido_ticket.xml", "firmado.tmp"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetFault("wsaa", c.wsaa_drops ? "drop" : "none"));
    fs::remove(dir_.file("spy/log"));
    const std::string current = dir_.file(std::string("actual-") + (c.debug        ? "debug"
                                                                    : c.wsaa_drops ? "drop"
                                                                                   : "plain"));
    fs::create_directories(current);
    Spit(current + "/certif.pfx", Slurp(GetDemoCerts().user_nopass_pfx));
    for (const char* name : kWorkNames) Spit(current + "/" + name, planted);
    EnvList env = Environment(true);
    if (c.debug) {
      env = With(env, "DEBUG", "si");
      env = With(env, "VORNPADRON_UI_ANSWERS", "yes");
    }
    const ProgramRun run = BackgroundRun(ProgramPath(), {QueryLine()}, current, env).Wait();
    EXPECT_EQ(run.exit_status, c.wsaa_drops ? 1 : 0) << run.output;
    if (!c.wsaa_drops) {
      EXPECT_EQ(Slurp(current + "/vorncuit.csv"), ref.record_csv);
    }

    if (!c.debug) {
      EXPECT_TRUE(run.ui_log == ref.data_box + "\n" || c.wsaa_drops) << run.ui_log;
      for (const char* name : kWorkNames) EXPECT_EQ(Slurp(current + "/" + name), planted) << name;
      ExpectToolRunsInWorkFolders(2);
    } else {
      // The tool wrote into the current folder, whose work files this run made.
      const std::vector<std::string> tool_runs = ToolRuns();
      ASSERT_EQ(tool_runs.size(), 2u);
      for (const std::string& tool_run : tool_runs) EXPECT_NE(tool_run.find(" . "), std::string::npos) << tool_run;
      const std::string tra = Slurp(current + "/pedido_ticket.xml");
      EXPECT_EQ(tra.rfind("<?xml", 0), 0u) << tra;
      EXPECT_NE(tra.find("<service>ws_sr_padron_a5</service>"), std::string::npos);
      EXPECT_NE(Slurp(current + "/firmado.tmp"), planted);
      EXPECT_EQ(Mode(current + "/firmado.tmp"), 0600u);
      EXPECT_FALSE(fs::exists(current + "/tempcrt.pem"));
    }
    EXPECT_EQ(WorkFoldersLeft(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace vorn::test::e2e
