/*
 * Turns the outcome of reading the settings, gathered earlier by the caller, into one OK line or
 * one failure per error.
 */
#include "diag/checks.h"

namespace vorn {

void CheckSettings(DiagReport& report, const std::string& settings_file, const std::vector<std::string>& errors) {
  constexpr const char* kCheck = "CONFIGURACION";
  // Having no file at all is valid and passes.
  if (errors.empty()) {
    report.Ok(kCheck, settings_file.empty() ? "SIN ARCHIVO vornpadron.ini: VALORES POR DEFECTO Y VARIABLES VORNPADRON_*"
                                            : "ARCHIVO " + settings_file + " LEIDO SIN ERRORES");
    return;
  }
  for (const std::string& error : errors) report.Fail(kCheck, error);
}

}  // namespace vorn
