// Names from AFIP's answers in the Windows program's boxes: the same Windows-1252 letters as the
// Linux program shows, the same code page 437 bytes in the files; and a missing file named by the
// full Windows path that was looked for.
#include <filesystem>
#include <string>

#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

// The transcript line of an exclamation box whose text is printable ASCII with CR LF line breaks.
std::string ExclamationLine(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\r')
      escaped += "\\r";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return "exclamation\tVORNPADRON 2.0 20200922\t" + escaped + "\n";
}

TEST_F(WineE2eTest, AnswerLettersInBoxesAsOnLinux) {
  const struct {
    const char* cuit;
    std::string in_box;   // escaped as the transcript writes it
    std::string in_file;  // vorncuit.csv or vorncuiterro.txt
  } kCases[] = {
      {"27555555550", "MU\\xd1OZ G\\xdcEMES", "MU\xA5OZ G\232EMES"},
      {"20191919190", "no est\\xe1 validado por la Administraci\\xf3n", "no est\xA0 validado por la Administraci\xA2n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cuit);
    RunBoth({"0,,certif.pfx,N,N,N," + std::string(c.cuit)});  // compares the transcripts
    EXPECT_NE(windows_.run.ui_log.find(c.in_box), std::string::npos) << windows_.run.ui_log;
    ExpectSameFiles({"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"});
    const std::string files = windows_.file("vorncuit.csv") + windows_.file("vorncuiterro.txt");
    EXPECT_NE(files.find(c.in_file), std::string::npos) << files;
  }
}

// wine shows the Unix root as drive Z:.
std::string WindowsPath(const std::string& unix_path) {
  std::string path = "Z:" + std::filesystem::canonical(unix_path).string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST_F(WineE2eTest, MissingFilesNamedByTheirFullWindowsPath) {
  const std::string here = WindowsPath(windows_dir_.path());
  const struct {
    std::string line;
    std::string box;
  } kCases[] = {
      {"0,,falta.pfx,N,N,N,20111111112",
       "FALTA ARCHIVO CERTIFICADO\r\nfalta.pfx\r\nRUTA BUSCADA: " + here + "\\falta.pfx"},
      {"0,,sub\\..\\falta.pfx,N,N,N,20111111112",
       "FALTA ARCHIVO CERTIFICADO\r\nsub\\..\\falta.pfx\r\nRUTA BUSCADA: " + here + "\\falta.pfx"},
      {"0,,certif.pfx,N,N,N,@lista.txt,in",
       "FALTA ARCHIVO DE CUITS\r\nin\\lista.txt\r\nRUTA BUSCADA: " + here + "\\in\\lista.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(Sim().Reset());
    const Outcome got = RunIn(WineProgram(), {c.line}, windows_dir_.path(), Sim().ProgramEnvironment());
    EXPECT_FALSE(got.run.timed_out);
    EXPECT_EQ(got.run.exit_status, 0) << got.run.output;
    EXPECT_EQ(got.run.ui_log, ExclamationLine(c.box));
  }
}

}  // namespace
}  // namespace vorn::test
