// The real program with vornpadron.ini files as editors save them: a byte order mark, UTF-16, a
// misspelt key, a relative file name in the file beside the program, a zone without Argentina's
// offset. Hosts always come from the environment, so no run can leave the loopback.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

using namespace std::string_literals;

constexpr char kTitle[] = "VORNPADRON 2.0 20200922";
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112";
// Another CUIT than the certificate's: where it shows up, the settings file was read.
constexpr char kRepresented[] = "20111111112";

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class SettingsFileE2eTest : public e2e::SimFolderTest {
 protected:
  ProgramRun RunWithSettings(const std::string& ini_bytes) {
    Spit(dir_.file("vornpadron.ini"), ini_bytes);
    return RunProgram({kLine}, dir_.path(), sim_.ProgramEnvironment());
  }

  bool AskedFor(const std::string& represented) {
    return sim_.LastRequest("padron").body.find("<cuitRepresentada>" + represented + "</cuitRepresentada>") !=
           std::string::npos;
  }
};

// Notepad's UTF-8 starts with a byte order mark, its "Unicode" is UTF-16: the first key counts in
// both.
TEST_F(SettingsFileE2eTest, FirstKeyCountsAfterAByteOrderMarkAndInUtf16) {
  const std::string line = "cuit_representada="s + kRepresented + "\r\ntimeout=60\r\n";
  for (const std::string& ini : {"\xEF\xBB\xBF" + line, Utf16Le(line)}) {
    SCOPED_TRACE(ini.substr(0, 3));
    ASSERT_TRUE(sim_.Reset());
    const ProgramRun run = RunWithSettings(ini);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, "") << run.output;
    EXPECT_TRUE(AskedFor(kRepresented)) << sim_.LastRequest("padron").body;
  }
}

// A key the program does not know would leave its setting at the default unnoticed; a zone
// without Argentina's offset would have every ticket request refused. Either stops the run
// before any request, with a box and a line.
TEST_F(SettingsFileE2eTest, UnknownKeyAndForeignZoneAreBadSettings) {
  const char* const lines[] = {"wsaa_hots_homo=127.0.0.1", "timezone=UTC", "timezone=Europe/Madrid", "just some words"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(sim_.Reset());
    const ProgramRun run = RunWithSettings(line + "\r\n"s);
    const std::string error = "CONFIGURACION INVALIDA EN vornpadron.ini: "s + line;
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, "exclamation\t"s + kTitle + "\t" + error + "\n");
    EXPECT_EQ(Slurp(dir_.file("vorncuiterro.txt")), error + "\r\n");
    EXPECT_EQ(sim_.Count("wsaa") + sim_.Count("padron"), 0);
  }
  // Argentina's zone under its Windows name serves as well as under its IANA names.
  ASSERT_TRUE(sim_.Reset());
  const ProgramRun run = RunWithSettings("timezone=Argentina Standard Time\r\n");
  EXPECT_EQ(run.ui_log, "") << run.output;
  EXPECT_EQ(sim_.Count("padron"), 1);
}

// The settings file beside the program names ca.pem beside it, whatever folder the caller runs
// the program from.
TEST_F(SettingsFileE2eTest, RelativeFileNameIsTakenFromTheSettingsFilesFolder) {
  TempDir program_folder(false);
  const std::string program = program_folder.file("vornpadron");
  Spit(program, Slurp(ProgramPath()));
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  Spit(program_folder.file("ca.pem"), Slurp(sim_.ca_file()));
  Spit(program_folder.file("vornpadron.ini"), "ca_file=ca.pem\r\n");
  std::vector<std::string> command = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + dir_.path(),
                                      "VORNPADRON_UI_LOG=" + dir_.file("ui.log")};
  for (const auto& [name, value] : sim_.ProgramEnvironment())
    if (name != "VORNPADRON_CA_FILE") command.push_back(name + "=" + value);
  command.push_back(program);
  command.push_back(kLine);
  std::string output;
  EXPECT_EQ(RunCommand(command, dir_.path(), &output), 0) << output;
  EXPECT_EQ(Slurp(dir_.file("ui.log")), "") << output;
  EXPECT_EQ(sim_.Count("padron"), 1) << output;
  EXPECT_TRUE(::access(dir_.file("vorncuit.csv").c_str(), F_OK) == 0) << Slurp(dir_.file("vorncuiterro.txt"));
}

}  // namespace
}  // namespace vorn::test
