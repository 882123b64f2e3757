#include "padron/answer_reports.h"

#include "common/files.h"
#include "common/run_context.h"
#include "platform/dialogs.h"

namespace vorn {

void ShowAnswerReports(const RunContext& ctx, const std::vector<AnswerReport>& reports) {
  for (const AnswerReport& report : reports) {
    if (!ctx.LSILENCIOSO) ctx.dialogs().MSGEXCLAMATION(report.box, ctx.CVERSION);
    LogError(ctx, report.line);
  }
}

}  // namespace vorn
