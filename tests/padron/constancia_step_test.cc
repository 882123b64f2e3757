#include "padron/constancia_step.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "common/run_context.h"
#include "padron/document_opener.h"
#include "platform/dialogs_script.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;

class RecordingOpener final : public DocumentOpener {
 public:
  void Open(const std::string& path) override { opened.push_back(path); }
  std::vector<std::string> opened;
};

struct Step {
  test::TempDir dir;
  ScriptDialogs dialogs{"", ""};
  RunContext ctx;
  RecordingOpener opener;
  std::vector<std::string> fetched;

  Step() {
    ctx.services.dialogs = &dialogs;
    ctx.CVERSION = "VORNPADRON 2.0 20200922";
    ctx.CFILEERROR = "vorncuiterro.txt";
    ctx.CPATHOUT = "out/";
    ctx.LSILENCIOSO = true;  // the step's box ignores it
    std::filesystem::create_directory("out");
  }

  void Run(const std::string& cuit, const std::string& generate, const std::string& show, const std::string& env,
           std::optional<std::string> body, long status = 200) {
    SaveConstancia(
        ctx, cuit, generate, show, env,
        [this, body, status](const std::string& wanted, long* answered) {
          fetched.push_back(wanted);
          *answered = body ? status : 0;
          return body;
        },
        opener);
  }
};

const std::string kPdf = "%PDF-1.4\n" + std::string(1000, 'x');  // 1009 bytes

TEST(CertificateStepTest, RunsOnlyWhenAskedAndAllowed) {
  const struct {
    const char* generate;
    const char* environment;
    const char* cuit;
    bool runs;
  } kCases[] = {
      {"N", "P", "20111111112", false}, {"s", "P", "20111111112", false}, {"", "P", "20111111112", false},
      {"S", "P", "20111111113", true},  {"S", "PROD", "20111111113", true}, {"S", "H", "20111111112", true},
      {"S", "H", "20111111113", false}, {"S", "", "", false},
  };
  for (const auto& c : kCases) {
    Step s;
    s.Run(c.cuit, c.generate, "N", c.environment, kPdf);
    EXPECT_EQ(s.fetched.size(), c.runs ? 1u : 0u) << c.generate << c.environment << c.cuit;
    EXPECT_EQ(FileExists(std::string("out/constancia_") + c.cuit + ".pdf"), c.runs);
    EXPECT_EQ(s.dialogs.transcript(), "");
  }
}

TEST(CertificateStepTest, SavesTheBodyInPlaceOfAnOldFileAndOpensItOnRequest) {
  Step s;
  test::Spit("out/constancia_20111111112.pdf", "old content that must go");
  s.Run("20111111112", "S", "N", "P", kPdf);
  EXPECT_EQ(Slurp("out/constancia_20111111112.pdf"), kPdf + "\r\n");
  EXPECT_TRUE(s.opener.opened.empty());

  s.Run("20111111112", "S", "S", "P", kPdf);
  EXPECT_EQ(Slurp("out/constancia_20111111112.pdf"), kPdf + "\r\n");
  EXPECT_EQ(s.opener.opened, std::vector<std::string>{"out/constancia_20111111112.pdf"});
  EXPECT_EQ(s.dialogs.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST(CertificateStepTest, AnythingButAPdfIsReportedAndLeavesNoPdfBehind) {
  const std::string kPage = "<html><body>" + std::string(2000, 'e') + "</body></html>";
  const struct {
    std::optional<std::string> body;
    long status;
    std::string shown;
  } kCases[] = {
      {std::string(1000, 'x'), 200, std::string(1000, 'x')},
      {"<html>404 Not Found</html>", 404, "<html>404 Not Found</html>"},
      {std::string(2000, ' ') + "\r\n", 200, std::string(2000, ' ') + "\\r\\n"},
      {"", 200, ""},
      {std::nullopt, 0, "NIL"},
      // Error pages of any size and status, and a PDF that comes with an error status.
      {kPage, 200, kPage},
      {kPage, 500, kPage},
      {kPdf, 404, kPdf.substr(0, 8) + "\\n" + kPdf.substr(9)},
      {"%PDF-" + std::string(995, 'x'), 200, "%PDF-" + std::string(995, 'x')},
  };
  for (const auto& c : kCases) {
    Step s;
    test::Spit("out/constancia_20111111112.pdf", kPdf);  // an older download
    s.Run("20111111112", "S", "S", "P", c.body, c.status);
    EXPECT_FALSE(FileExists("out/constancia_20111111112.pdf")) << c.status << c.shown.substr(0, 20);
    EXPECT_TRUE(s.opener.opened.empty());
    EXPECT_EQ(s.dialogs.transcript(), "exclamation\tVORNPADRON 2.0 20200922\tError al traer Constancia de "
                                      "Inscripci\\xf3n 20111111112\\r\\n" + c.shown + "\n");
    std::string logged = c.body ? *c.body : "NIL";
    EXPECT_EQ(Slurp("vorncuiterro.txt"), "ERROR AL TRAER CONSTANCIA DE INSCRIPCION 20111111112" + logged + "\r\n");
  }
}

TEST(CertificateStepTest, APdfThatCannotBeSavedIsReportedAndNotOpened) {
  Step s;
  s.ctx.CPATHOUT = "missing/";
  s.Run("20111111112", "S", "S", "P", kPdf);
  EXPECT_FALSE(FileExists("missing/constancia_20111111112.pdf"));
  EXPECT_TRUE(s.opener.opened.empty());
  EXPECT_EQ(s.dialogs.transcript(), "info\tVORNPADRON 2.0 20200922\tNO SE PUDO GRABAR missing/constancia_20111111112.pdf\n");
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "NO SE PUDO GRABAR missing/constancia_20111111112.pdf\r\n");
}

}  // namespace
}  // namespace vorn
