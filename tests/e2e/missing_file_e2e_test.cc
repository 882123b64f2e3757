// Boxes about a file that is not there name the full path the program looked for: a relative
// name is taken from the folder the program was started in, which the user seldom has in mind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_common.h"
#include "support/box_line.h"

namespace vorn::test {
namespace {

class MissingFileE2eTest : public e2e::SimFolderTest {
 protected:
  // The folder as the program sees it: the system's temporary folder may be reached by a link.
  std::string Here() const { return std::filesystem::canonical(dir_.path()).string(); }

  ProgramRun Run(const std::string& line) { return RunProgram({line}, dir_.path(), sim_.ProgramEnvironment()); }
};

TEST_F(MissingFileE2eTest, BoxNamesThePathLookedForAndTheErrorFileKeepsItsLine) {
  std::filesystem::create_directory(dir_.file("in"));
  const std::string here = Here();
  const struct {
    const char* what;
    std::string line;
    std::string box;
    std::string error_line;
  } kCases[] = {
      {"relative certificate", "0,,falta.pfx,N,N,N,20111111112",
       "FALTA ARCHIVO CERTIFICADO\r\nfalta.pfx\r\nRUTA BUSCADA: " + here + "/falta.pfx", "FALTA ARCHIVO CERTIFICADO"},
      {"certificate in a subfolder", "0,,sub/falta.pfx,N,N,N,20111111112",
       "FALTA ARCHIVO CERTIFICADO\r\nsub/falta.pfx\r\nRUTA BUSCADA: " + here + "/sub/falta.pfx",
       "FALTA ARCHIVO CERTIFICADO"},
      {"full certificate path: named once", "0,," + here + "/falta.pfx,N,N,N,20111111112",
       "FALTA ARCHIVO CERTIFICADO\r\n" + here + "/falta.pfx", "FALTA ARCHIVO CERTIFICADO"},
      {"list in the input folder", "0,,certif.pfx,N,N,N,@lista.txt,in",
       "FALTA ARCHIVO DE CUITS\r\nin/lista.txt\r\nRUTA BUSCADA: " + here + "/in/lista.txt", "FALTA ARCHIVO DE CUITS"},
      {"list in the current folder", "0,,certif.pfx,N,N,N,@lista.txt",
       "FALTA ARCHIVO DE CUITS\r\nlista.txt\r\nRUTA BUSCADA: " + here + "/lista.txt", "FALTA ARCHIVO DE CUITS"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Run(c.line);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(sim_.Count("wsaa") + sim_.Count("padron"), 0);
    EXPECT_EQ(run.ui_log, BoxLine("exclamation", e2e::kTitle, c.box));
    EXPECT_EQ(Slurp(dir_.file("vorncuiterro.txt")), c.error_line + "\r\n");
  }
}

TEST_F(MissingFileE2eTest, DiagnosisNamesThePathLookedFor) {
  const ProgramRun run = Run("/DIAG,,falta.pfx,S");
  EXPECT_EQ(run.exit_status, 2) << run.output;  // a check failed
  const std::string report = Slurp(dir_.file("vorndiag.txt"));
  EXPECT_NE(report.find("FALLA CERTIFICADO: ARCHIVO: FALTA ARCHIVO CERTIFICADO falta.pfx (RUTA BUSCADA: " + Here() +
                        "/falta.pfx)\r\n"),
            std::string::npos)
      << report;
}

}  // namespace
}  // namespace vorn::test
