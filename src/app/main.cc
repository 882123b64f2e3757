// The process entry: wires the real platform services and runs the program inside the fault
// handler.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/certificate_cuit.h"
#include "app/param_line.h"
#include "app/settings_loader.h"
#include "app/vornpadron.h"
#include "diag/diagnosis.h"
#include "enroll/certificate_modes.h"
#include "padron/persona_list_query.h"
#include "padron/query_taxpayer.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/dialogs_factory.h"
#include "platform/document_opener.h"
#include "platform/environment.h"
#include "platform/instance_lock.h"
#include "platform/openssl_setup.h"
#include "platform/paths.h"
#include "soap/http_client_curl.h"

int main(int argc, char** argv) {
  using namespace vorn;
  SetUpOpenSsl();
  const std::vector<std::string> arguments =
      TakeProgramArguments(argc, argv, SplitWindowsCommandLine, PasswordArgumentBytes);

  // Taken out of the environment whether it is used or not: the programs the run starts (openssl,
  // the document viewer) have no business with it.
  const std::string environment_password = TakeEnvironmentVariable(kPasswordVariable).value_or("");

  LoadedSettings loaded = LoadSettings({kSettingsFile, ProgramFolder() + kSettingsFile}, std::getenv);
  SetProcessTimeZone(loaded.settings.timezone);
  std::unique_ptr<Dialogs> dialogs = MakeDialogs(loaded.settings);
  std::unique_ptr<HttpClient> http = MakeCurlHttpClient(loaded.settings);
  SystemClock clock;

  MainDependencies deps;
  deps.services = {dialogs.get(), &clock, http.get(), &loaded.settings, &SystemDocumentOpener()};
  deps.claim_single_instance = [](std::string* problem) { return ClaimSingleInstance(ProgramPath(), problem); };
  deps.certificate_cuit = CuitFromCertificate;
  deps.query = [](const Run& run, const std::string& represented, const std::string& cuit) {
    QueryTaxpayer(run, represented, cuit);
  };
  deps.list_query = [](const Run& run, const std::string& represented, const std::string& list_name) {
    QueryCuitList(run, represented, list_name);
  };
  deps.settings_errors = loaded.errors;
  deps.settings_file = loaded.source;
  deps.diagnose = RunDiagnosis;
  deps.environment_password = environment_password;
  // Read here once; the run's parameters say what they ask for.
  for (auto [name, value] :
       {std::pair{"DEBUG", &deps.debug_variable}, std::pair{"SOLICITARTKT", &deps.signing_variable}}) {
    const char* set = std::getenv(name);
    *value = set ? set : "";
  }
  deps.make_request = RunCsrMode;
  deps.make_pfx = RunPfxMode;
  return RunProgram(arguments, deps);
}
