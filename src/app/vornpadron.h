// MAIN: one run answers one query. Reads the parameter line, fills the run context, clears the
// previous outputs and hands the CUIT to the padron query.
#ifndef VORN_APP_VORNPADRON_H_
#define VORN_APP_VORNPADRON_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/run_context.h"
#include "diag/diagnosis.h"
#include "platform/instance_lock.h"

namespace vorn {

// TRAIGODATOSCUIT as MAIN calls it: CUIT to query, generate-PDF flag, show-PDF flag, represented
// CUIT, environment code, debug flag. Its result is not looked at.
using QueryFunction = std::function<void(RunContext&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, bool)>;

// The list run of position 7 "@FILE": the file name without "@", represented CUIT, environment
// code, debug flag.
using ListQueryFunction =
    std::function<void(RunContext&, const std::string&, const std::string&, const std::string&, bool)>;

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
  std::function<int(RunContext&, const DiagnosisRequest&)> diagnose;
};

// arguments: the command line without the program. Returns the exit status: 1 also when the
// previous results could not be removed or a failure could not be written to the error file.
// Unexpected faults and EndRun pass through to the caller (see RunProgram).
int MAIN(const std::vector<std::string>& arguments, const MainDependencies& deps);

// MAIN inside the program-wide fault handler: returns 1 after a fault.
int RunProgram(const std::vector<std::string>& arguments, const MainDependencies& deps);

}  // namespace vorn

#endif  // VORN_APP_VORNPADRON_H_
