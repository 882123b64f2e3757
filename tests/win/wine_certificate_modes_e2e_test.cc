// /CSR, AFIP's portal (a CA named like its homologation CA), /PFX and a query, all on the Windows
// program: the PKCS#12 file it writes opens with its own reading and with the bundled openssl.exe
// (the default extraction), and the query gets its record.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/sim_harness.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

struct Portal {
  TestCa ca = MakeTestCa(HomologationCaName());
  TempDir dir{false};
  std::string bundle = dir.file("ca-bundle.pem");
  Portal() { Spit(bundle, Slurp(GetDemoCerts().ca) + CertificatePem(ca.cert.get())); }
};

TEST(WineCertificateModesTest, CsrThenPortalThenPfxThenAQueryOnTheWindowsProgram) {
  if (WindowsExe().empty()) GTEST_SKIP() << "VORN_WIN_EXE is not set";
  ASSERT_EQ(::access(WindowsExe().c_str(), R_OK), 0) << WindowsExe();
  static Portal portal;
  static SimHarness sim({"--ca", portal.bundle, "--already-window", "-1"});
  ASSERT_TRUE(sim.ok()) << sim.error();
  ASSERT_TRUE(sim.Reset());
  TempDir dir(false);
  std::filesystem::create_directories(dir.file("in"));
  std::filesystem::create_directories(dir.file("out"));
  const EnvList env = sim.ProgramEnvironment();

  const Outcome csr =
      RunIn(WineProgram(), {"/CSR,facturador,in\\certif.pfx,N,,,20123456786,in,out,secreto1"}, dir.path(), env);
  ASSERT_EQ(csr.run.exit_status, 0) << csr.run.ui_log << csr.file("out/vorncuiterro.txt");
  EXPECT_EQ(csr.file("in/certif.key").rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
  EXPECT_NE(csr.file("out/pasos-certificado.txt").find("vornpadron /PFX,certif.crt,in\\certif.pfx,N,,,,in,out,"),
            std::string::npos);

  const std::string request_pem = csr.file("in/certif.csr");
  BioPtr bio(BIO_new_mem_buf(request_pem.data(), static_cast<int>(request_pem.size())));
  Handle<X509_REQ, X509_REQ_free> request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(request);
  const X509Ptr cert = IssueCertificate(portal.ca, X509_REQ_get0_pubkey(request.get()),
                                        X509_REQ_get_subject_name(request.get()), -1, 730);
  Spit(dir.file("in/certif.crt"), CertificatePem(cert.get()));

  const Outcome pfx = RunIn(WineProgram(), {"/PFX,certif.crt,in\\certif.pfx,N,,,,in,out,secreto1"}, dir.path(), env);
  ASSERT_EQ(pfx.run.exit_status, 0) << pfx.run.ui_log << pfx.file("out/vorncuiterro.txt");
  EXPECT_NE(pfx.run.ui_log.find("AMBIENTE: HOMOLOGACION"), std::string::npos) << pfx.run.ui_log;
  const std::string before = pfx.file("in/certif.pfx");
  ASSERT_FALSE(before.empty());

  const Outcome again = RunIn(WineProgram(), {"/PFX,certif.crt,in\\certif.pfx,N,,,,in,out,secreto1"}, dir.path(), env);
  EXPECT_EQ(again.run.exit_status, 2);
  EXPECT_EQ(again.file("in/certif.pfx"), before);

  const Outcome query = RunIn(WineProgram(), {"0,,in\\certif.pfx,N,N,N,20111111112,in,out,secreto1"}, dir.path(), env);
  EXPECT_EQ(query.run.exit_status, 0) << query.run.ui_log;
  EXPECT_EQ(query.file("out/vorncuiterro.txt"), "");
  EXPECT_NE(query.file("out/vorncuit.csv").find("20111111112"), std::string::npos) << query.run.ui_log;
}

}  // namespace
}  // namespace vorn::test
