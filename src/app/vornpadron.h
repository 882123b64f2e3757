// One run answers one query: reads the parameter line, decodes the run parameters, clears the
// previous outputs and hands the CUIT to the padron query.
#ifndef VORN_APP_VORNPADRON_H_
#define VORN_APP_VORNPADRON_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "diag/diagnosis.h"
#include "enroll/enroll_request.h"
#include "platform/instance_lock.h"
#include "report/run.h"

namespace vorn {

// The certificate password for a run whose position 10 is empty: unlike the command line, which
// every local user can read while the program starts, the environment is its owner's.
inline constexpr const char* kPasswordVariable = "VORNPADRON_PASSWORD";

// The query of one CUIT (11 digits) for the represented CUIT.
using QueryFunction = std::function<void(const Run&, const std::string& represented_cuit, const std::string& cuit)>;

// The list run of position 7 "@FILE": the represented CUIT and the file name without "@".
using ListQueryFunction =
    std::function<void(const Run&, const std::string& represented_cuit, const std::string& list_name)>;

struct MainDependencies {
  Services services;
  // Claims the single-instance lock; on kUnavailable, problem says where it was to be made.
  std::function<InstanceClaim(std::string* problem)> claim_single_instance;
  // The represented CUIT from the PKCS#12 certificate (file, password), or nullopt.
  std::function<std::optional<std::string>(const std::string&, const std::string&)> certificate_cuit;
  QueryFunction query;
  ListQueryFunction list_query;
  // Settings that could not be read, one text each; the run reports them and ends.
  std::vector<std::string> settings_errors;
  std::string settings_file;  // the ini file read; empty when there was none
  // The diagnosis of position 1 "/DIAG"; returns the exit status.
  std::function<int(const Run&, const DiagnosisRequest&)> diagnose;
  // The value of kPasswordVariable, taken out of the environment at the start.
  std::string environment_password;
  // The values of the environment variables DEBUG ("si", any case: debug mode) and SOLICITARTKT
  // ("openssl", any case: the login request signed by the openssl tool); empty when unset.
  std::string debug_variable;
  std::string signing_variable;
  // The certificate modes of position 1 "/CSR" and "/PFX"; each returns the exit status.
  std::function<int(const Run&, const EnrollRequest&)> make_request;
  std::function<int(const Run&, const EnrollRequest&)> make_pfx;
};

// arguments: the command line without the program. Returns the exit status: 1 also when the
// previous results could not be removed or a failure could not be written to the error file.
// Unexpected faults pass through to the caller (see RunProgram).
int RunMain(const std::vector<std::string>& arguments, const MainDependencies& deps);

// RunMain inside the program-wide fault handler: returns 1 after a fault.
int RunProgram(const std::vector<std::string>& arguments, const MainDependencies& deps);

}  // namespace vorn

#endif  // VORN_APP_VORNPADRON_H_
