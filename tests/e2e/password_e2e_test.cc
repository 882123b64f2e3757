// Certificate passwords outside ASCII, end to end: PKCS#12 files made by the openssl tool under
// "Año€2024" and "Año2024", and the program given the password in the bytes a Windows-1252 or
// Latin-1 machine types as well as in UTF-8, on both signing routes and in the diagnosis.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

constexpr char kUtf8[] = "A\xC3\xB1o\xE2\x82\2542024";  // Año€2024
constexpr char kCp1252[] = "A\xF1o\2002024";
constexpr char kLatin1[] = "A\xF1o2024";  // Año2024
constexpr char kLatin1AsUtf8[] = "A\xC3\xB1o2024";

constexpr char kSilentQuery[] = "0,,certif.pfx,S,N,N,20111111112";

class PasswordE2eTest : public SimFolderTest {
 protected:
  // The demo user's certificate and key as certif.pfx in folder, under password: OpenSSL 3's
  // default algorithms (AES-256, PBKDF2), or RC2-40 and 3DES.
  void MakePfx(const TempDir& folder, const std::string& password, bool legacy) {
    std::vector<std::string> argv = {"/usr/bin/openssl",
                                     "pkcs12",
                                     "-export",
                                     "-in",
                                     sim_.certs().user_cert,
                                     "-inkey",
                                     sim_.certs().user_key,
                                     "-out",
                                     folder.file("certif.pfx"),
                                     "-passout",
                                     "pass:" + password};
    if (legacy) argv.push_back("-legacy");
    std::string output;
    ASSERT_EQ(RunCommand(argv, folder.path(), &output), 0) << output;
  }
};

TEST_F(PasswordE2eTest, TheFileOpensWhicheverCodePageThePasswordIsTypedIn) {
  const std::string& reference = GetReference().record_csv;
  ASSERT_FALSE(reference.empty()) << GetReference().error;
  struct Case {
    const char* name;
    std::string made_with;
    bool legacy;
    std::string given;
    bool through_environment;  // VORNPADRON_PASSWORD instead of position 10
    // The represented CUIT named by the settings: the file is opened only to extract and sign.
    bool cuit_from_settings;
  } cases[] = {
      {"OpenSSL 3 file, Windows-1252 line", kUtf8, false, kCp1252, false, false},
      {"OpenSSL 3 file, Windows-1252 line, CUIT set", kUtf8, false, kCp1252, false, true},
      {"OpenSSL 3 file, UTF-8 line", kUtf8, false, kUtf8, false, false},
      {"OpenSSL 3 file, Windows-1252 variable", kUtf8, false, kCp1252, true, false},
      {"RC2-40 file made in Latin-1, Latin-1 line", kLatin1, true, kLatin1, false, false},
      {"RC2-40 file made in Latin-1, UTF-8 line", kLatin1, true, kLatin1AsUtf8, false, false},
  };
  for (const Case& c : cases) {
    for (const bool external : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (external ? ", openssl signing" : ", in-process signing"));
      ASSERT_TRUE(sim_.Reset());
      TempDir folder(false);
      ASSERT_NO_FATAL_FAILURE(MakePfx(folder, c.made_with, c.legacy));
      EnvList env = sim_.ProgramEnvironment();
      if (external) env.emplace_back("SOLICITARTKT", "openssl");
      if (c.cuit_from_settings) env.emplace_back("VORNPADRON_CUIT_REPRESENTADA", kDemoUserCuit);
      std::string line = kSilentQuery;
      if (c.through_environment) {
        env.emplace_back("VORNPADRON_PASSWORD", c.given);
      } else {
        line += ",,," + c.given;
      }
      const ProgramRun run = RunProgram({line}, folder.path(), env);
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.ui_log, "");
      EXPECT_EQ(sim_.Count("wsaa"), 1);
      EXPECT_EQ(Slurp(folder.file("vorncuit.csv")), reference);
      // The key file stays under a password: the one the program gives the tool every time.
      EXPECT_NE(Slurp(folder.file(KeyName())).find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
      EXPECT_NE(::access(folder.file("vorncuiterro.txt").c_str(), F_OK), 0) << Slurp(folder.file("vorncuiterro.txt"));
    }
  }
}

TEST_F(PasswordE2eTest, TheDiagnosisOpensTheFileAsARunDoes) {
  ASSERT_NO_FATAL_FAILURE(MakePfx(dir_, kUtf8, false));
  RunProgram({std::string("/DIAG,,certif.pfx,S,N,N,,,,") + kCp1252}, dir_.path(), sim_.ProgramEnvironment());
  const std::string report = Slurp(dir_.file("vorndiag.txt"));
  for (const char* expected : {"OK    CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A ABRE EL CERTIFICADO\r\n",
                               "OK    CERTIFICADO: CLAVE PRIVADA: CORRESPONDE AL CERTIFICADO\r\n",
                               "OK    CERTIFICADO: CUIT: 20123456786\r\n"}) {
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
  }
}

}  // namespace
}  // namespace vorn::test::e2e
