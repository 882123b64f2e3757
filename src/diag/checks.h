// The groups of checks of the diagnosis, each adding its lines to the report.
#ifndef VORN_DIAG_CHECKS_H_
#define VORN_DIAG_CHECKS_H_

#include <openssl/x509.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/run_parameters.h"
#include "diag/report.h"

namespace vorn {

struct Run;

// The settings file: read, and each value that could not be used.
void CheckSettings(DiagReport& report, const std::string& settings_file, const std::vector<std::string>& errors);

// The PKCS#12 file of position 3 with the password of position 10: readable, opened, its key,
// subject, serialNumber CUIT, issuer and validity, and the environment its issuer made it for
// against the one stated (none: only reported). Returns the CUIT of the subject, empty when
// there is none.
std::string CheckCertificate(DiagReport& report, const Run& run, std::optional<Environment> stated_environment);

// The environment AFIP issued the certificate for (judged by its issuer) against the one the user
// stated: the other environment's WSAA refuses it as untrusted.
void CheckCertificateEnvironment(DiagReport& report, const X509_NAME* issuer,
                                 std::optional<Environment> stated_environment);

// The represented CUIT as a query would take it: the setting, else the certificate's.
void CheckRepresentedCuit(DiagReport& report, const Run& run, const std::string& certificate_cuit);

// The openssl tool that the extraction runs: where it is found and its version.
void CheckOpensslTool(DiagReport& report);

// WSAA and padron of homologation and production: name, connection, TLS, the server's clock and
// the service itself (WSAA's description of loginCms, padron's dummy). Each exchange is bounded
// by the connect_timeout setting.
void CheckHosts(DiagReport& report, const Run& run);

// The cached access tickets in the output folder: service, environment, expiry.
void CheckTicketFiles(DiagReport& report, const Run& run);

// AFIP refuses requests whose times are off; more than this between the server's clock and ours
// is a failure.
inline constexpr std::int64_t kMaxClockSkewSeconds = 120;

// The server's clock (an HTTP Date, whole seconds) minus ours, in whole seconds.
std::int64_t ClockSkewSeconds(std::int64_t server_seconds, std::int64_t our_millis);

}  // namespace vorn

#endif  // VORN_DIAG_CHECKS_H_
