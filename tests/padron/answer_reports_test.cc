#include "padron/answer_reports.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

TEST(AnswerReportsTest, SilentModeHidesTheBoxesButNotTheLines) {
  const std::vector<AnswerReport> kReports = {
      {"ERROR: \r\nNo existe persona con ese Id", "ERROR FAULTSTRING: No existe persona con ese Id"},
      {"ERROR CONSTANCIA: a", "ERROR CONSTANCIA: a"}};
  for (bool silent : {false, true}) {
    test::TempDir dir;
    test::TestRun test_run;
    test_run.params.silent = silent;
    ShowAnswerReports(test_run.run(), kReports);
    EXPECT_EQ(test_run.transcript(),
              silent ? ""
                     : "exclamation\tVORNPADRON 2.0 20200922\tERROR: \\r\\nNo existe persona con ese Id\n"
                       "exclamation\tVORNPADRON 2.0 20200922\tERROR CONSTANCIA: a\n");
    EXPECT_EQ(test::Slurp("vorncuiterro.txt"),
              "ERROR FAULTSTRING: No existe persona con ese Id\r\nERROR CONSTANCIA: a\r\n");
  }
}

}  // namespace
}  // namespace vorn
