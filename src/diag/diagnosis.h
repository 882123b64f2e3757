// The diagnosis run (position 1 "/DIAG"): checks the settings, the certificate, the represented
// CUIT, the openssl tool, every AFIP host of both environments and the cached tickets, without
// asking WSAA for anything (a loginCms would spend the user's ticket window), and reports it.
#ifndef VORN_DIAG_DIAGNOSIS_H_
#define VORN_DIAG_DIAGNOSIS_H_

#include <optional>
#include <string>
#include <vector>

#include "common/run_parameters.h"

namespace vorn {

struct Run;

struct DiagnosisRequest {
  std::string settings_file;                 // the ini file that was read; empty when there was none
  std::vector<std::string> settings_errors;  // the values that could not be used
  bool show_box = true;
  // Position 2 "1" or "0": the environment the certificate is to be used in. A certificate that
  // AFIP issued for the other one is then a failure; without it, only reported.
  std::optional<Environment> stated_environment;
};

// Exit status of a diagnosis run: every check passed, or at least one did not.
inline constexpr int kDiagnosisOk = 0;
inline constexpr int kDiagnosisFailed = 2;

// Reads the positions of a query (certificate, password, folders). Writes vorndiag.txt in the
// output folder, shows the summary box when asked, and returns the exit status.
int RunDiagnosis(const Run& run, const DiagnosisRequest& request);

}  // namespace vorn

#endif  // VORN_DIAG_DIAGNOSIS_H_
