#include "app/vornpadron.h"

#include <new>

#include "app/fault_handler.h"
#include "app/param_line.h"
#include "app/texts.h"
#include "common/fault.h"
#include "common/settings.h"
#include "common/text.h"
#include "padron/cuit_list_file.h"
#include "padron/persona_list_query.h"
#include "padron/result_files.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "report/missing_file.h"
#include "report/run_report.h"

namespace vorn {
namespace {

// Names in the output folder that a run clears without writing them.
constexpr const char* kClearedNames[] = {"pedido.xml", "respuesta.xml", "xmlrequest.xml", "xmlrequestfirmado.xml",
                                         "xmlresponse.xml"};

// The represented CUIT: the setting when given, else the certificate's serialNumber.
std::optional<std::string> RepresentedCuit(const RunParameters& params, const MainDependencies& deps) {
  const Settings& settings = *deps.services.settings;
  if (!settings.cuit_representada.empty()) return settings.cuit_representada;
  if (!deps.certificate_cuit) return std::nullopt;
  return deps.certificate_cuit(params.pfx_file, params.pfx_password);
}

// Empty, or zeros only: the number 0.
bool IsZero(std::string_view value) { return value.find_first_not_of('0') == std::string_view::npos; }

// Exit status 1 marks the ends that a calling program must not take for a finished run.
constexpr int kFailedRun = 1;

RunParameters ParametersOf(const ParamList& params, const MainDependencies& deps, bool debug,
                           bool password_from_environment) {
  RunParameters p;
  p.version = kVersion;
  p.debug = debug;
  p.external_signing = UpperAscii(deps.signing_variable) == "OPENSSL";
  p.environment = params[0] == "1" ? Environment::kProduction : Environment::kHomologation;
  p.pfx_file = params[2];
  p.silent = IsYes(params[3]);
  p.fetch_constancia = params[4] == "S";
  p.open_constancia = params[5] == "S";
  p.cuit = params[6];
  p.input_folder = NormaliseFolder(params[7]);
  p.output_folder = NormaliseFolder(params[8]);
  p.pfx_password = params[9];
  p.password_from_environment = password_from_environment;
  p.keep_answers = IsYes(params[10]);
  p.records_file = p.output_folder + "vorncuit.csv";
  p.taxes_file = p.output_folder + "vorncuitimp.csv";
  p.error_file = p.output_folder + "vorncuiterro.txt";
  p.json_file = p.output_folder + "vorncuit.json";
  return p;
}

// What a mode reads of the line besides the run's parameters.
struct ModeLine {
  const ParamList& positions;
  bool show_box;  // a silent mode was not written on the line (see RunMain)
};

// The query of a decoded line: the previous results cleared, the settings and the certificate
// checked, then one CUIT or a list asked for.
int Query(const Run& run, const MainDependencies& deps, const ModeLine& /*line*/) {
  const RunParameters& params = run.params;
  RunReport& report = run.report;

  // The previous run's results go first, and the unfinished records of a list run killed on the
  // way, so that a failed run never leaves them behind. Results that stay would be read as this
  // run's: the run ends as failed.
  // The JSON results go whatever the setting says now: a file of an earlier run made with it on
  // would pass for this run's.
  for (const std::string& file :
       {params.records_file, params.taxes_file, params.error_file, UnfinishedListFile(params.records_file),
        UnfinishedListFile(params.taxes_file), params.json_file, UnfinishedListFile(params.json_file)})
    if (!report.RemoveOrReport(file)) return kFailedRun;
  for (const char* name : kClearedNames)
    if (!report.RemoveOrReport(params.output_folder + name)) return kFailedRun;

  if (!deps.settings_errors.empty()) {
    for (const std::string& error : deps.settings_errors) {
      report.Exclamation(error);
      report.LogError(error);
    }
    return 0;
  }

  // A FIFO or device in its place would hold the run in the first read; a folder is no file.
  if (!IsRegularFile(params.pfx_file)) {
    report.Exclamation(MissingFileText("FALTA ARCHIVO CERTIFICADO", params.pfx_file));
    report.LogError("FALTA ARCHIVO CERTIFICADO");
    return 0;
  }

  const std::optional<std::string> represented = RepresentedCuit(params, deps);
  if (!represented) {
    report.Exclamation("NO SE PUDO DETERMINAR LA CUIT REPRESENTADA");
    report.LogError("NO SE PUDO DETERMINAR LA CUIT REPRESENTADA");
    return 0;
  }

  // "@FILE" asks for every CUIT of a file; any other value takes the single query's road.
  std::string cuit = params.cuit;
  if (deps.list_query && IsCuitListArgument(cuit)) {
    deps.list_query(run, *represented, cuit.substr(1));
    return 0;
  }

  if (cuit.empty()) {
    std::optional<std::string> typed = run.dialogs().Input("Ingrese CUIT sin separadores", "CUIT", "0", 11);
    // Cancelled, or the window's initial 0 confirmed: nothing to query and nothing to report.
    if (!typed || IsZero(TrimValue(*typed))) return 0;
    cuit = *typed;
  }
  const std::optional<std::string> digits = CuitDigits(cuit);
  if (!digits) {
    const std::string text = "CUIT INVALIDA: " + BlankControlBytes(cuit);
    report.Exclamation(text);
    report.LogError(text);
    return 0;
  }
  deps.query(run, *represented, *digits);
  return 0;
}

// Position 2 of a diagnosis: the environment the certificate is meant for, written like
// position 1 of a query; nothing when it is not written.
std::optional<Environment> StatedEnvironment(std::string_view position2) {
  if (position2 == "1") return Environment::kProduction;
  if (position2 == "0") return Environment::kHomologation;
  return std::nullopt;
}

// The certificate modes; like the diagnosis, they leave the query's outputs alone.
int Enroll(const Run& run, const MainDependencies& deps, const ModeLine& line) {
  const ParamList& positions = line.positions;
  if (!deps.settings_errors.empty()) {
    for (const std::string& error : deps.settings_errors) {
      run.report.Exclamation(error);
      run.report.LogError(error);
    }
    return kEnrollRefused;
  }
  const EnrollRequest request{positions[1], positions[2], positions[7], positions[8], line.show_box};
  const auto& mode = IsCsrRequest(positions[0]) ? deps.make_request : deps.make_pfx;
  return mode ? mode(run, request) : kEnrollRefused;
}

// The diagnosis reads the same positions as a query and leaves the query's outputs alone.
int Diagnose(const Run& run, const MainDependencies& deps, const ModeLine& line) {
  const DiagnosisRequest request{deps.settings_file, deps.settings_errors, line.show_box,
                                 StatedEnvironment(line.positions[1])};
  return deps.diagnose ? deps.diagnose(run, request) : 0;
}

// The modes that position 1 asks for by name; any other value is a query.
struct Mode {
  bool (*asked)(std::string_view position1);
  int (*run)(const Run&, const MainDependencies&, const ModeLine&);
};
constexpr Mode kModes[] = {
    {IsDiagnosisRequest, Diagnose},
    {IsCsrRequest, Enroll},
    {IsPfxRequest, Enroll},
};

}  // namespace

int RunMain(const std::vector<std::string>& arguments, const MainDependencies& deps) {
  Dialogs& dialogs = *deps.services.dialogs;
  if (deps.claim_single_instance) {
    std::string problem;
    switch (deps.claim_single_instance(&problem)) {
      case InstanceClaim::kClaimed: break;
      case InstanceClaim::kRunning: dialogs.Stop("Program is already running!", ""); return kFailedRun;
      case InstanceClaim::kUnavailable:
        // Not another run: saying so would send the caller waiting for one that does not exist.
        dialogs.Stop("NO SE PUDO CREAR EL BLOQUEO DE INSTANCIA UNICA\r\n" + problem, "");
        return kFailedRun;
    }
  }

  const bool debug = UpperAscii(deps.debug_variable) == "SI";
  if (debug) dialogs.Info("MODO DEBUG", kVersion);

  const std::string line = BuildParameterLine(arguments);
  ParamList positions;
  // Only a silent mode written on the line hides the diagnosis box: someone who types /DIAG alone
  // wants to see the outcome, and the default of position 4 is silence.
  bool silence_asked = false;
  bool password_from_environment = false;
  if (line.empty()) {
    positions[0] = "/H";
  } else {
    positions = SplitParameterLine(line);
    silence_asked = IsYes(positions[3]);
    ApplyDefaults(positions);
    // Before the summary, which shows that a password is there (masked) whichever way it came.
    if (positions[9].empty() && !deps.environment_password.empty()) {
      positions[9] = deps.environment_password;
      password_from_environment = true;
    }
    if (debug && !dialogs.YesNo(DebugSummary(positions), "DEBUG... \277CONTINUA?")) return 0;
  }

  const BuildStamp build = ThisBuild();
  if (IsHelpRequest(positions[0])) {
    dialogs.Info(HelpText(kVersion, build), HelpTitle(kVersion, build));
    return 0;
  }
  if (IsVersionRequest(positions[0])) {
    dialogs.Info(VersionText(kVersion, build), HelpTitle(kVersion, build));
    return 0;
  }

  const RunParameters params = ParametersOf(positions, deps, debug, password_from_environment);
  RunReport report(dialogs, params.version, params.error_file);
  const Run run{params, deps.services, report};
  auto mode = Query;
  for (const Mode& row : kModes)
    if (row.asked(positions[0])) {
      mode = row.run;
      break;
    }
  const int status = mode(run, deps, {positions, !silence_asked});
  // A failure that not even the error file records must at least show in the exit status.
  return report.line_lost() ? kFailedRun : status;
}

int RunProgram(const std::vector<std::string>& arguments, const MainDependencies& deps) {
  try {
    return RunMain(arguments, deps);
  } catch (const FaultError& error) {
    return HandleFault(*deps.services.dialogs, *deps.services.clock, error.fault());
  } catch (const std::bad_alloc&) {
    return HandleFault(*deps.services.dialogs, *deps.services.clock,
                       {"MEMORY", 8, "Insufficient memory", "vornpadron"});
  } catch (const std::exception& error) {
    return HandleFault(*deps.services.dialogs, *deps.services.clock, {"RUNTIME", 0, error.what(), "vornpadron"});
  }
}

}  // namespace vorn
