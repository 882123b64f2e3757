// The Windows program where Windows puts its limits: in a folder deeper than 260 characters, and
// without the openssl.exe it ships with.
#include <filesystem>
#include <string>

#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

// How wine names a folder of the Linux side to a Windows program (its drive Z: is the root).
std::string WindowsName(const std::string& linux_path) {
  std::string name = "Z:" + linux_path;
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

// A text as the script dialogs write it into their transcript.
std::string AsLogged(const std::string& text) {
  std::string logged;
  for (char c : text) {
    if (c == '\\')
      logged += "\\\\";
    else if (c == '\r')
      logged += "\\r";
    else if (c == '\n')
      logged += "\\n";
    else
      logged += c;
  }
  return logged;
}

// The two programs copied into folder; the launcher that runs the copy of vornpadron.exe.
std::string CopyPrograms(const std::string& folder, bool with_openssl) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path built(WindowsExe());
  std::filesystem::copy_file(built, folder + "/vornpadron.exe");
  if (with_openssl) std::filesystem::copy_file(built.parent_path() / "openssl.exe", folder + "/openssl.exe");
  return WineLauncher(folder + "/run.sh", folder + "/vornpadron.exe");
}

TEST_F(WineE2eTest, FromAFolderDeeperThan260CharactersTheBundledOpensslRenewsTheTicket) {
  std::string folder = windows_dir_.file("programa");
  while (WindowsName(folder).size() <= 300) folder += "/una-carpeta-de-nombre-largo-como-las-de-un-servidor";
  const std::string program = CopyPrograms(folder, true);
  ASSERT_GT(WindowsName(folder + "/openssl.exe").size(), 260u);

  ASSERT_TRUE(Sim().Reset());
  // The certificate and the key files in the current folder: the tool's own loader of the signer
  // certificate (smime -signer) does not open names that long under wine.
  const Outcome run = RunIn(program, {"0,,certif.pfx,S,N,N,20111111112"}, windows_dir_.path(),
                            Override(Sim().ProgramEnvironment(), {{"SOLICITARTKT", "openssl"}}));
  EXPECT_EQ(run.run.exit_status, 0) << run.run.output;
  EXPECT_EQ(run.run.ui_log, "");
  EXPECT_EQ(Sim().Count("wsaa"), 1);
  EXPECT_EQ(Sim().Count("padron"), 1);
  EXPECT_NE(run.file("vorncuit.csv"), "");
  EXPECT_FALSE(run.has("vorncuiterro.txt")) << run.file("vorncuiterro.txt");
  EXPECT_GT(run.file("20123456786_test.crt").size(), 300u);
}

// Without openssl.exe beside it, the box says where the tool was looked for.
TEST_F(WineE2eTest, TheBoxForAMissingToolNamesWhereItWasLookedFor) {
  TempDir programs(false);
  const std::string program = CopyPrograms(programs.path() + "/sin-openssl", false);
  ASSERT_TRUE(Sim().Reset());
  const Outcome run =
      RunIn(program, {"0,,certif.pfx,S,N,N,20111111112"}, windows_dir_.path(), Sim().ProgramEnvironment());
  EXPECT_EQ(run.run.exit_status, 0) << run.run.output;
  EXPECT_EQ(Sim().Count("wsaa"), 0);
  const std::string box =
      "ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n   -1 ERROR INDETERMINADO\r\n"
      "POSIBLE FALTA DE OPENSSL.EXE O NO ESTA EN EL PATH: " +
      WindowsName(programs.path() + "/sin-openssl/openssl.exe") + "\r\n";
  EXPECT_EQ(run.run.ui_log.rfind("exclamation\tVORNPADRON 2.0 20200922\t" + AsLogged(box), 0), 0u) << run.run.ui_log;
}

}  // namespace
}  // namespace vorn::test
