#include "diag/diagnosis.h"

#include <cstdio>

#include "common/files.h"
#include "common/run_context.h"
#include "diag/checks.h"
#include "diag/report.h"
#include "platform/clock.h"
#include "platform/dialogs.h"

namespace vorn {

std::string LocalTimeText(std::int64_t unix_millis) {
  const LocalDateTime t = ToLocal(unix_millis);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                t.second);
  return text;
}

int RunDiagnosis(RunContext& ctx, const DiagnosisRequest& request) {
  DiagReport report;
  CheckSettings(report, request.settings_file, request.settings_errors);
  const std::string certificate_cuit = CheckCertificate(report, ctx);
  CheckRepresentedCuit(report, ctx, certificate_cuit);
  CheckOpensslTool(report);
  CheckHosts(report, ctx);
  CheckTicketFiles(report, ctx);

  const std::string file = ctx.CPATHOUT + kDiagnosisFile;
  // Unlike the program's other whole-file writes, the report carries no end byte, so that any
  // viewer shows it as it is.
  const bool written = WriteFreshFile(file, report.Text(ctx.CVERSION, LocalTimeText(ctx.clock().NowMillis())), 0644);
  const bool ok = written && report.all_ok();
  if (request.show_box) {
    std::string summary = report.Summary(file);
    if (!written) summary += "\r\nNO SE PUDO ESCRIBIR " + file;
    if (ok) {
      ctx.dialogs().MSGBOX(summary, ctx.CVERSION);
    } else {
      ctx.dialogs().MSGEXCLAMATION(summary, ctx.CVERSION);
    }
  }
  return ok ? kDiagnosisOk : kDiagnosisFailed;
}

}  // namespace vorn
