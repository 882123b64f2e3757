// The query's optional last step: save the registration certificate PDF and maybe open it.
#ifndef VORN_PADRON_CERTIFICATE_STEP_H_
#define VORN_PADRON_CERTIFICATE_STEP_H_

#include <functional>
#include <optional>
#include <string>

namespace vorn {

struct RunContext;
class DocumentOpener;

// What TRAERCONSTANCIA gives for a CUIT.
using CertificateFetch = std::function<std::optional<std::string>(const std::string& cuit)>;

// Runs when generate_pdf is "S" and the environment begins with "P" or the CUIT ends in "2".
// A body longer than 1000 bytes replaces CPATHOUT + "constancia_" + cuit + ".pdf" (written with
// WRITEFILE, so a CR LF follows it) and is opened when show_pdf is "S"; anything else is reported
// with a box shown whatever the silent setting, and a line in the error file.
void DownloadCertificate(const RunContext& ctx, const std::string& cuit, const std::string& generate_pdf,
                         const std::string& show_pdf, const std::string& environment, const CertificateFetch& fetch,
                         DocumentOpener& opener);

}  // namespace vorn

#endif  // VORN_PADRON_CERTIFICATE_STEP_H_
