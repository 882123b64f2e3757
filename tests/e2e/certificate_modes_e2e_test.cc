// /CSR and /PFX through the real program: a key and a request that AFIP's portals accept, the
// certificate that a CA named like AFIP's homologation CA returns for it, the PKCS#12 file made
// of both, and a query against the simulator (which trusts that CA) that then gets its record.
// Also what must never happen: a key or a PKCS#12 file overwritten, a certificate of another key
// taken. And /DIAG naming a homologation certificate used for production.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace vorn::test {
namespace {

constexpr char kPassword[] = "secreto1";

// The homologation CA of these tests, and a simulator that trusts it besides the demo CA.
struct Portal {
  TestCa ca = MakeTestCa(HomologationCaName());
  TempDir dir{false};
  std::string bundle = dir.file("ca-bundle.pem");
  Portal() { Spit(bundle, Slurp(GetDemoCerts().ca) + CertificatePem(ca.cert.get())); }
};
Portal& GetPortal() {
  static Portal portal;
  return portal;
}
SimHarness& PortalSim() {
  static SimHarness sim({"--ca", GetPortal().bundle, "--already-window", "-1"});
  return sim;
}

// What AFIP's portal does with a request: a certificate of its CA for the request's key.
X509Ptr SignRequest(const std::string& request_pem, long from_days = -1, long until_days = 730) {
  BioPtr bio(BIO_new_mem_buf(request_pem.data(), static_cast<int>(request_pem.size())));
  Handle<X509_REQ, X509_REQ_free> request(bio ? PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!request) return nullptr;
  return IssueCertificate(GetPortal().ca, X509_REQ_get0_pubkey(request.get()), X509_REQ_get_subject_name(request.get()),
                          from_days, until_days);
}

// The openssl tool by its path: the harness starts programs without a search of PATH.
std::string OpensslTool() {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin";
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/openssl";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "openssl";
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class CertificateModesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
    std::filesystem::create_directories(dir_.file("in"));
    std::filesystem::create_directories(dir_.file("out"));
  }

  ProgramRun Run(const std::string& line, const EnvList& extra = {}) {
    return RunProgram({line}, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }
  ProgramRun Csr(const std::string& cuit = kDemoUserCuit, const std::string& password = kPassword) {
    return Run("/CSR,facturador,in/certif.pfx,N,,," + cuit + ",in,out," + password);
  }
  ProgramRun Pfx(const std::string& certificate, const std::string& password = kPassword) {
    return Run("/pfx," + certificate + ",in/certif.pfx,N,,,,in,out," + password);
  }
  std::string Errors() { return Slurp(dir_.file("out/vorncuiterro.txt")); }

  SimHarness& sim_ = PortalSim();
  TempDir dir_{false};
};

TEST_F(CertificateModesE2eTest, CsrWritesAnOwnerOnlyEncryptedKeyARequestAfipAcceptsAndTheSteps) {
  const ProgramRun run = Run("/csr,facturador,in/certif.pfx,N,,,20-12345678-6,in,out,secreto1",
                             {{"VORNPADRON_CERTIFICADO_ORGANIZACION", "Empresa SA"}});
  ASSERT_EQ(run.exit_status, 0) << run.ui_log << Errors();

  const std::string key_file = dir_.file("in/certif.key");
  EXPECT_EQ(ModeOf(key_file), 0600u);
  const std::string key = Slurp(key_file);
  EXPECT_EQ(key.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);

  const std::string request_file = dir_.file("in/certif.csr");
  std::string output;
  EXPECT_EQ(RunCommand({OpensslTool(), "req", "-verify", "-noout", "-in", request_file}, dir_.path(), &output), 0)
      << output;
  ASSERT_EQ(RunCommand({OpensslTool(), "req", "-noout", "-subject", "-nameopt", "sep_comma_plus_space,sname", "-in",
                        request_file},
                       dir_.path(), &output),
            0);
  EXPECT_EQ(output, "subject=C=AR, O=Empresa SA, CN=facturador, serialNumber=CUIT 20123456786\n");

  const std::string steps = Slurp(dir_.file("out/pasos-certificado.txt"));
  EXPECT_NE(steps.find("vornpadron /PFX,certif.crt,in/certif.pfx,N,,,,in,out,CONTRASE\321A\r\n"), std::string::npos)
      << steps;
  EXPECT_EQ(steps.find(kPassword), std::string::npos);
  EXPECT_EQ(steps.find("\n\n"), std::string::npos);  // CR LF throughout
  EXPECT_NE(run.ui_log.find("info\tVORNPADRON 2.0 20200922\tCLAVE Y SOLICITUD DE CERTIFICADO CREADAS"),
            std::string::npos)
      << run.ui_log;
  EXPECT_EQ(run.ui_log.find(kPassword), std::string::npos);
  EXPECT_EQ(sim_.Count("wsaa"), 0);
}

TEST_F(CertificateModesE2eTest, CsrRefusesAnExistingKeyAndAnInvalidCuit) {
  struct Case {
    const char* what;
    bool key_there;
    const char* cuit;
    const char* error_line;
  };
  const Case cases[] = {
      {"existing key", true, kDemoUserCuit, "YA EXISTE LA CLAVE "},
      {"wrong check digit", false, "20123456787", "CUIT INVALIDA: 20123456787"},
      {"no CUIT", false, "", "CUIT INVALIDA: "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.file("in/certif.key"));
    std::filesystem::remove(dir_.file("in/certif.csr"));
    if (c.key_there) Spit(dir_.file("in/certif.key"), "the user's identity");
    const ProgramRun run = Csr(c.cuit);
    EXPECT_EQ(run.exit_status, 2) << c.what;
    EXPECT_EQ(Errors().rfind(c.error_line, 0), 0u) << c.what << ": " << Errors();
    EXPECT_NE(run.ui_log.find("exclamation\t"), std::string::npos) << c.what;
    EXPECT_EQ(Slurp(dir_.file("in/certif.key")), c.key_there ? "the user's identity" : "") << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("in/certif.csr"))) << c.what;
  }
}

TEST_F(CertificateModesE2eTest, CsrThenPortalThenPfxThenAQueryGetsTheRecord) {
  ASSERT_EQ(Csr().exit_status, 0);
  const X509Ptr cert = SignRequest(Slurp(dir_.file("in/certif.csr")));
  ASSERT_TRUE(cert);
  Spit(dir_.file("in/certif.crt"), CertificateDer(cert.get()));  // as some portals give it

  const ProgramRun made = Pfx("certif.crt");
  ASSERT_EQ(made.exit_status, 0) << made.ui_log << Errors();
  EXPECT_EQ(ModeOf(dir_.file("in/certif.pfx")), 0600u);
  EXPECT_NE(made.ui_log.find("AMBIENTE: HOMOLOGACION (EMISOR CN=Computadores Test,O=AFIP,C=AR)"), std::string::npos)
      << made.ui_log;
  EXPECT_NE(made.ui_log.find("CUIT: 20123456786"), std::string::npos);

  // The bundled tool's route (the default extraction) and the program's own reading of the CUIT.
  std::string output;
  EXPECT_EQ(RunCommand({OpensslTool(), "pkcs12", "-in", dir_.file("in/certif.pfx"), "-noout", "-password",
                        std::string("pass:") + kPassword},
                       dir_.path(), &output),
            0)
      << output;
  const ProgramRun query = Run(std::string("0,,in/certif.pfx,N,N,N,") + kDemoTaxpayerCuit + ",in,out," + kPassword);
  EXPECT_EQ(query.exit_status, 0);
  EXPECT_EQ(Errors(), "");
  EXPECT_NE(Slurp(dir_.file("out/vorncuit.csv")).find(kDemoTaxpayerCuit), std::string::npos) << query.ui_log;
  EXPECT_EQ(sim_.Count("wsaa"), 1);
}

// A password with ñ typed in Windows-1252 (as a Windows caller's line brings it) makes a key and
// a PKCS#12 file that the same password in UTF-8 opens, in the program and in the openssl tool.
TEST_F(CertificateModesE2eTest, APasswordTypedInWindows1252MakesFilesItsUtf8FormOpens) {
  const std::string typed = "A\xF1o2024";
  const std::string utf8 = "A\xC3\xB1o2024";
  ASSERT_EQ(Csr(kDemoUserCuit, typed).exit_status, 0) << Errors();
  std::string output;
  EXPECT_EQ(RunCommand({OpensslTool(), "pkey", "-in", dir_.file("in/certif.key"), "-noout", "-passin", "pass:" + utf8},
                       dir_.path(), &output),
            0)
      << output;
  const X509Ptr cert = SignRequest(Slurp(dir_.file("in/certif.csr")));
  ASSERT_TRUE(cert);
  Spit(dir_.file("in/certif.crt"), CertificateDer(cert.get()));
  const ProgramRun made = Pfx("certif.crt", typed);
  ASSERT_EQ(made.exit_status, 0) << made.ui_log << Errors();
  EXPECT_EQ(
      RunCommand({OpensslTool(), "pkcs12", "-in", dir_.file("in/certif.pfx"), "-noout", "-password", "pass:" + utf8},
                 dir_.path(), &output),
      0)
      << output;
  const ProgramRun query = Run(std::string("0,,in/certif.pfx,N,N,N,") + kDemoTaxpayerCuit + ",in,out," + utf8);
  EXPECT_EQ(Errors(), "") << query.ui_log;
  EXPECT_NE(Slurp(dir_.file("out/vorncuit.csv")).find(kDemoTaxpayerCuit), std::string::npos) << query.ui_log;
}

TEST_F(CertificateModesE2eTest, PfxRefusesAnotherKeysOrAnExpiredCertificateAndNeverOverwrites) {
  ASSERT_EQ(Csr().exit_status, 0);
  const KeyPtr other = NewTestKey();
  X509_NAME* subject = NewName({{"serialNumber", "CUIT 20123456786"}, {"CN", "facturador"}});
  const X509Ptr of_other_key = IssueCertificate(GetPortal().ca, other.get(), subject, -1, 730);
  X509_NAME_free(subject);
  Spit(dir_.file("in/otra.crt"), CertificatePem(of_other_key.get()));
  Spit(dir_.file("in/vencido.crt"), CertificatePem(SignRequest(Slurp(dir_.file("in/certif.csr")), -800, -2).get()));
  Spit(dir_.file("in/bueno.crt"), CertificatePem(SignRequest(Slurp(dir_.file("in/certif.csr"))).get()));

  struct Case {
    const char* what;
    const char* certificate;
    const char* password;
    const char* pfx_before;  // nullptr: none
    const char* error;
  };
  const Case cases[] = {
      {"another key", "otra.crt", kPassword, nullptr, "EL CERTIFICADO NO ES DE ESTA CLAVE"},
      {"expired", "vencido.crt", kPassword, nullptr, "CERTIFICADO VENCIDO"},
      {"wrong password", "bueno.crt", "otra", nullptr, "LA CONTRASE\321A DADA NO ABRE LA CLAVE"},
      {"missing certificate", "falta.crt", kPassword, nullptr, "FALTA ARCHIVO CERTIFICADO DE AFIP"},
      {"existing PKCS#12 file", "bueno.crt", kPassword, "an older file", "YA EXISTE EL ARCHIVO"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_.file("in/certif.pfx"));
    if (c.pfx_before) Spit(dir_.file("in/certif.pfx"), c.pfx_before);
    const ProgramRun run = Pfx(c.certificate, c.password);
    EXPECT_EQ(run.exit_status, 2) << c.what;
    EXPECT_NE(Errors().find(c.error), std::string::npos) << c.what << ": " << Errors();
    EXPECT_EQ(Slurp(dir_.file("in/certif.pfx")), c.pfx_before ? c.pfx_before : "") << c.what;
  }
  // Nothing was left beside the PKCS#12 file on the way.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("in")))
    EXPECT_EQ(entry.path().filename().string().find("certif.pfx."), std::string::npos) << entry.path();
}

TEST_F(CertificateModesE2eTest, DiagNamesAHomologationCertificateUsedForProduction) {
  const KeyPtr key = NewTestKey();
  X509_NAME* subject = NewName({{"C", "AR"}, {"O", "Demo SA"}, {"CN", "demo"}, {"serialNumber", "CUIT 20123456786"}});
  const X509Ptr cert = IssueCertificate(GetPortal().ca, key.get(), subject, -1, 730);
  X509_NAME_free(subject);
  Spit(dir_.file("certif.pfx"), Pkcs12Der(key.get(), cert.get(), kPassword));

  struct Case {
    const char* position2;
    int exit_status;
    const char* line;
  };
  const Case cases[] = {
      {"1", 2,
       "FALLA CERTIFICADO: AMBIENTE: EMITIDO PARA HOMOLOGACION Y SE USA EN PRODUCCION: EN PRODUCCION AFIP LO "
       "RECHAZA (cms.cert.untrusted)"},
      {"0", 0, "OK    CERTIFICADO: AMBIENTE: EMITIDO PARA HOMOLOGACION, EL AMBIENTE PEDIDO\r\n"},
      {"", 0, "OK    CERTIFICADO: AMBIENTE: EMITIDO PARA HOMOLOGACION; EN PRODUCCION AFIP LO RECHAZA"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(std::string("/DIAG,") + c.position2 + ",certif.pfx,S,N,N,,in,out," + kPassword);
    const std::string report = Slurp(dir_.file("out/vorndiag.txt"));
    EXPECT_NE(report.find(c.line), std::string::npos) << c.position2 << "\n" << report;
    // The sound setup fails nothing else, so the mix-up alone decides the status.
    EXPECT_EQ(run.exit_status, c.exit_status) << c.position2 << "\n" << report;
  }
}

}  // namespace
}  // namespace vorn::test
