// The query's optional last step: save the registration certificate PDF and maybe open it.
#ifndef VORN_PADRON_CERTIFICATE_STEP_H_
#define VORN_PADRON_CERTIFICATE_STEP_H_

#include <functional>
#include <optional>
#include <string>

namespace vorn {

struct RunContext;
class DocumentOpener;

// What TRAERCONSTANCIA gives for a CUIT, and the HTTP status of the answer (0 without one).
using CertificateFetch = std::function<std::optional<std::string>(const std::string& cuit, long* status)>;

// Runs when generate_pdf is "S" and the environment begins with "P" or the CUIT ends in "2".
// A PDF (status 200, a body longer than 1000 bytes that begins with "%PDF-") replaces
// CPATHOUT + "constancia_" + cuit + ".pdf" (with a CR LF after it, as a line file would hold it)
// and is opened when show_pdf is "S". Anything else, an error page of any size included, is
// reported with a box shown whatever the silent setting and a line in the error file, and leaves
// no PDF of that CUIT behind. A PDF that cannot be saved whole is reported as an unsaved file.
void DownloadCertificate(const RunContext& ctx, const std::string& cuit, const std::string& generate_pdf,
                         const std::string& show_pdf, const std::string& environment, const CertificateFetch& fetch,
                         DocumentOpener& opener);

}  // namespace vorn

#endif  // VORN_PADRON_CERTIFICATE_STEP_H_
