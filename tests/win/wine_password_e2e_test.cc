// A certificate password outside ASCII on the Windows program: the parameter line reaches it in
// the ANSI code page (Windows-1252 in the test prefix: wine turns the UTF-8 argument into
// "A\xF1o\2002024"), while OpenSSL 3 made the file's keys from the UTF-8 bytes.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

constexpr char kUtf8[] = "A\xC3\xB1o\xE2\x82\2542024";  // Año€2024
constexpr char kCp1252[] = "A\xF1o\2002024";
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112,,,";

TEST_F(WineE2eTest, PasswordWithAccentsAndEuroOpensTheFileOnBothRoutes) {
  TempDir made(false);
  std::string output;
  ASSERT_EQ(RunCommand({"/usr/bin/openssl", "pkcs12", "-export", "-in", certs().user_cert, "-inkey", certs().user_key,
                        "-out", made.file("certif.pfx"), "-passout", std::string("pass:") + kUtf8},
                       made.path(), &output),
            0)
      << output;
  TempDir linux_cp1252_dir(false);
  for (const char* signing : {"", "openssl"}) {
    SCOPED_TRACE(*signing ? "openssl signing" : "in-process signing");
    for (TempDir* dir : {&linux_dir_, &windows_dir_, &linux_cp1252_dir}) {
      for (const char* name : {kTicket, "20123456786_test.crt", "20123456786_test.key"}) {
        std::filesystem::remove(dir->file(name));
      }
      Spit(dir->file("certif.pfx"), Slurp(made.file("certif.pfx")));
    }
    EnvList extra;
    if (*signing) extra.emplace_back("SOLICITARTKT", signing);
    RunBoth({std::string(kLine) + kUtf8}, extra);
    EXPECT_EQ(windows_.run.exit_status, 0);
    EXPECT_EQ(windows_.run.ui_log, "");
    EXPECT_EQ(Sim().Count("wsaa"), 1);
    EXPECT_EQ(Sim().Count("padron"), 1);
    ExpectSameFiles({"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"});
    ExpectSameNames();
    EXPECT_NE(windows_.file("vorncuit.csv"), "");
    EXPECT_NE(windows_.file("20123456786_test.key").find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);

    // The Linux program handed the same Windows-1252 bytes writes the same records.
    ASSERT_TRUE(Sim().Reset());
    const Outcome linux_cp1252 = RunIn(ProgramPath(), {std::string(kLine) + kCp1252}, linux_cp1252_dir.path(),
                                       Override(Sim().ProgramEnvironment(), extra));
    EXPECT_EQ(linux_cp1252.run.ui_log, "");
    EXPECT_EQ(linux_cp1252.file("vorncuit.csv"), windows_.file("vorncuit.csv"));
  }
}

}  // namespace
}  // namespace vorn::test
