/*
 * Walks the reports in order, and the silent setting skips only the box, never the line for the
 * error file.
 */
#include "padron/answer_reports.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "report/run.h"

namespace vorn {

void ShowAnswerReports(const Run& run, const std::vector<AnswerReport>& reports) {
  for (const AnswerReport& report : reports) {
    if (!run.params.silent) run.report.Exclamation(report.box);
    run.report.LogError(report.line);
  }
}

}  // namespace vorn
