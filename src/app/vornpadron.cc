#include "app/vornpadron.h"

#include <cstdlib>
#include <new>

#include "app/fault_handler.h"
#include "app/param_line.h"
#include "app/texts.h"
#include "common/fault.h"
#include "common/files.h"
#include "common/settings.h"
#include "common/text.h"
#include "padron/cuit_list_file.h"
#include "platform/dialogs.h"

namespace vorn {
namespace {

// Names in the output folder that a run clears without writing them.
constexpr const char* kClearedNames[] = {"pedido.xml", "respuesta.xml", "xmlrequest.xml", "xmlrequestfirmado.xml",
                                         "xmlresponse.xml"};

bool DebugRequested() {
  const char* value = std::getenv("DEBUG");
  return value && UpperAscii(value) == "SI";
}

// The represented CUIT: the setting when given, else the certificate's serialNumber.
std::optional<std::string> RepresentedCuit(const RunContext& ctx, const MainDependencies& deps) {
  if (!ctx.settings().cuit_representada.empty()) return ctx.settings().cuit_representada;
  if (!deps.certificate_cuit) return std::nullopt;
  return deps.certificate_cuit(ctx.CCERTIFICADO, ctx.CCERTIFICADOPASSWORD);
}

// Empty, or zeros only: the number 0.
bool IsZero(std::string_view value) { return value.find_first_not_of('0') == std::string_view::npos; }

// Exit status 1 marks the ends that a calling program must not take for a finished run.
constexpr int kFailedRun = 1;

int Run(RunContext& ctx, const std::vector<std::string>& arguments, const MainDependencies& deps) {
  Dialogs& dialogs = ctx.dialogs();
  ctx.CVERSION = kVersion;
  const BuildStamp build = ThisBuild();

  ctx.LDEBUG = DebugRequested();
  if (ctx.LDEBUG) dialogs.MSGBOX("MODO DEBUG", ctx.CVERSION);

  const std::string line = BuildParameterLine(arguments);
  ParamList params;
  // Only a silent mode written on the line hides the diagnosis box: someone who types /DIAG alone
  // wants to see the outcome, and the default of position 4 is silence.
  bool silence_asked = false;
  if (line.empty()) {
    params[0] = "/H";
  } else {
    params = SplitParameterLine(line);
    silence_asked = IsYes(params[3]);
    ApplyDefaults(params);
    if (ctx.LDEBUG && !dialogs.MSGYESNO(DebugSummary(params), "DEBUG... \xBF" "CONTINUA?")) return 0;
  }

  if (IsHelpRequest(params[0])) {
    dialogs.MSGBOX(HelpText(ctx.CVERSION, build), HelpTitle(ctx.CVERSION, build));
    return 0;
  }
  if (IsVersionRequest(params[0])) {
    dialogs.MSGBOX(VersionText(ctx.CVERSION, build), HelpTitle(ctx.CVERSION, build));
    return 0;
  }

  ctx.CCERTIFICADO = params[2];
  ctx.LSILENCIOSO = IsYes(params[3]);
  const std::string genera_pdf = params[4];
  const std::string abre_pdf = params[5];
  std::string cuit = params[6];
  ctx.CPATHIN = NormaliseFolder(params[7]);
  ctx.CPATHOUT = NormaliseFolder(params[8]);
  ctx.CCERTIFICADOPASSWORD = params[9];
  ctx.LXMLDIFERENCIADO = IsYes(params[10]);
  ctx.CTIPOSERVIDOR = params[0] == "1" ? "P" : "H";

  // The diagnosis reads the same positions as a query and leaves the query's outputs alone.
  if (IsDiagnosisRequest(params[0])) {
    if (!deps.diagnose) return 0;
    return deps.diagnose(ctx, DiagnosisRequest{deps.settings_file, deps.settings_errors, !silence_asked});
  }

  ctx.CFILESALIDA = ctx.CPATHOUT + "vorncuit.csv";
  ctx.CFILESALIDAIMP = ctx.CPATHOUT + "vorncuitimp.csv";
  ctx.CFILEERROR = ctx.CPATHOUT + "vorncuiterro.txt";

  // The previous run's results go first, so that a failed run never leaves them behind. Results
  // that stay would be read as this run's: the run ends as failed.
  for (const std::string& file : {ctx.CFILESALIDA, ctx.CFILESALIDAIMP, ctx.CFILEERROR})
    if (!BORRA(ctx, file)) return kFailedRun;
  for (const char* name : kClearedNames)
    if (!BORRA(ctx, ctx.CPATHOUT + name)) return kFailedRun;

  if (!deps.settings_errors.empty()) {
    for (const std::string& error : deps.settings_errors) {
      dialogs.MSGEXCLAMATION(error, ctx.CVERSION);
      LogError(ctx, error);
    }
    return 0;
  }

  // A FIFO or device in its place would hold the run in the first read; a folder is no file.
  if (!IsRegularFile(ctx.CCERTIFICADO)) {
    dialogs.MSGEXCLAMATION("FALTA ARCHIVO CERTIFICADO\r\n" + ctx.CCERTIFICADO, ctx.CVERSION);
    LogError(ctx, "FALTA ARCHIVO CERTIFICADO");
    return 0;
  }

  const std::optional<std::string> represented = RepresentedCuit(ctx, deps);
  if (!represented) {
    dialogs.MSGEXCLAMATION("NO SE PUDO DETERMINAR LA CUIT REPRESENTADA", ctx.CVERSION);
    LogError(ctx, "NO SE PUDO DETERMINAR LA CUIT REPRESENTADA");
    return 0;
  }
  ctx.represented_cuit = *represented;

  // "@FILE" asks for every CUIT of a file; any other value takes the single query's road.
  if (deps.list_query && IsCuitListArgument(cuit)) {
    deps.list_query(ctx, cuit.substr(1), ctx.represented_cuit, ctx.CTIPOSERVIDOR, ctx.LDEBUG);
    return 0;
  }

  if (cuit.empty()) {
    std::optional<std::string> typed = dialogs.INPUTWINDOW("Ingrese CUIT sin separadores", "CUIT", "0", 11);
    // Cancelled, or the window's initial 0 confirmed: nothing to query and nothing to report.
    if (!typed || IsZero(TrimValue(*typed))) return 0;
    cuit = *typed;
  }
  const std::optional<std::string> digits = CuitDigits(cuit);
  if (!digits) {
    const std::string text = "CUIT INVALIDA: " + BlankControlBytes(cuit);
    dialogs.MSGEXCLAMATION(text, ctx.CVERSION);
    LogError(ctx, text);
    return 0;
  }
  cuit = *digits;

  deps.query(ctx, cuit, genera_pdf, abre_pdf, ctx.represented_cuit, ctx.CTIPOSERVIDOR, ctx.LDEBUG);
  return 0;
}

}  // namespace

int MAIN(const std::vector<std::string>& arguments, const MainDependencies& deps) {
  Dialogs& dialogs = *deps.services.dialogs;
  if (deps.claim_single_instance) {
    std::string problem;
    switch (deps.claim_single_instance(&problem)) {
      case InstanceClaim::kClaimed:
        break;
      case InstanceClaim::kRunning:
        dialogs.MSGSTOP("Program is already running!", "");
        return kFailedRun;
      case InstanceClaim::kUnavailable:
        // Not another run: saying so would send the caller waiting for one that does not exist.
        dialogs.MSGSTOP("NO SE PUDO CREAR EL BLOQUEO DE INSTANCIA UNICA\r\n" + problem, "");
        return kFailedRun;
    }
  }

  RunContext ctx;
  ctx.services = deps.services;
  const int status = Run(ctx, arguments, deps);
  // A failure that not even the error file records must at least show in the exit status.
  return ctx.error_line_lost ? kFailedRun : status;
}

int RunProgram(const std::vector<std::string>& arguments, const MainDependencies& deps) {
  try {
    return MAIN(arguments, deps);
  } catch (const FaultError& error) {
    return HandleFault(*deps.services.dialogs, error.fault());
  } catch (const EndRun& end) {
    return end.status;
  } catch (const std::bad_alloc&) {
    return HandleFault(*deps.services.dialogs, {false, "MEMORY", 8, "Insufficient memory", "vornpadron"});
  } catch (const std::exception& error) {
    return HandleFault(*deps.services.dialogs, {false, "RUNTIME", 0, error.what(), "vornpadron"});
  }
}

}  // namespace vorn
