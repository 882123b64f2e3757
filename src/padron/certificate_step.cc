#include "padron/certificate_step.h"

#include "common/files.h"
#include "common/run_context.h"
#include "padron/document_opener.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace vorn {
namespace {

// An answer this short is an error page, not a certificate.
constexpr size_t kSmallestCertificate = 1001;

}  // namespace

void DownloadCertificate(const RunContext& ctx, const std::string& cuit, const std::string& generate_pdf,
                         const std::string& show_pdf, const std::string& environment, const CertificateFetch& fetch,
                         DocumentOpener& opener) {
  if (generate_pdf != "S") return;
  if (!environment.starts_with("P") && !cuit.ends_with("2")) return;

  std::string pdf = ctx.CPATHOUT + "constancia_" + cuit + ".pdf";
  long status = 0;
  std::optional<std::string> body = fetch(cuit, &status);
  // Servers answer errors with pages of any size and any status; only a PDF is saved and opened.
  if (body && status == 200 && body->starts_with("%PDF-") && body->size() >= kSmallestCertificate) {
    if (ReplaceFile(pdf, *body + "\r\n", 0644) != ReplaceResult::kDone) {
      RemoveFile(pdf);
      ReportUnsavedFile(ctx, pdf);
      return;
    }
    if (show_pdf == "S") opener.Open(pdf);
    return;
  }
  // An older certificate of the same CUIT would pass for this run's.
  RemoveFile(pdf);
  std::string shown = body ? *body : "NIL";
  ctx.dialogs().MSGEXCLAMATION("Error al traer Constancia de Inscripci\xF3n " + cuit + "\r\n" + shown, ctx.CVERSION);
  LogError(ctx, "ERROR AL TRAER CONSTANCIA DE INSCRIPCION " + cuit + shown);
}

}  // namespace vorn
