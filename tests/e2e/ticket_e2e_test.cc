// The access ticket against a simulator that refuses like AFIP: what may take the place of a stored
// ticket (only a ticket), runs that renew into one folder at once, a clock at odds with AFIP's, a
// ticket the padron service refuses, the service id with and without its setting, and the signed
// login request left behind by a failed run.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "platform/dialogs_script.h"
#include "support/box_line.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kA5 = "ws_sr_padron_a5";
constexpr const char* kNewer = "ws_sr_constancia_inscripcion";

const std::string kNewerTicketName = std::string("vorna5_") + kDemoUserCuit + "_" + kNewer + "_test.tkt";

std::string Box(const std::string& kind, const std::string& text, const std::string& answer = "") {
  return BoxLine(kind, kTitle, text, answer);
}

const std::string kTicketProblem =
    Box("exclamation", "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...");

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t begin = text.find(open);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(close, begin + open.size());
  return end == std::string::npos ? std::string() : text.substr(begin + open.size(), end - begin - open.size());
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The service id that the last loginCms request asked for: the login ticket request travels inside
// the CMS as it is, base64-encoded in in0.
std::string RequestedService(SimHarness& sim) {
  const std::string in0 = Between(sim.LastRequest("wsaa").body, "<in0>", "</in0>");
  std::string der(in0.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                reinterpret_cast<const unsigned char*>(in0.data()), static_cast<int>(in0.size()));
  if (n < 0) return "<not base64>";
  return Between(der, "<service>", "</service>");
}

// A padron fault as AFIP's CXF stack sends it, with this text.
std::string PadronFault(const std::string& text) {
  return ReplaceAll(AfipFixture("padron_a5_fault_token_malformado_homo_observed.xml"), "Token malformado", text);
}

// Runs on the simulator shared by the test process: it refuses a second ticket while the first is
// valid, as WSAA does (the e2e_common simulator grants whatever is asked).
class TicketE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GetReference().error.empty()) GTEST_SKIP() << GetReference().error;
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
  }

  ProgramRun Run(const std::string& folder, const std::string& line = QueryLine(), const EnvList& extra = {}) {
    return RunProgram({line}, folder, Override(sim_.ProgramEnvironment(), extra));
  }

  void ExpectData(const ProgramRun& run, const std::string& folder) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, GetReference().data_box + "\n");
    EXPECT_EQ(Slurp(folder + "/vorncuit.csv"), GetReference().record_csv);
  }

  SimHarness& sim_ = SimHarness::Shared();
};

// An error page in place of a ticket used to be stored as the ticket: every later run then stopped
// at the retry question without asking WSAA again.
TEST_F(TicketE2eTest, AnswerWithoutATicketLeavesNothingAndTheNextRunAsksAgain) {
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  ASSERT_TRUE(sim_.SetFault("wsaa", "html500", "", 1));
  const ProgramRun refused = Run(dir.path());
  EXPECT_EQ(refused.exit_status, 0);
  EXPECT_EQ(Lines(refused.ui_log).size(), 2u) << refused.ui_log;  // the retry question, declined; the end
  EXPECT_NE(refused.ui_log.find(kTicketProblem), std::string::npos) << refused.ui_log;
  EXPECT_FALSE(fs::exists(dir.file(TicketName())));

  ExpectData(Run(dir.path()), dir.path());
  EXPECT_EQ(sim_.Count("wsaa"), 2);
  EXPECT_NE(Slurp(dir.file(TicketName())).find("</loginTicketResponse>"), std::string::npos);
}

// WSAA will not issue another ticket for hours: one that cannot be stored still serves the run.
TEST_F(TicketE2eTest, TicketThatCannotBeStoredServesTheRun) {
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  const ProgramRun run = Run(dir.path(), QueryLine() + ",,salida-que-no-existe");
  // The query is answered and shown; the record cannot be kept there either, and with no error file
  // to say so the exit status does.
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_EQ(run.ui_log, Box("info", "NO SE PUDO GRABAR salida-que-no-existe/" + TicketName()) +
                            GetReference().data_box + "\n" +
                            Box("info", "NO SE PUDO GRABAR salida-que-no-existe/vorncuit.csv"));
  EXPECT_EQ(sim_.Count("wsaa"), 1);
  EXPECT_EQ(sim_.Count("padron"), 1);
}

// A clock ahead of AFIP's finds the stored ticket expired; WSAA still holds it valid and refuses a
// new one. That ticket is the one to use.
TEST_F(TicketE2eTest, ClockAheadOfAfipUsesTheTicketWsaaStillHolds) {
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  ExpectData(Run(dir.path()), dir.path());
  std::string ticket = Slurp(dir.file(TicketName()));
  const std::string expiration = Between(ticket, "<expirationTime>", "</expirationTime>");
  ASSERT_FALSE(expiration.empty());
  const std::string yesterday = "2001-01-01" + expiration.substr(10);  // long gone, to this clock
  ticket = ReplaceAll(ticket, expiration, yesterday);
  Spit(dir.file(TicketName()), ticket);

  ExpectData(Run(dir.path()), dir.path());
  EXPECT_EQ(sim_.Count("wsaa"), 2);  // the renewal asked, and was refused
  EXPECT_EQ(sim_.Count("padron"), 2);
  EXPECT_EQ(Slurp(dir.file(TicketName())), ticket);
  EXPECT_NE(sim_.LastRequest("padron").body.find("<token>" + Between(ticket, "<token>", "</token>")),
            std::string::npos);
}

// Two copies of the program (so no single-instance refusal) renew into one output folder at once:
// the second waits for the first and uses the ticket it stored, instead of getting WSAA's refusal
// stored over it.
TEST_F(TicketE2eTest, RenewalsIntoOneFolderTakeTurns) {
  TempDir dir(false);
  const std::string out = dir.file("salida");
  PrepareFolder(dir.file("a"), Ticket::kNone);
  PrepareFolder(dir.file("b"), Ticket::kNone);
  PrepareFolder(out, Ticket::kExpired);
  ASSERT_TRUE(sim_.SetFault("wsaa", "delay", "3", 1));
  const std::string line = QueryLine() + ",," + out;
  BackgroundRun first(CopyProgramTo(dir.file("bin-a")), {line}, dir.file("a"), sim_.ProgramEnvironment());
  ASSERT_TRUE(first.started()) << first.error();
  ASSERT_TRUE(WaitUntil([&] { return sim_.Count("wsaa") == 1; }, std::chrono::seconds(20)));
  BackgroundRun second(CopyProgramTo(dir.file("bin-b")), {line}, dir.file("b"), sim_.ProgramEnvironment());
  ASSERT_TRUE(second.started()) << second.error();

  for (BackgroundRun* run : {&first, &second}) {
    const ProgramRun done = run->Wait();
    EXPECT_EQ(done.exit_status, 0) << done.output;
    EXPECT_EQ(done.ui_log, GetReference().data_box + "\n");
  }
  EXPECT_EQ(sim_.Count("wsaa"), 1);
  EXPECT_EQ(sim_.Count("padron"), 2);
  const std::string ticket = Slurp(out + "/" + TicketName());
  EXPECT_NE(ticket.find("</loginTicketResponse>"), std::string::npos) << ticket.substr(0, 200);
  EXPECT_FALSE(fs::exists(out + "/" + TicketName() + ".lock"));
}

// The padron service refuses a ticket that this machine still finds good: renewed once, whatever
// the clock says, and the query asked again; a second refusal is reported as any fault is.
TEST_F(TicketE2eTest, TicketThePadronServiceRefusesIsRenewedOnce) {
  const std::string valid = GetReference().ticket;
  const std::string sign = Between(valid, "<sign>", "</sign>");
  ASSERT_GT(sign.size(), 10u);
  std::string other_sign = sign;
  other_sign[0] = sign[0] == 'A' ? 'B' : 'A';

  // A ticket the simulator issued for two seconds, written as if it had hours left: the padron
  // service finds it expired, the local clock does not (a clock behind AFIP's).
  TempDir issue(false);
  PrepareFolder(issue.path(), Ticket::kNone);
  ASSERT_TRUE(sim_.Configure("ticket_lifetime=2"));
  Run(issue.path());
  std::string short_lived = Slurp(issue.file(TicketName()));
  const std::string expiration = Between(short_lived, "<expirationTime>", "</expirationTime>");
  ASSERT_FALSE(expiration.empty()) << short_lived.substr(0, 200);
  short_lived = ReplaceAll(short_lived, expiration, Between(valid, "<expirationTime>", "</expirationTime>"));
  std::this_thread::sleep_for(std::chrono::seconds(3));

  struct Case {
    const char* name;
    std::string ticket;
    int canned_refusals;  // padron answers "Token expirado" this many times whatever it is shown
    bool data;
  };
  const Case cases[] = {
      {"token expired", short_lived, 0, true},
      {"sign does not verify the token", ReplaceAll(valid, sign, other_sign), 0, true},
      {"refused again after the renewal", valid, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim_.Reset());
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    Spit(dir.file(TicketName()), c.ticket);
    if (c.canned_refusals > 0) {
      ASSERT_TRUE(
          sim_.SetAnswer("padron", PadronFault("Token expirado"), "text/xml;charset=UTF-8", 500, c.canned_refusals));
    }
    const ProgramRun run = Run(dir.path());
    EXPECT_EQ(sim_.Count("wsaa"), 1);
    EXPECT_EQ(sim_.Count("padron"), 2);
    const std::string renewed = Slurp(dir.file(TicketName()));
    EXPECT_NE(Between(renewed, "<token>", "</token>"), Between(c.ticket, "<token>", "</token>"));
    EXPECT_NE(sim_.LastRequest("padron").body.find("<token>" + Between(renewed, "<token>", "</token>")),
              std::string::npos);
    if (c.data) {
      ExpectData(run, dir.path());
    } else {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.ui_log, Box("exclamation", "ERROR: \r\nToken expirado"));
      EXPECT_EQ(Slurp(dir.file("vorncuiterro.txt")), "ERROR FAULTSTRING: Token expirado\r\n");
    }
  }
}

// Without the service setting, a certificate authorized under either id of the padron service works;
// with it, only that id is asked for.
TEST_F(TicketE2eTest, ServiceIdWorksWithoutTheSettingAndObeysIt) {
  const std::string not_authorized =
      Box("yesno", "TICKET DE ACCESO INCORRECTO\r\nCOMPUTADOR NO AUTORIZADO A ACCEDER AL SERVICIO\r\n\r\n");
  const std::string offer = not_authorized.substr(0, not_authorized.size() - 1);  // a prefix
  struct Case {
    const char* name;
    std::string authorized;
    std::string setting;           // empty: unset
    long wsaa_first, wsaa_second;  // requests after the first and the second run
    std::string last_service;      // asked for last
    std::string ticket_file;       // where the ticket lands; empty: refused
  };
  const Case cases[] = {
      {"new grant", kNewer, "", 2, 2, kNewer, kNewerTicketName},
      {"old grant", kA5, "", 1, 1, kA5, TicketName()},
      {"both", std::string(kA5) + "," + kNewer, "", 1, 1, kA5, TicketName()},
      {"set to the new id", std::string(kA5) + "," + kNewer, kNewer, 1, 1, kNewer, kNewerTicketName},
      {"set to the old id, new grant", kNewer, kA5, 1, 2, kA5, ""},
      {"set to the new id, old grant", kA5, kNewer, 1, 2, kNewer, ""},
      {"neither", "", "", 2, 4, kNewer, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim_.Reset());
    ASSERT_TRUE(sim_.Configure("authorized_services=" + c.authorized));
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    const EnvList env = c.setting.empty() ? EnvList{} : EnvList{{"VORNPADRON_SERVICE", c.setting}};
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      const ProgramRun run = Run(dir.path(), QueryLine(), env);
      EXPECT_EQ(run.exit_status, 0) << run.output;
      EXPECT_EQ(sim_.Count("wsaa"), round == 1 ? c.wsaa_first : c.wsaa_second);
      if (c.ticket_file.empty()) {
        // The refusal is shown once, declined, and nothing is stored.
        EXPECT_EQ(run.ui_log.rfind(offer, 0), 0u) << run.ui_log;
        EXPECT_EQ(Lines(run.ui_log).size(), 2u) << run.ui_log;
        EXPECT_NE(run.ui_log.find("\tno\n" + kTicketProblem), std::string::npos) << run.ui_log;
        EXPECT_EQ(Slurp(dir.file("vorncuiterro.txt")), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
        EXPECT_FALSE(fs::exists(dir.file(TicketName())));
        EXPECT_FALSE(fs::exists(dir.file(kNewerTicketName)));
      } else {
        ExpectData(run, dir.path());
        EXPECT_TRUE(fs::exists(dir.file(c.ticket_file)));
        EXPECT_EQ(fs::exists(dir.file(TicketName())), c.ticket_file == TicketName());
        EXPECT_EQ(fs::exists(dir.file(kNewerTicketName)), c.ticket_file == kNewerTicketName);
      }
      EXPECT_EQ(RequestedService(sim_), c.last_service);
    }
  }
}

// A certificate granted only the newer id renews that id's expired ticket directly: asking for the
// older id first would be refused again at every renewal.
TEST_F(TicketE2eTest, ExpiredTicketOfTheNewerIdIsRenewedForThatId) {
  ASSERT_TRUE(sim_.Configure(std::string("authorized_services=") + kNewer + "&already_window=-1"));
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  ExpectData(Run(dir.path()), dir.path());
  ASSERT_EQ(sim_.Count("wsaa"), 2);  // refused for the older id, granted for the newer one
  std::string ticket = Slurp(dir.file(kNewerTicketName));
  const std::string expiration = Between(ticket, "<expirationTime>", "</expirationTime>");
  ASSERT_FALSE(expiration.empty());
  Spit(dir.file(kNewerTicketName), ReplaceAll(ticket, expiration, "2001-01-01" + expiration.substr(10)));

  ExpectData(Run(dir.path()), dir.path());
  EXPECT_EQ(sim_.Count("wsaa"), 3);
  EXPECT_EQ(RequestedService(sim_), kNewer);
  EXPECT_FALSE(fs::exists(dir.file(TicketName())));
}

// The signed login request gets a ticket in the user's name to whoever posts it in time: it was
// left world-readable after a failed exchange. Now it is the owner's, and gone unless debugging.
TEST_F(TicketE2eTest, SignedLoginRequestIsGoneAfterAFailedExchange) {
  const mode_t previous = ::umask(022);  // the usual one: files made without care are world-readable
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "plain");
    ASSERT_TRUE(sim_.Reset());
    ASSERT_TRUE(sim_.SetFault("wsaa", "drop"));
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    const EnvList env = debug ? EnvList{{"DEBUG", "si"}, {"VORNPADRON_UI_ANSWERS", "yes"}} : EnvList{};
    const ProgramRun run = Run(dir.path(), QueryLine(), env);
    EXPECT_EQ(run.exit_status, 1) << run.ui_log;
    EXPECT_NE(Slurp(dir.file("ErrorLog.htm")).find("Subsystem: HTTP"), std::string::npos);
    for (const char* work : {"pedido_ticket.xml", "firmado.tmp"}) {
      EXPECT_EQ(fs::exists(dir.file(work)), debug) << work;
      if (debug) {
        EXPECT_EQ(Mode(dir.file(work)), 0600u) << work;
      }
    }
  }
  ::umask(previous);
}

}  // namespace
}  // namespace vorn::test::e2e
