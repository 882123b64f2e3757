// Access tickets end to end: the real program against the local AFIP simulator, its ticket file
// on disk, the requests WSAA received and the boxes the user saw.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "common/text.h"
#include "platform/dialogs_script.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr char kVersion[] = "VORNPADRON 2.0 20200922";
constexpr char kTicket[] = "vorna5_20123456786_test.tkt";
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112";

using SystemTime = std::chrono::system_clock::time_point;

// WSAA's form of a time: Argentina keeps UTC-3 all year.
std::string ArgentinaDateTime(SystemTime when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when) - 3 * 3600;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000-03:00", &parts);
  return text;
}

// A moment at most five minutes ahead and still inside the current clock hour, so that the stored
// ticket is due for renewal although it has not expired. Waits for the next hour when this one
// is nearly over.
SystemTime SoonInThisHour() {
  auto left_in_hour = [] {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    return 3600 - static_cast<int>(now % 3600);  // Argentina's offset is whole hours
  };
  if (left_in_hour() < 40) std::this_thread::sleep_for(std::chrono::seconds(left_in_hour() + 1));
  return std::chrono::system_clock::now() + std::chrono::seconds(std::min(300, left_in_hour() - 20));
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t begin = text.find(open);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(close, begin + open.size());
  if (end == std::string::npos) return {};
  return text.substr(begin + open.size(), end - begin - open.size());
}

std::string WithExpiration(std::string ticket, SystemTime when) {
  const std::string old = Between(ticket, "<expirationTime>", "</expirationTime>");
  const size_t at = ticket.find("<expirationTime>" + old);
  if (at != std::string::npos) ticket.replace(at + 16, old.size(), ArgentinaDateTime(when));
  return ticket;
}

unsigned Mode(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string YesNoLine(const std::string& text, const std::string& answers) {
  ScriptDialogs dialogs(answers, "");
  dialogs.YesNo(text, kVersion);
  return dialogs.transcript();
}

std::string ExclamationLine(const std::string& text) {
  ScriptDialogs dialogs("", "");
  dialogs.Exclamation(text, kVersion);
  return dialogs.transcript();
}

class AuthE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
    Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
  }

  ProgramRun Run(const std::string& line = kLine, const EnvList& extra = {}) {
    return RunProgram({line}, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }

  // A run that got its data: silent, so not a single box, and the record written.
  void ExpectQueried(const ProgramRun& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.ui_log, "");
    EXPECT_EQ(run.output, "");
    EXPECT_NE(Slurp(dir_.file("vorncuit.csv")), "");
    EXPECT_FALSE(FileExists("vorncuiterro.txt")) << Slurp(dir_.file("vorncuiterro.txt"));
  }

  bool FileExists(const std::string& name) { return ::access(dir_.file(name).c_str(), F_OK) == 0; }
  std::string Ticket() { return Slurp(dir_.file(kTicket)); }

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

TEST_F(AuthE2eTest, FirstRunStoresTheTicketAndLaterRunsReuseIt) {
  struct Case {
    const char* mode;
    const char* out_folder;  // position 9
    const char* ticket;      // where the ticket must be, from the run's folder
    const char* target;
  };
  ASSERT_EQ(::mkdir(dir_.file("salida").c_str(), 0700), 0);
  for (const Case& c : {Case{"0", "", kTicket, "/ws/services/LoginCms"},
                        Case{"1", "", "vorna5_20123456786_prod.tkt", "/ws/services/LoginCms?WSDL"},
                        Case{"0", "salida", "salida/vorna5_20123456786_test.tkt", "/ws/services/LoginCms"}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.out_folder);
    ASSERT_TRUE(sim_.Reset());
    const std::string line = std::string(c.mode) + ",,certif.pfx,S,N,N,20111111112,," + c.out_folder;
    const std::string out = *c.out_folder ? dir_.file(c.out_folder) + "/" : dir_.path() + "/";
    for (int run = 1; run <= 2; ++run) {
      const ProgramRun result = Run(line);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.ui_log, "");
      EXPECT_EQ(result.output, "");
      EXPECT_NE(Slurp(out + "vorncuit.csv"), "");
    }
    EXPECT_EQ(sim_.Count("wsaa"), 1);  // the second run used the stored ticket
    EXPECT_EQ(sim_.Count("padron"), 2);
    EXPECT_EQ(sim_.LastRequest("wsaa").target, c.target);
    const std::string ticket = Slurp(dir_.file(c.ticket));
    ASSERT_GT(ticket.size(), 1200u);
    EXPECT_EQ(ticket.back(), '\x1A');
    EXPECT_EQ(Mode(dir_.file(c.ticket)), 0600u);
    EXPECT_NE(sim_.LastRequest("padron").body.find("<token>" + Between(ticket, "<token>", "</token>") + "</token>"),
              std::string::npos);
  }
}

// WSAA refuses a second ticket while the first is valid: the one in hand stays in use.
TEST_F(AuthE2eTest, TicketDueForRenewalIsKeptWhenWsaaRefusesANewOne) {
  ExpectQueried(Run());
  const std::string due = WithExpiration(Ticket(), SoonInThisHour());
  Spit(dir_.file(kTicket), due);

  ExpectQueried(Run());
  EXPECT_EQ(sim_.Count("wsaa"), 2);
  EXPECT_EQ(sim_.Count("padron"), 2);
  EXPECT_EQ(Ticket(), due);
}

TEST_F(AuthE2eTest, ExpiredTicketIsRenewedWithoutAsking) {
  ExpectQueried(Run());
  const std::string expired = WithExpiration(Ticket(), std::chrono::system_clock::now() - std::chrono::hours(25));
  Spit(dir_.file(kTicket), expired);
  ASSERT_TRUE(sim_.Configure("already_window=-1"));  // WSAA forgets the first ticket

  ExpectQueried(Run());
  EXPECT_EQ(sim_.Count("wsaa"), 2);
  const std::string renewed = Ticket();
  EXPECT_NE(Between(renewed, "<token>", "</token>"), Between(expired, "<token>", "</token>"));
  EXPECT_GT(Between(renewed, "<expirationTime>", "</expirationTime>"),
            ArgentinaDateTime(std::chrono::system_clock::now()));
  EXPECT_EQ(Mode(dir_.file(kTicket)), 0600u);
}

TEST_F(AuthE2eTest, ShortFaultAnswerIsOfferedForRetry) {
  const std::string fault = AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  for (const char* answer : {"yes", "no"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(sim_.Reset());
    std::remove(dir_.file(kTicket).c_str());
    ASSERT_TRUE(sim_.SetAnswer("wsaa", fault, "text/xml;charset=utf-8", 500, 1));
    const ProgramRun run = Run(kLine, {{"VORNPADRON_UI_ANSWERS", answer}});
    EXPECT_EQ(run.exit_status, 0);

    // The box shows the answer as the loginCms call hands it over, tags on lines of their own;
    // WSAA's own line break at the end is a blank.
    const std::string received = ReplaceAll(BlankControlBytes(fault), "><", ">\r\n<");
    const std::string stored = received.substr(0, received.find("<soapenv:Body>"));
    const std::string offer = "TICKET DE ACCESO INCORRECTO\r\nNO SE PUEDE DECODIFICAR EL BASE64\r\n\r\n";
    const std::string question = "\r\n\r\n\277Desea Reintentar?";
    if (std::string(answer) == "yes") {
      EXPECT_EQ(sim_.Count("wsaa"), 2);
      EXPECT_EQ(sim_.Count("padron"), 1);
      EXPECT_EQ(run.ui_log.rfind("yesno\t" + std::string(kVersion) + "\t" + EscapeForLog(offer + stored), 0), 0u)
          << run.ui_log;
      EXPECT_EQ(std::count(run.ui_log.begin(), run.ui_log.end(), '\n'), 1) << run.ui_log;
      EXPECT_GT(Ticket().size(), 1200u);
      EXPECT_NE(Slurp(dir_.file("vorncuit.csv")), "");
    } else {
      // Judged as it came and never stored: the next run asks WSAA again.
      EXPECT_FALSE(FileExists(kTicket));
      EXPECT_EQ(run.ui_log, YesNoLine(offer + received + question, "no") +
                                ExclamationLine("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
      EXPECT_EQ(Slurp(dir_.file("vorncuiterro.txt")), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
      EXPECT_EQ(sim_.Count("wsaa"), 1);
      EXPECT_EQ(sim_.Count("padron"), 0);
    }
  }
}

TEST_F(AuthE2eTest, BothSigningRoutesWorkWithEveryCertificateForm) {
  const DemoCerts& certs = sim_.certs();
  struct Case {
    std::string pfx;
    std::string password;
    const char* signing;  // SOLICITARTKT; nullptr: unset
  };
  const Case cases[] = {
      {certs.user_nopass_pfx, "", nullptr},
      {certs.user_nopass_pfx, "", "openssl"},
      {certs.user_pfx, certs.user_password, nullptr},
      {certs.user_pfx, certs.user_password, "OpenSSL"},
      {certs.user_legacy_pfx, certs.user_password, nullptr},
      {certs.user_legacy_pfx, certs.user_password, "openssl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pfx + (c.signing ? " openssl" : " in-process"));
    ASSERT_TRUE(sim_.Reset());
    TempDir own(false);
    Spit(own.file("certif.pfx"), Slurp(c.pfx));
    EnvList env = sim_.ProgramEnvironment();
    if (c.signing) env.emplace_back("SOLICITARTKT", c.signing);
    const ProgramRun run = RunProgram({std::string(kLine) + ",,," + c.password}, own.path(), env);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.ui_log, "");
    EXPECT_EQ(sim_.Count("wsaa"), 1);
    EXPECT_EQ(sim_.Count("padron"), 1);
    EXPECT_GT(Slurp(own.file(kTicket)).size(), 1200u);
    EXPECT_NE(Slurp(own.file("vorncuit.csv")), "");
    // The work files of the signing are gone, and no key was left in clear.
    for (const char* work : {"pedido_ticket.xml", "firmado.tmp", "tempcrt.pem"}) {
      EXPECT_NE(::access(own.file(work).c_str(), F_OK), 0) << work;
    }
    const std::string key = Slurp(own.file("20123456786_test.key"));
    EXPECT_EQ(key.find("BEGIN PRIVATE KEY") == std::string::npos, !c.password.empty()) << key.substr(0, 40);
  }
}

// The program reads and writes ticket times in Argentina time whatever zone the machine is set to:
// a UTC clock would date the request two hours ahead, and make a ticket valid for two more hours
// look an hour expired.
TEST_F(AuthE2eTest, MachineTimeZoneDoesNotChangeTheOutcome) {
  const EnvList utc = {{"TZ", "UTC"}};
  ExpectQueried(Run(kLine, utc));
  EXPECT_EQ(sim_.Count("wsaa"), 1);

  const std::string later = WithExpiration(Ticket(), std::chrono::system_clock::now() + std::chrono::hours(2));
  Spit(dir_.file(kTicket), later);
  ExpectQueried(Run(kLine, utc));
  EXPECT_EQ(sim_.Count("wsaa"), 1);
  EXPECT_EQ(Ticket(), later);
}

TEST_F(AuthE2eTest, EachServiceHasItsOwnTicketFile) {
  ExpectQueried(Run(kLine, {{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}}));
  const std::string constancia = Slurp(dir_.file("vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt"));
  EXPECT_GT(constancia.size(), 1200u);
  EXPECT_FALSE(FileExists(kTicket));

  ExpectQueried(Run(kLine, {{"VORNPADRON_SERVICE", "ws_sr_padron_a5"}}));
  EXPECT_EQ(sim_.Count("wsaa"), 2);  // a ticket for one service is no ticket for the other
  EXPECT_GT(Ticket().size(), 1200u);
  EXPECT_EQ(Slurp(dir_.file("vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt")), constancia);
}

TEST_F(AuthE2eTest, UnauthorizedServiceIsRefusedAndEachRetryAsksAgain) {
  ASSERT_TRUE(sim_.Configure("authorized_services=ws_sr_padron_a5"));
  const ProgramRun run =
      Run(kLine, {{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}, {"VORNPADRON_UI_ANSWERS", "yes"}});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(sim_.Count("wsaa"), 2);
  EXPECT_EQ(sim_.Count("padron"), 0);
  const std::string offer =
      EscapeForLog("TICKET DE ACCESO INCORRECTO\r\nCOMPUTADOR NO AUTORIZADO A ACCEDER AL SERVICIO");
  const std::string head = "yesno\t" + std::string(kVersion) + "\t" + offer;
  const size_t second = run.ui_log.find('\n') + 1;
  EXPECT_EQ(run.ui_log.rfind(head, 0), 0u) << run.ui_log;
  EXPECT_NE(run.ui_log.find("\tyes\n"), std::string::npos) << run.ui_log;
  EXPECT_EQ(run.ui_log.compare(second, head.size(), head), 0) << run.ui_log;
  EXPECT_NE(
      run.ui_log.find("\tno\n" + ExclamationLine("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...")),
      std::string::npos)
      << run.ui_log;
  EXPECT_EQ(Slurp(dir_.file("vorncuiterro.txt")), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
}

}  // namespace
}  // namespace vorn::test
