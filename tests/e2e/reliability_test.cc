// The real program against a simulator that misbehaves as AFIP's services do: late, cut, HTML
// error pages, empty, truncated, oversized answers, a server of an untrusted CA, one that never
// speaks, tickets of another form or lifetime. Every run must end within its time limits with the
// outcome below, lose no usable ticket and leave no partial results. Also: copies of the program
// side by side, and the main paths under valgrind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

constexpr int kTimeoutSeconds = 2;    // timeout and connect_timeout of these runs
constexpr const char* kDelay = "12";  // far beyond it
constexpr int kMaxAnswer = 100000;    // max_answer of these runs
constexpr const char* kOversize = "400000";
// Whatever a run does, it ends this soon: one exchange may use up its time limit, the rest is
// quick local work.
constexpr auto kLongestRun = std::chrono::seconds(kTimeoutSeconds + 6);

const std::string kT = kTitle;

// Transcript lines as the script backend writes them; a final "*" makes the line a prefix.
std::string ProgramError(int curl_code) {
  return "stop\tProgram Error\tError HTTP/" + std::to_string(curl_code) + "\\r\\n*";
}
const std::string kTicketProblem =
    "exclamation\t" + kT + "\tPROBLEMAS CON EL TICKET DE ACCESO...\\r\\nNO SE PUEDE CONTINUAR...";
const std::string kShortHtmlTicket = "yesno\t" + kT + "\tTICKET DE ACCESO INCORRECTO\\r\\n\\r\\n\\r\\n<!DOCTYPE HTML*";
const std::string kShortEmptyTicket =
    "yesno\t" + kT + "\tTICKET DE ACCESO INCORRECTO\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\\xbfDesea Reintentar?\tno";
const std::string kShortCutTicket =
    "yesno\t" + kT +
    "\tTICKET DE ACCESO INCORRECTO\\r\\n\\r\\n\\r\\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\\r\\n<soapenv:Envelope*";
const std::string kEmptyWsaa = "info\t\tError;Respuesta esta VACIA";
const std::string kEmptyPadron = "info\t\tError;Respuesta VACIA";
const std::string kIndeterminate = "exclamation\t" + kT + "\tERROR INDETERMINADO... REVISAR XML RESPUESTA";
const std::string kData = "DATA";  // the data box of the reference run

const std::string kTicketLine = "PROBLEMAS CON EL TICKET DE ACCESO";
const std::string kIndeterminateLine = "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA";

struct FaultRow {
  const char* name;
  const char* endpoint;  // "wsaa" or "padron"
  // A simulator fault; or "untrusted": the endpoint is a server of another CA; or "silent": it
  // accepts the connection and never says a word.
  const char* fault;
  const char* arg;
  Ticket before;
  int exit_status;
  std::vector<std::string> boxes;
  std::vector<std::string> errors;  // error-file lines
  bool data;                        // the query completed: CSV files as in the reference run
};

bool LineMatches(const std::string& line, const std::string& expected) {
  if (expected == kData) return line == GetReference().data_box;
  if (!expected.empty() && expected.back() == '*') return line.rfind(expected.substr(0, expected.size() - 1), 0) == 0;
  return line == expected;
}

void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                 const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_TRUE(LineMatches(actual[i], expected[i])) << actual[i];
}

// Leftovers of an interrupted ticket write ("<ticket>.XXXXXX").
bool HasTicketTemporary(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(TicketName() + ".", 0) == 0) return true;
  }
  return false;
}

// A loopback port whose connections the kernel accepts into a backlog that nobody reads.
int SilentPort() {
  static const int port = [] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      return 0;
    }
    return static_cast<int>(ntohs(addr.sin_port));  // the socket stays open until the process ends
  }();
  return port;
}

void RunFaultRow(const FaultRow& row) {
  SCOPED_TRACE(row.name);
  const Reference& ref = GetReference();
  SimHarness& sim = Sim();
  ASSERT_TRUE(sim.Reset());
  TempDir dir(false);
  const std::string before = PrepareFolder(dir.path(), row.before);

  EnvList env = sim.ProgramEnvironment();
  env = With(env, "VORNPADRON_TIMEOUT", std::to_string(kTimeoutSeconds));
  env = With(env, "VORNPADRON_CONNECT_TIMEOUT", std::to_string(kTimeoutSeconds));
  env = With(env, "VORNPADRON_MAX_ANSWER", std::to_string(kMaxAnswer));
  const std::string endpoint = row.endpoint;
  const std::string host_key = endpoint == "wsaa" ? "VORNPADRON_WSAA_HOST_HOMO" : "VORNPADRON_PADRON_HOST_HOMO";
  if (std::string(row.fault) == "untrusted") {
    env = With(env, host_key, UntrustedSim().host());
  } else if (std::string(row.fault) == "silent") {
    env = With(env, host_key, "127.0.0.1:" + std::to_string(SilentPort()));
  } else {
    ASSERT_TRUE(sim.SetFault(endpoint, row.fault, row.arg));
  }

  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = RunProgram({QueryLine()}, dir.path(), env);
  const auto took = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(run.timed_out);
  EXPECT_LT(took, kLongestRun);
  EXPECT_EQ(run.exit_status, row.exit_status) << run.output;
  ExpectLines(Lines(run.ui_log), row.boxes, run.ui_log);
  ExpectLines(Lines(Slurp(dir.file("vorncuiterro.txt"))), row.errors, "error file");

  // Only the unexpected faults reach the fault log.
  const std::string fault_log = Slurp(dir.file("ErrorLog.htm"));
  EXPECT_EQ(fault_log.empty(), row.exit_status == 0);
  if (row.exit_status == 1) {
    EXPECT_NE(fault_log.find("Subsystem: HTTP"), std::string::npos) << fault_log;
  }

  // An unusable answer is judged as it came: the ticket file is byte for byte as before the run
  // (or still absent).
  EXPECT_EQ(std::filesystem::exists(dir.file(TicketName())), row.before != Ticket::kNone);
  EXPECT_EQ(Slurp(dir.file(TicketName())), before);
  EXPECT_FALSE(HasTicketTemporary(dir.path()));

  // Results are complete or absent, never partial.
  if (row.data) {
    EXPECT_EQ(Slurp(dir.file("vorncuit.csv")), ref.record_csv);
    EXPECT_EQ(Slurp(dir.file("vorncuitimp.csv")), ref.tax_csv);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir.file("vorncuit.csv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("vorncuitimp.csv")));
  }
  // The cached ticket served the padron rows; every WSAA row did ask WSAA (a renewal included).
  const bool asked_wsaa =
      endpoint == "wsaa" && std::string(row.fault) != "untrusted" && std::string(row.fault) != "silent";
  EXPECT_EQ(sim.Count("wsaa"), asked_wsaa ? 1 : 0);
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetReference().error.empty()) GTEST_SKIP() << GetReference().error;
    if (!UntrustedSim().ok()) GTEST_SKIP() << UntrustedSim().error();
  }
};

TEST_F(FaultTest, EveryFaultEndsInTimeWithNothingLost) {
  using T = Ticket;
  const std::vector<std::string> none;
  const std::vector<std::string> ticket_line = {kTicketLine};
  const std::vector<std::string> indeterminate_line = {kIndeterminateLine};
  // clang-format off
  const FaultRow rows[] = {
      // WSAA, no ticket yet. Transport failures end in the fault handler; any other answer is
      // judged as it came, never stored (and the retry offered is declined).
      {"wsaa late",        "wsaa", "delay",     kDelay,    T::kNone, 1, {ProgramError(28)}, none, false},
      {"wsaa cut",         "wsaa", "drop",      "",        T::kNone, 1, {ProgramError(18)}, none, false},
      {"wsaa html 500",    "wsaa", "html500",   "",        T::kNone, 0, {kShortHtmlTicket, kTicketProblem}, ticket_line, false},
      {"wsaa empty",       "wsaa", "empty",     "",        T::kNone, 0, {kEmptyWsaa, kShortEmptyTicket, kTicketProblem}, ticket_line, false},
      {"wsaa truncated",   "wsaa", "truncated", "",        T::kNone, 0, {kShortCutTicket, kTicketProblem}, ticket_line, false},
      {"wsaa oversized",   "wsaa", "oversize",  kOversize, T::kNone, 1, {ProgramError(63)}, none, false},
      {"wsaa untrusted",   "wsaa", "untrusted", "",        T::kNone, 1, {ProgramError(60)}, none, false},
      {"wsaa silent",      "wsaa", "silent",    "",        T::kNone, 1, {ProgramError(28)}, none, false},
      // WSAA, early renewal of a ticket that is still valid: whatever goes wrong, the old ticket
      // stays and serves the query.
      {"renewal late",      "wsaa", "delay",     kDelay,    T::kRenewable, 0, {kData}, none, true},
      {"renewal cut",       "wsaa", "drop",      "",        T::kRenewable, 0, {kData}, none, true},
      {"renewal html 500",  "wsaa", "html500",   "",        T::kRenewable, 0, {kData}, none, true},
      {"renewal empty",     "wsaa", "empty",     "",        T::kRenewable, 0, {kEmptyWsaa, kData}, none, true},
      {"renewal truncated", "wsaa", "truncated", "",        T::kRenewable, 0, {kData}, none, true},
      {"renewal oversized", "wsaa", "oversize",  kOversize, T::kRenewable, 0, {kData}, none, true},
      {"renewal untrusted", "wsaa", "untrusted", "",        T::kRenewable, 0, {kData}, none, true},
      {"renewal silent",    "wsaa", "silent",    "",        T::kRenewable, 0, {kData}, none, true},
      {"renewal refused",   "wsaa", "already",   "",        T::kRenewable, 0, {kData}, none, true},
      // WSAA, renewal of an expired ticket: neither a transport failure nor an unusable answer
      // replaces it.
      {"expired late",      "wsaa", "delay",     kDelay,    T::kExpired, 1, {ProgramError(28)}, none, false},
      {"expired html 500",  "wsaa", "html500",   "",        T::kExpired, 0, {kShortHtmlTicket, kTicketProblem}, ticket_line, false},
      // Padron with a cached ticket.
      {"padron late",      "padron", "delay",     kDelay,    T::kValid, 1, {ProgramError(28)}, none, false},
      {"padron cut",       "padron", "drop",      "",        T::kValid, 1, {ProgramError(18)}, none, false},
      {"padron html 500",  "padron", "html500",   "",        T::kValid, 0, {kIndeterminate}, indeterminate_line, false},
      {"padron empty",     "padron", "empty",     "",        T::kValid, 0, {kEmptyPadron, kIndeterminate}, indeterminate_line, false},
      {"padron truncated", "padron", "truncated", "",        T::kValid, 0, {kIndeterminate}, indeterminate_line, false},
      {"padron oversized", "padron", "oversize",  kOversize, T::kValid, 1, {ProgramError(63)}, none, false},
      {"padron untrusted", "padron", "untrusted", "",        T::kValid, 1, {ProgramError(60)}, none, false},
      {"padron silent",    "padron", "silent",    "",        T::kValid, 1, {ProgramError(28)}, none, false},
  };
  // clang-format on
  for (const FaultRow& row : rows) RunFaultRow(row);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The reference ticket, twelve hours ahead, its expiration written without milliseconds.
std::string TicketWithoutMilliseconds() {
  std::string ticket = TicketExpiringAt(ArgentinaNowMillis() + 12 * 3600000LL);
  const size_t open = ticket.find("<expirationTime>");
  const size_t point = ticket.find('.', open);
  return ticket.erase(point, 4);
}

// What WSAA sends for a stored ticket: the tags joined again, the ticket escaped in loginCmsReturn.
std::string WireAnswer(std::string stored) {
  if (!stored.empty() && stored.back() == '\x1A') stored.pop_back();
  stored = ReplaceAll(stored, ">\r\n<", "><");
  const std::string open = "<loginCmsReturn>";
  const size_t begin = stored.find(open) + open.size();
  const size_t end = stored.find("</loginCmsReturn>");
  std::string inner = stored.substr(begin, end - begin);
  inner = ReplaceAll(inner, "&", "&amp;");
  inner = ReplaceAll(inner, "<", "&lt;");
  inner = ReplaceAll(inner, ">", "&gt;");
  inner = ReplaceAll(inner, "\"", "&quot;");
  return stored.replace(begin, end - begin, inner);
}

// WSAA changes the form or the lifetime of its tickets: a ticket just received is used, a cached
// one that the program cannot judge is kept unless WSAA hands out a new one, and no run asks WSAA
// more than once.
TEST_F(FaultTest, TicketsOfAnotherFormOrLifetimeNeitherLoopNorGetLost) {
  const Reference& ref = GetReference();
  SimHarness& sim = Sim();
  const std::string odd = TicketWithoutMilliseconds();
  struct Row {
    const char* name;
    std::string before;  // ticket file; empty: none
    std::function<bool()> arrange;
    bool kept;  // the ticket file is as before
  };
  const Row rows[] = {
      {"new ticket without milliseconds", "",
       [&] { return sim.SetAnswer("wsaa", WireAnswer(odd), "text/xml;charset=utf-8"); }, false},
      {"cached ticket without milliseconds, WSAA refuses", odd, [&] { return sim.SetFault("wsaa", "already"); }, true},
      {"cached ticket without milliseconds, WSAA answers an error page", odd,
       [&] { return sim.SetFault("wsaa", "html500"); }, true},
      {"tickets of five minutes", "", [&] { return sim.Configure("ticket_lifetime=300"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(sim.Reset());
    ASSERT_TRUE(row.arrange());
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    if (!row.before.empty()) Spit(dir.file(TicketName()), row.before);

    const ProgramRun run = RunProgram({QueryLine()}, dir.path(), sim.ProgramEnvironment(), 30);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, ref.data_box + "\n");
    EXPECT_EQ(sim.Count("wsaa"), 1);
    EXPECT_EQ(Slurp(dir.file("vorncuit.csv")), ref.record_csv);
    const std::string after = Slurp(dir.file(TicketName()));
    if (row.kept) {
      EXPECT_EQ(after, row.before);
    } else {
      EXPECT_NE(after.find("</loginTicketResponse>"), std::string::npos);
    }
  }
}

// The trust refusal above is about the CA alone: told to trust the other CA, the same server serves.
TEST_F(FaultTest, UntrustedServerServesOnceItsCaIsTrusted) {
  SimHarness& other = UntrustedSim();
  ASSERT_TRUE(other.Reset());
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  EnvList env = other.ProgramEnvironment();
  env = With(env, "VORNPADRON_CA_FILE", other.certs().other_ca);
  const ProgramRun run = RunProgram({QueryLine()}, dir.path(), env);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.ui_log, GetReference().data_box + "\n");
  EXPECT_EQ(other.Count("wsaa"), 1);
  EXPECT_EQ(other.Count("padron"), 1);
}

// Copies of the program in different folders hold different locks and run side by side.
TEST_F(FaultTest, CopiesInDifferentFoldersRunAtTheSameTime) {
  const Reference& ref = GetReference();
  SimHarness& sim = Sim();
  ASSERT_TRUE(sim.Reset());
  ASSERT_TRUE(sim.SetFault("padron", "delay", "3"));
  TempDir a(false);
  TempDir b(false);
  const std::string work_a = a.path() + "/work";
  const std::string work_b = b.path() + "/work";
  PrepareFolder(work_a, Ticket::kValid);
  PrepareFolder(work_b, Ticket::kValid);
  BackgroundRun run_a(CopyProgramTo(a.path() + "/bin"), {QueryLine()}, work_a, sim.ProgramEnvironment());
  BackgroundRun run_b(CopyProgramTo(b.path() + "/bin"), {QueryLine()}, work_b, sim.ProgramEnvironment());
  ASSERT_TRUE(run_a.started() && run_b.started()) << run_a.error() << run_b.error();

  // Both inside their padron call at once.
  EXPECT_TRUE(WaitUntil([&] { return sim.Count("padron") == 2; }, std::chrono::seconds(20)));
  EXPECT_TRUE(run_a.Running());
  EXPECT_TRUE(run_b.Running());

  for (auto* run : {&run_a, &run_b}) {
    const ProgramRun done = run->Wait();
    EXPECT_EQ(done.exit_status, 0) << done.output;
    EXPECT_EQ(done.ui_log, ref.data_box + "\n");
  }
  for (const std::string& work : {work_a, work_b}) {
    EXPECT_EQ(Slurp(work + "/vorncuit.csv"), ref.record_csv);
    EXPECT_EQ(Slurp(work + "/vorncuitimp.csv"), ref.tax_csv);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

// The main paths under valgrind: no definite leak and no memory error. (A sanitizer build checks
// every run of every test instead, and cannot run under valgrind.)
TEST_F(FaultTest, MainPathsRunCleanUnderValgrind) {
  if (kSanitizedBuild) GTEST_SKIP() << "the sanitizer build checks each run itself";
  const std::string valgrind = "/usr/bin/valgrind";
  if (::access(valgrind.c_str(), X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
  struct Path {
    const char* name;
    std::vector<std::string> args;
    Ticket before;
    bool extract;  // no PEM files: the certificate is extracted first
    const char* padron_fault;
    int exit_status;
  };
  const Path paths[] = {
      {"help", {}, Ticket::kNone, false, "none", 0},
      {"cached ticket", {QueryLine()}, Ticket::kValid, false, "none", 0},
      {"extraction and renewal", {QueryLine()}, Ticket::kNone, true, "none", 0},
      {"transport fault", {QueryLine()}, Ticket::kValid, false, "drop", 1},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetFault("padron", path.padron_fault));
    TempDir dir(false);
    TempDir logs(false);
    PrepareFolder(dir.path(), path.before);
    if (path.extract) {
      std::filesystem::remove(dir.file(CertName()));
      std::filesystem::remove(dir.file(KeyName()));
    }
    std::vector<std::string> args = {"--leak-check=full", "--errors-for-leak-kinds=definite", "--error-exitcode=99",
                                     "--log-file=" + logs.file("valgrind.log"), ProgramPath()};
    args.insert(args.end(), path.args.begin(), path.args.end());
    BackgroundRun run(valgrind, args, dir.path(), Sim().ProgramEnvironment());
    const ProgramRun done = run.Wait(300);
    EXPECT_EQ(done.exit_status, path.exit_status) << Slurp(logs.file("valgrind.log"));
    EXPECT_NE(done.ui_log, "");
  }
}

}  // namespace
}  // namespace vorn::test::e2e
