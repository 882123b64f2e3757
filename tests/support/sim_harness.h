// End-to-end test support: the demo PKI, the local AFIP simulator (build/vornpadron-sim) as a
// child process with its control API, and runs of the real build/vornpadron with a time limit.
//
//   auto& sim = vorn::test::SimHarness::Shared();
//   if (!sim.ok()) GTEST_SKIP() << sim.error();
//   sim.Reset();
//   TempDir dir;
//   ProgramRun run = RunProgram({"20111111112", ...}, dir.path(), sim.ProgramEnvironment());
//   EXPECT_EQ(sim.Count("wsaa"), 1);
//   SimRequest sent = sim.LastRequest("padron");
//
// Depends on nothing but POSIX: the control API is reached over the simulator's plain HTTP
// control port, so this compiles into every test build.
#ifndef VORN_TESTS_SUPPORT_SIM_HARNESS_H_
#define VORN_TESTS_SUPPORT_SIM_HARNESS_H_

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// CUIT in the subject of the demo user certificates.
inline constexpr const char* kDemoUserCuit = "20123456786";
// A taxpayer the simulator knows (natural person, monotributo).
inline constexpr const char* kDemoTaxpayerCuit = "20111111112";

// The demo PKI of scripts/make-demo-certs, made once per build tree in VORN_BINARY_DIR/test-certs.
struct DemoCerts {
  std::string error;  // why they could not be made; the paths are unusable then
  std::string dir;
  std::string ca, ca_key;                                     // the simulator trusts this CA
  std::string server_cert, server_key;                        // the simulator's TLS certificate
  std::string other_ca, other_server_cert, other_server_key;  // an unrelated CA and its server
  std::string user_cert, user_key;                            // PEM of the demo user
  std::string user_pfx, user_password;                        // PKCS#12 with a password
  std::string user_nopass_pfx;                                // empty password
  std::string user_legacy_pfx;                                // RC2-40, password user_password
  std::string untrusted_cert, untrusted_key, untrusted_pfx;   // same subject, other CA, empty password
};
const DemoCerts& GetDemoCerts();

// A request as the simulator received it.
struct SimRequest {
  bool present = false;
  std::string head;  // request line and headers byte for byte, through the empty line
  std::string method, target, version;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::string body;

  // First header of that name (compared without case), empty when absent.
  std::string Header(const std::string& name) const;
};

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string body;
};

class SimHarness {
 public:
  // The simulator shared by the tests of this process: started at first use with the demo
  // certificates, stopped when the process ends. Call Reset() at the start of each test.
  static SimHarness& Shared();

  // An own simulator with extra command-line options (see vornpadron-sim --help); they come
  // after --cert, --key and --ca of the demo PKI and so may replace them.
  explicit SimHarness(const std::vector<std::string>& extra_args = {});
  ~SimHarness();
  SimHarness(const SimHarness&) = delete;
  SimHarness& operator=(const SimHarness&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& ca_file() const { return certs_.ca; }
  const DemoCerts& certs() const { return certs_; }
  pid_t pid() const { return pid_; }

  // Settings (as VORNPADRON_* variables) that send vornpadron to this simulator for every host
  // and make it trust the simulator's CA; dialogs go to the script backend.
  EnvList ProgramEnvironment() const;

  // Control API. endpoint: "wsaa", "padron" or "constancia".
  bool Reset();
  // kind: delay (arg seconds), drop, html500, empty, truncated, oversize (arg bytes), already,
  // none; count 0: until cleared.
  bool SetFault(const std::string& endpoint, const std::string& kind, const std::string& arg = "", int count = 0);
  // The next count answers of endpoint are exactly body.
  bool SetAnswer(const std::string& endpoint, const std::string& body, const std::string& content_type,
                 int status = 200, int count = 0);
  // query like "ticket_lifetime=600&already_window=-1&clock_offset=0&authorized_services=a,b".
  bool Configure(const std::string& query);
  long Count(const std::string& endpoint);
  SimRequest LastRequest(const std::string& endpoint);
  std::string Stats();
  HttpReply Control(const std::string& method, const std::string& target, const std::string& body = "");

  // Sends SIGTERM and waits (10 s at most). The exit status, or -1 when it had to be killed.
  int Stop();
  // What the simulator wrote on standard error.
  std::string Log() const;

 private:
  std::string error_;
  DemoCerts certs_;
  std::string work_dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int control_port_ = 0;
};

struct ProgramRun {
  bool started = false;
  bool timed_out = false;  // killed after the time limit
  int exit_status = -1;    // exit code; -1 when killed by a signal or not started
  std::string ui_log;      // the dialog transcript of the script backend
  std::string output;      // standard output and standard error together
};

// Runs build/vornpadron with args in workdir (made when missing). The environment is this
// process's less every VORNPADRON_*, DEBUG and SOLICITARTKT variable, plus env (which replaces an
// inherited variable of the same name). Unless env says
// otherwise, dialogs use the script backend with a transcript outside workdir, read back into
// ui_log. The whole process group is killed after timeout_seconds.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workdir, const EnvList& env,
                      int timeout_seconds = 60);

// env with the entries of changes in place of its own of the same name (added when missing): of
// two entries with one name the program would only see the first.
EnvList Override(EnvList env, const EnvList& changes);

// build/vornpadron and build/vornpadron-sim.
std::string ProgramPath();
std::string SimulatorPath();

// Runs a command with a time limit and no shell; exit status, -1 when it could not run or was
// killed. output gets standard output and standard error.
int RunCommand(const std::vector<std::string>& argv, const std::string& workdir, std::string* output,
               int timeout_seconds = 60);

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_SIM_HARNESS_H_
