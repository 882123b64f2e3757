#include "diag/diagnosis.h"

#include "diag/checks.h"
#include "diag/report.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "report/run.h"

namespace vorn {

int RunDiagnosis(const Run& run, const DiagnosisRequest& request) {
  const std::string file = run.params.output_folder + kDiagnosisFile;
  // The previous report goes first: should this one not be written, an older "all OK" left in
  // its place would pass for today's result.
  RemoveFile(file);
  DiagReport report;
  CheckSettings(report, request.settings_file, request.settings_errors);
  const std::string certificate_cuit = CheckCertificate(report, run, request.stated_environment);
  CheckRepresentedCuit(report, run, certificate_cuit);
  CheckOpensslTool(report);
  CheckHosts(report, run);
  CheckTicketFiles(report, run);

  // Unlike the program's other whole-file writes, the report carries no end byte, so that any
  // viewer shows it as it is.
  const std::string text = report.Text(run.params.version, LocalTimeText(run.clock().NowMillis()));
  const bool written = WriteFreshFile(file, text, 0644);
  const bool ok = written && report.all_ok();
  if (request.show_box) {
    std::string summary = report.Summary(file);
    if (!written) summary += "\r\nNO SE PUDO ESCRIBIR " + file;
    if (ok) {
      run.report.Info(summary);
    } else {
      run.report.Exclamation(summary);
    }
  }
  return ok ? kDiagnosisOk : kDiagnosisFailed;
}

}  // namespace vorn
