// The diagnosis (/DIAG) through the real binary against the simulator: every check passes on a
// sound setup, each broken piece is named with its detail, and WSAA is never asked for a ticket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// These tests run the program in its diagnosis mode and read the outcome from its exit status, its
// dialog box and the report out/vorndiag.txt. Diagnose builds the command line and starts the run,
// Report reads the file afterwards, and FailedLines picks out the failed checks. A sound setup
// ends with status 0 and a broken one with 2. The parameterized suite breaks one thing per case on
// top of the good setup from SetUp, then looks for a single failed line that names it. The
// simulator is shared, while the work folder is new for each test.
constexpr char kTitle[] = "VORNPADRON 2.0 20200922";

// Turns an OpenSSL free function into a deleter type, so the function is fixed at compile time and
// unique_ptr needs no extra argument.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};

// The demo user's key and subject in a certificate of the demo CA that expired ten days ago, as
// PKCS#12 under the demo password.
std::string ExpiredPfx(const DemoCerts& certs) {
  // Gives null when the file cannot be opened or parsed. The reader is a parameter because
  // certificates and keys share the same call shape; the three nulls mean no object to reuse, no
  // password callback and no data for it.
  auto read_pem = [](const std::string& file, auto reader) {
    std::unique_ptr<BIO, Deleter<BIO_free>> bio(BIO_new_file(file.c_str(), "r"));
    return bio ? reader(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  };
  std::unique_ptr<X509, Deleter<X509_free>> user(read_pem(certs.user_cert, PEM_read_bio_X509));
  std::unique_ptr<X509, Deleter<X509_free>> ca(read_pem(certs.ca, PEM_read_bio_X509));
  std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(read_pem(certs.user_key, PEM_read_bio_PrivateKey));
  std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> ca_key(read_pem(certs.ca_key, PEM_read_bio_PrivateKey));
  // Failures in this function come back as an empty string, which the test asserts against before
  // writing the file.
  if (!user || !ca || !key || !ca_key) return {};
  std::unique_ptr<X509, Deleter<X509_free>> cert(X509_new());
  // X.509 versions are numbered from zero, so 2 means version 3.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4242);
  X509_set_subject_name(cert.get(), X509_get_subject_name(user.get()));
  // The issuer has to equal the CA's subject, and the signature has to be made with the CA's key,
  // for the certificate to chain to that CA.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  // Offsets are in seconds from now: it starts 400 days back and ends 10 days back, a span of 390
  // days. The second figure is the "HACE 10 DIAS" expected in the report.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -400L * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), -10L * 86400);
  X509_set_pubkey(cert.get(), key.get());
  // Signing comes last because the signature covers the fields set above; a later change would
  // invalidate it.
  if (!X509_sign(cert.get(), ca_key.get(), EVP_sha256())) return {};
  std::unique_ptr<PKCS12, Deleter<PKCS12_free>> p12(
      PKCS12_create(certs.user_password.c_str(), "expired", key.get(), cert.get(), nullptr, 0, 0, 0, 0, 0));
  // Starting from null makes i2d_PKCS12 allocate the buffer, which then belongs to this function
  // until OPENSSL_free. A zero or negative size yields an empty string.
  unsigned char* der = nullptr;
  const int size = p12 ? i2d_PKCS12(p12.get(), &der) : 0;
  std::string bytes(reinterpret_cast<char*>(der), size > 0 ? static_cast<size_t>(size) : 0);
  OPENSSL_free(der);
  return bytes;
}

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  // The close-on-exec flag keeps the descriptor out of the programs the tests start. Port 0 in the
  // zeroed address lets the kernel choose, and getsockname tells which it chose.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // In the host:port form that the program's host settings take.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

// A ticket file with hours left, as far as the diagnosis reads one.
std::string UsableTicket() {
  // The report shows this expiry as "2099-12-31 23:00:00.000": the T becomes a blank and the zone
  // is dropped.
  return "<loginTicketResponse version=\"1.0\"><header><expirationTime>2099-12-31T23:00:00.000-03:00"
         "</expirationTime></header><credentials><token>dG9rZW4=</token><sign>c2lnbg==</sign></credentials>"
         "</loginTicketResponse>";
}

std::vector<std::string> FailedLines(const std::string& report) {
  std::vector<std::string> failed;
  // rfind with position 0 can match only at the start, so this is a prefix test; "FALLA" further
  // along a line does not count.
  for (const std::string& line : e2e::Lines(report))
    if (line.rfind("FALLA ", 0) == 0) failed.push_back(line);
  return failed;
}

class DiagE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
    // Unlike a certificate without a password, this one needs the tenth field of the line, which
    // Diagnose fills in.
    Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_pfx));
    std::filesystem::create_directories(dir_.file("out"));
  }

  // /DIAG with the demo certificate and its password, output folder "out".
  ProgramRun Diagnose(const EnvList& extra = {}, const std::string& password = "", const std::string& silent = "N",
                      const std::string& mode = "/DIAG") {
    // With the defaults this is "/DIAG,,certif.pfx,N,N,N,,in,out," and the demo password. An empty
    // password argument stands for the demo one, so it cannot be used to try a blank password.
    const std::string line =
        mode + ",,certif.pfx," + silent + ",N,N,,in,out," + (password.empty() ? sim_.certs().user_password : password);
    return RunProgram({line}, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }

  std::string Report() { return Slurp(dir_.file("out/vorndiag.txt")); }

  // No loginCms ever reached WSAA, not even a refused one.
  void ExpectNoLogin() {
    // An absolute zero, which relies on SetUp having reset the shared simulator.
    EXPECT_EQ(sim_.Count("wsaa"), 0);
    EXPECT_FALSE(sim_.LastRequest("wsaa").present);
  }

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

TEST_F(DiagE2eTest, SoundSetupPassesEveryCheckWithoutAskingForATicket) {
  // The report derives the service, environment and CUIT from this ticket: ws_sr_padron_a5,
  // HOMOLOGACION, 20123456786. The run below also writes the mode as "diag", without slash or
  // capitals.
  Spit(dir_.file("out/vorna5_20123456786_test.tkt"), UsableTicket());
  const ProgramRun run = Diagnose({}, "", "N", "diag");
  EXPECT_EQ(run.exit_status, 0) << run.ui_log << Report();
  const std::string report = Report();
  // Comparing with an empty list, and not just its size, makes a failure print the lines at fault.
  EXPECT_EQ(FailedLines(report), std::vector<std::string>{}) << report;
  for (const std::string& line : e2e::Lines(report)) {
    EXPECT_TRUE(report.find(line + "\r\n") != std::string::npos) << "not ended by CR LF: " << line;
  }
  const std::string port = std::to_string(sim_.port());
  // Fragments and not whole lines, since ports, times and versions vary between runs. The N with
  // tilde is written in octal because an octal escape stops after three digits, while a
  // hexadecimal one would take the A after it as another digit.
  for (const char* expected :
       {"OK    CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A ABRE EL CERTIFICADO",
        "OK    CERTIFICADO: CUIT: 20123456786", "OK    CUIT REPRESENTADA: 20123456786 (LA DEL CERTIFICADO)",
        "OK    PROGRAMA openssl: ", "OK    HOMOLOGACION WSAA 127.0.0.1:", "CONEXION: CONECTADO A 127.0.0.1 PUERTO ",
        "TLS: TLSv1.3 ", "HORA DEL SERVIDOR: SERVIDOR ", "SERVICIO dummy: AppServer OK, DbServer OK, AuthServer OK",
        "OK    PRODUCCION WSAA 127.0.0.1:", "SERVICIO: DESCRIPCION DE loginCms RECIBIDA",
        "OK    TICKET vorna5_20123456786_test.tkt: SERVICIO ws_sr_padron_a5, HOMOLOGACION, CUIT 20123456786, "
        "VENCE 2099-12-31 23:00:00.000: VIGENTE",
        "\r\nRESULTADO: "}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
  ExpectNoLogin();
  EXPECT_EQ(sim_.Count("padron"), 2);  // one dummy per environment
  EXPECT_NE(sim_.LastRequest("padron").body.find("<a5:dummy/>"), std::string::npos);
  ASSERT_EQ(e2e::Lines(run.ui_log).size(), 1u) << run.ui_log;
  EXPECT_EQ(run.ui_log.rfind(std::string("info\t") + kTitle + "\tDIAGNOSTICO: ", 0), 0u) << run.ui_log;
  EXPECT_NE(run.ui_log.find("TODAS OK"), std::string::npos) << run.ui_log;
  // A diagnosis that finds nothing wrong leaves no error file either.
  EXPECT_FALSE(std::ifstream(dir_.file("out/vorncuiterro.txt")).good());
}

// A null function or empty string leaves that part of the setup as it was, so each case states
// just what it breaks.
struct BrokenCase {
  const char* name;
  // What breaks the setup: settings and, when not empty, the certificate file and its password.
  std::function<EnvList(SimHarness&)> settings;
  std::function<std::string(const DemoCerts&)> certificate;
  std::string password;
  std::string sim_config;             // applied to the simulator for this run
  std::vector<std::string> expected;  // pieces of one FALLA line, in order
};

class DiagBrokenTest : public DiagE2eTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(DiagBrokenTest, NamesTheFailureWithItsDetail) {
  const BrokenCase& c = GetParam();
  // SetUp has already written the good certificate; this replaces it for the one test.
  if (c.certificate) {
    const std::string pfx = c.certificate(sim_.certs());
    ASSERT_FALSE(pfx.empty());
    Spit(dir_.file("certif.pfx"), pfx);
  }
  if (!c.sim_config.empty()) {
    ASSERT_TRUE(sim_.Configure(c.sim_config));
  }
  const ProgramRun run = Diagnose(c.settings ? c.settings(sim_) : EnvList{}, c.password);
  if (!c.sim_config.empty()) {
    ASSERT_TRUE(sim_.Reset());
  }
  EXPECT_EQ(run.exit_status, 2) << run.output;
  const std::vector<std::string> failed = FailedLines(Report());
  bool found = false;
  for (const std::string& line : failed) {
    size_t at = 0;
    bool all = true;
    for (const std::string& piece : c.expected) {
      at = line.find(piece, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += piece.size();
    }
    found = found || all;
  }
  EXPECT_TRUE(found) << Report();
  EXPECT_EQ(run.ui_log.rfind(std::string("exclamation\t") + kTitle + "\tDIAGNOSTICO: ", 0), 0u) << run.ui_log;
  ExpectNoLogin();
}

// Created at the first call, inside the running test, and kept until the process ends, so the port
// stays refused for the whole run of the program.
RefusingPort& Refusing() {
  static RefusingPort port;
  return port;
}

// The settings are lambdas because the cases are built when tests are registered: the second
// simulator and the refused port start only if their case runs. The clock case shifts by 600
// seconds, well over the 120 named in its expected text. The last lambda names each test after its
// case, so names must be letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Diag, DiagBrokenTest,
    ::testing::Values(
        BrokenCase{"wrong_password",
                   nullptr,
                   nullptr,
                   "otra-clave",
                   "",
                   {"FALLA CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A DADA (POSICION 10) NO ABRE EL CERTIFICADO"}},
        BrokenCase{"expired_certificate",
                   nullptr,
                   ExpiredPfx,
                   "",
                   "",
                   {"FALLA CERTIFICADO: VIGENCIA: VENCIDO HACE 10 DIAS: DESDE "}},
        BrokenCase{
            "server_of_an_unknown_ca",
            [](SimHarness&) {
              // Only the homologation padron is moved to the other simulator; the remaining
              // services keep the usual one.
              return EnvList{{"VORNPADRON_PADRON_HOST_HOMO", e2e::UntrustedSim().host()}};
            },
            nullptr,
            "",
            "",
            {"FALLA HOMOLOGACION PADRON 127.0.0.1:",
             ": TLS: SSL certificate problem: self-signed certificate in certificate chain",
             "(ALERTA unknown CA); CERTIFICADO DEL SERVIDOR CN=localhost,O=Otra Entidad,C=AR EMITIDO POR CN=Otra CA"}},
        BrokenCase{"server_clock_ten_minutes_ahead",
                   nullptr,
                   nullptr,
                   "",
                   "clock_offset=600",
                   {"FALLA HOMOLOGACION WSAA 127.0.0.1:", ": HORA DEL SERVIDOR: SERVIDOR ", ", DIFERENCIA +",
                    " SEGUNDOS: MAS DE 120 SEGUNDOS, AFIP RECHAZA LOS PEDIDOS CON LA HORA CORRIDA"}},
        BrokenCase{"refused_port",
                   [](SimHarness&) {
                     return EnvList{{"VORNPADRON_WSAA_HOST_PROD", Refusing().host()}};
                   },
                   nullptr,
                   "",
                   "",
                   {"FALLA PRODUCCION WSAA 127.0.0.1:", ": CONEXION: SIN CONEXION CON 127.0.0.1 PUERTO ",
                    "Failed to connect"}}),
    [](const auto& p) { return std::string(p.param.name); });

// The same wrong password shows an exclamation box when the fourth field is "N". With "S" the exit
// status and the report still tell of the failure.
TEST_F(DiagE2eTest, SilenceWrittenOnTheLineHidesTheBoxOnly) {
  const ProgramRun run = Diagnose({}, "otra-clave", "S");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.ui_log, "");
  EXPECT_NE(Report().find("FALLA CERTIFICADO: CONTRASE\321A"), std::string::npos);
  ExpectNoLogin();
}

// A report that cannot be written (a full disk) leaves none: the previous run's "all OK" would
// otherwise be read as this run's result.
TEST_F(DiagE2eTest, ReportThatCannotBeWrittenLeavesNoOlderOne) {
  const std::string old_report = "OK    CERTIFICADO: CUIT: 20123456786\r\nRESULTADO: TODAS OK\r\n";
  Spit(dir_.file("out/vorndiag.txt"), old_report);
  // The line is written out here because Diagnose uses the ordinary runner; its fields are the
  // same, with "S" so that no box is shown.
  const ProgramRun run = RunOnAFullDisk(1000, "/DIAG,,certif.pfx,S,N,N,,in,out," + sim_.certs().user_password,
                                        dir_.path(), sim_.ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 2) << run.output;
  // Absence is checked on the file itself, since reading a missing report could look like reading
  // an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("out/vorndiag.txt"))) << Report();
  ExpectNoLogin();
}

}  // namespace
}  // namespace vorn::test
