#include "padron/certificate_step.h"

#include "common/files.h"
#include "common/run_context.h"
#include "common/text.h"
#include "padron/document_opener.h"
#include "platform/dialogs.h"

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
  std::optional<std::string> body = fetch(cuit);
  if (body && !IsBlank(*body) && body->size() >= kSmallestCertificate) {
    RemoveFile(pdf);
    WRITEFILE(pdf, *body);
    if (show_pdf == "S") opener.Open(pdf);
    return;
  }
  std::string shown = body ? *body : "NIL";
  ctx.dialogs().MSGEXCLAMATION("Error al traer Constancia de Inscripci\xF3n " + cuit + "\r\n" + shown, ctx.CVERSION);
  LogError(ctx, "ERROR AL TRAER CONSTANCIA DE INSCRIPCION " + cuit + shown);
}

}  // namespace vorn
