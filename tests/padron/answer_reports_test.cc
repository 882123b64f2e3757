#include "padron/answer_reports.h"

#include <gtest/gtest.h>

#include "common/run_context.h"
#include "platform/dialogs_script.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

TEST(AnswerReportsTest, SilentModeHidesTheBoxesButNotTheLines) {
  const std::vector<AnswerReport> kReports = {{"ERROR: \r\nNo existe persona con ese Id",
                                               "ERROR FAULTSTRING: No existe persona con ese Id"},
                                              {"ERROR CONSTANCIA: a", "ERROR CONSTANCIA: a"}};
  for (bool silent : {false, true}) {
    test::TempDir dir;
    ScriptDialogs dialogs("", "");
    RunContext ctx;
    ctx.services.dialogs = &dialogs;
    ctx.CVERSION = "VORNPADRON 2.0 20200922";
    ctx.CFILEERROR = "vorncuiterro.txt";
    ctx.LSILENCIOSO = silent;
    ShowAnswerReports(ctx, kReports);
    EXPECT_EQ(dialogs.transcript(), silent ? ""
                                           : "exclamation\tVORNPADRON 2.0 20200922\tERROR: \\r\\nNo existe persona con ese Id\n"
                                             "exclamation\tVORNPADRON 2.0 20200922\tERROR CONSTANCIA: a\n");
    EXPECT_EQ(test::Slurp("vorncuiterro.txt"),
              "ERROR FAULTSTRING: No existe persona con ese Id\r\nERROR CONSTANCIA: a\r\n");
  }
}

}  // namespace
}  // namespace vorn
