/*
 * Runs SaveConstancia against the fake HTTP client and checks what it leaves behind: the PDF in
 * the output folder, the files handed to the opener, the boxes in the transcript and the line in
 * vorncuiterro.txt. Step::Run queues one answer, sets the open flag and then calls the step, so a
 * case only states its input and looks at the traces. The tests cover when the step runs at all, a
 * PDF that is saved, answers that are no certificate, and a PDF that cannot be written.
 */
#include "padron/constancia_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using test::Slurp;

struct Step {
  // Declared before test_run, so the directory is there before the run is built and goes only
  // after the run is destroyed.
  test::TempDir dir;
  test::TestRun test_run;

  Step() {
    test_run.params.output_folder = "out/";
    test_run.params.silent = true;  // the step's box ignores it
    test_run.params.fetch_constancia = true;
    test_run.params.environment = Environment::kProduction;
    // The tests with an output folder of out/ need it to exist; the last test names a folder that
    // was never created and gets NO SE PUDO GRABAR.
    std::filesystem::create_directory("out");
  }

  // The download answers with body and status; nullopt: no status line came back.
  void Run(const std::string& cuit, bool open, std::optional<std::string> body, long status = 200) {
    // An empty string still counts as an answer with a status; only nullopt takes the failure
    // branch, where status is not used.
    if (body) {
      HttpOutcome outcome;
      outcome.status = status;
      outcome.body = *body;
      test_run.http.ReplyOutcome(outcome);
    } else {
      test_run.http.FailSend(52, "Empty reply from server", HttpFailure::kNoAnswer);
    }
    // Set on every call, so one Step can run twice with different flags, as the save test does.
    test_run.params.open_constancia = open;
    SaveConstancia(test_run.run(), cuit);
  }

  std::size_t fetched() const { return test_run.http.CountTo("/sr-padron/v1/constancia/"); }
  const std::string& transcript() const { return test_run.transcript(); }
};

// Long enough to pass as a certificate: further down, a body of exactly 1000 bytes that starts
// with %PDF- is refused.
const std::string kPdf = "%PDF-1.4\n" + std::string(1000, 'x');  // 1009 bytes

TEST(CertificateStepTest, RunsOnlyWhenAskedAndAllowed) {
  const struct {
    bool fetch;  // position 5
    bool open;   // position 6
    Environment environment;
    const char* cuit;
    // In homologation 20111111112 runs, while 20111111113 and an empty CUIT do not; production
    // also runs 20111111113. Without the fetch flag neither environment downloads.
    bool runs;
  } kCases[] = {
      {false, false, Environment::kProduction, "20111111112", false},
      {false, true, Environment::kProduction, "20111111112", false},  // opening alone downloads nothing
      {false, false, Environment::kHomologation, "20111111112", false},
      {true, false, Environment::kProduction, "20111111113", true},
      {true, true, Environment::kProduction, "20111111113", true},
      {true, false, Environment::kHomologation, "20111111112", true},
      {true, false, Environment::kHomologation, "20111111113", false},
      {true, false, Environment::kHomologation, "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fetch << c.open << (c.environment == Environment::kProduction) << c.cuit);
    Step s;
    s.test_run.params.fetch_constancia = c.fetch;
    s.test_run.params.environment = c.environment;
    s.Run(c.cuit, c.open, kPdf);
    EXPECT_EQ(s.fetched(), c.runs ? 1u : 0u);
    EXPECT_EQ(FileExists(std::string("out/constancia_") + c.cuit + ".pdf"), c.runs);
    EXPECT_EQ(s.test_run.opener.opened.size(), c.runs && c.open ? 1u : 0u);
    // A skipped step is as quiet as a successful one: neither shows a box.
    EXPECT_EQ(s.transcript(), "");
  }
}

TEST(CertificateStepTest, SavesTheBodyInPlaceOfAnOldFileAndOpensItOnRequest) {
  Step s;
  test::Spit("out/constancia_20111111112.pdf", "old content that must go");
  s.Run("20111111112", false, kPdf);
  // The file ends with a CR LF that the answer did not have, so 1009 bytes become 1011.
  EXPECT_EQ(Slurp("out/constancia_20111111112.pdf"), kPdf + "\r\n");
  EXPECT_TRUE(s.test_run.opener.opened.empty());

  // The second run writes over the file of the first; were it appended, the content would no
  // longer be one PDF and one line end.
  s.Run("20111111112", true, kPdf);
  EXPECT_EQ(Slurp("out/constancia_20111111112.pdf"), kPdf + "\r\n");
  EXPECT_EQ(s.test_run.opener.opened, std::vector<std::string>{"out/constancia_20111111112.pdf"});
  EXPECT_EQ(s.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST(CertificateStepTest, AnythingButAPdfIsReportedAndLeavesNoPdfBehind) {
  // 2026 bytes, longer than kPdf, so its size alone would not get it refused.
  const std::string kPage = "<html><body>" + std::string(2000, 'e') + "</body></html>";
  const struct {
    std::optional<std::string> body;
    long status;
    // The answer as it follows the CUIT in both reports, each line break byte turned into a blank:
    // in kPdf the line feed at index 8, and in the blank page CR and LF, which makes 2002 blanks.
    // NIL stands for no answer at all.
    std::string shown;
  } kCases[] = {
      {std::string(1000, 'x'), 200, std::string(1000, 'x')},
      {"<html>404 Not Found</html>", 404, "<html>404 Not Found</html>"},
      // The page on one line of the box and of the error file: its line breaks are blanks.
      {std::string(2000, ' ') + "\r\n", 200, std::string(2002, ' ')},
      {"", 200, ""},
      {std::nullopt, 0, "NIL"},
      // Error pages of any size and status, and a PDF that comes with an error status.
      {kPage, 200, kPage},
      {kPage, 500, kPage},
      {kPdf, 404, kPdf.substr(0, 8) + " " + kPdf.substr(9)},
      {"%PDF-" + std::string(995, 'x'), 200, "%PDF-" + std::string(995, 'x')},
  };
  for (const auto& c : kCases) {
    Step s;
    // With this file in place the check below proves that a refused answer also removes the
    // earlier PDF, which could otherwise be taken for the current one.
    test::Spit("out/constancia_20111111112.pdf", kPdf);  // an older download
    s.Run("20111111112", true, c.body, c.status);
    EXPECT_FALSE(FileExists("out/constancia_20111111112.pdf")) << c.status << c.shown.substr(0, 20);
    EXPECT_TRUE(s.test_run.opener.opened.empty());
    EXPECT_EQ(s.transcript(),
              "exclamation\tVORNPADRON 2.0 20200922\tError al traer Constancia de "
              "Inscripci\\xf3n 20111111112\\r\\n" +
                  c.shown + "\n");
    // Nothing separates the CUIT from the answer, so with an empty body the line ends right after
    // the CUIT.
    EXPECT_EQ(Slurp("vorncuiterro.txt"), "ERROR AL TRAER CONSTANCIA DE INSCRIPCION 20111111112" + c.shown + "\r\n");
  }
}

TEST(CertificateStepTest, APdfThatCannotBeSavedIsReportedAndNotOpened) {
  Step s;
  // The download itself succeeds here; only the write fails, so the report names the path and not
  // the answer.
  s.test_run.params.output_folder = "missing/";
  s.Run("20111111112", true, kPdf);
  EXPECT_FALSE(FileExists("missing/constancia_20111111112.pdf"));
  EXPECT_TRUE(s.test_run.opener.opened.empty());
  EXPECT_EQ(s.transcript(), "info\tVORNPADRON 2.0 20200922\tNO SE PUDO GRABAR missing/constancia_20111111112.pdf\n");
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "NO SE PUDO GRABAR missing/constancia_20111111112.pdf\r\n");
}

}  // namespace
}  // namespace vorn
