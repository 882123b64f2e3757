#include "padron/constancia_step.h"

#include "common/text.h"
#include "padron/fetch_constancia.h"
#include "platform/dialogs.h"
#include "platform/document_opener.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "report/run.h"

namespace vorn {
namespace {

// An answer this short is an error page, not a certificate.
constexpr size_t kSmallestCertificate = 1001;

}  // namespace

void SaveConstancia(const Run& run, const std::string& cuit) {
  if (!run.params.fetch_constancia) return;
  if (run.params.environment != Environment::kProduction && !cuit.ends_with("2")) return;

  const std::string pdf = run.params.output_folder + "constancia_" + cuit + ".pdf";
  long status = 0;
  std::optional<std::string> body = FetchConstancia(run, cuit, &status);
  // Servers answer errors with pages of any size and any status; only a PDF is saved and opened.
  if (body && status == 200 && body->starts_with("%PDF-") && body->size() >= kSmallestCertificate) {
    if (ReplaceFile(pdf, *body + "\r\n", 0644) != ReplaceResult::kDone) {
      RemoveFile(pdf);
      run.report.ReportUnsavedFile(pdf);
      return;
    }
    if (run.params.open_constancia) run.opener().Open(pdf);
    return;
  }
  // An older certificate of the same CUIT would pass for this run's.
  RemoveFile(pdf);
  // The server's page, on one line: its own line breaks would pass for the program's.
  std::string shown = body ? BlankControlBytes(*body) : "NIL";
  run.report.Exclamation("Error al traer Constancia de Inscripci\xF3n " + cuit + "\r\n" + shown);
  run.report.LogError("ERROR AL TRAER CONSTANCIA DE INSCRIPCION " + cuit + shown);
}

}  // namespace vorn
