/*
 * Composes the texts that RunMain shows in dialogs before a mode runs. Help and version end in the
 * same two build lines, and the version and stamp come in as arguments. Lines are separated by CR
 * LF, and letters beyond ASCII are written as single bytes.
 */
#include "app/texts.h"

#include "common/text.h"

#ifndef VORN_BUILD_DATE
// Only the date is tested for, so a build that defines it must define the time as well.
#define VORN_BUILD_DATE "00000000"
#define VORN_BUILD_TIME "00:00:00"
#endif

namespace vorn {
namespace {

constexpr const char* kCrLf = "\r\n";

// Position 2 is accepted and ignored; the usage line still shows where it stands.
constexpr const char* kPosition2Label = "[no usado]";

std::string BuildLines(const std::string& version, const BuildStamp& build) {
  return "VERSION " + version + kCrLf + "COMPILACION " + build.date + "-" + build.time + kCrLf;
}

}  // namespace

BuildStamp ThisBuild() { return {VORN_BUILD_DATE, VORN_BUILD_TIME}; }

std::string HelpTitle(const std::string& version, const BuildStamp& build) {
  return "VERSION " + version + "  COMPILACION " + build.date + "-" + build.time;
}

std::string HelpText(const std::string& version, const BuildStamp& build) {
  std::string text;
  text += kCrLf;
  text += "SINTAXIS DE USO:\r\n";
  // The std::string makes the first + a concatenation; two plain character pointers cannot be
  // added.
  text +=
      std::string("vornpadron [modo uso],") + kPosition2Label + ",[archivo certificado],[modo silencioso (S/N)],\r\n";
  text += "[recupera constancia (S/N)],[muestra constancia (S/N)],[cuit a consultar o vacio]\r\n";
  text += kCrLf;
  // The octal escape ends after three digits. A hexadecimal one would take the following "a" as
  // another digit.
  text += "[path archivos de entrada],[path archivos de salida],[contrase\361a certificado pfx],[guarda xml (S/N)]\r\n";
  text += kCrLf;
  text += "Modo de uso: 0=prueba  1=producci\xF3n  /DIAG=diagn\xF3stico (vorndiag.txt)  DEFAULT=0\r\n";
  text += "Archivo Certificado: DEFAULT=certif.pfx\r\n";
  text += "Modo silencioso: S=si  N=no  DEFAULT=S\r\n";
  text += "Path archivos de entrada: DEFAULT=carpeta corriente\r\n";
  text += "Path archivos de salida: DEFAULT=carpeta corriente\r\n";
  text += BuildLines(version, build);
  return text;
}

std::string VersionText(const std::string& version, const BuildStamp& build) {
  return kCrLf + BuildLines(version, build);
}

// Called after the defaults and the environment's password are in place, so it shows the values
// the run will use. Position 2 has no line.
std::string DebugSummary(const ParamList& params) {
  struct Line {
    const char* label;
    std::string value;
  };
  const Line lines[] = {
      {"MODO", params[0]},
      {"CERTIFICADO", params[2]},
      {"MODO SILENCIOSO", params[3]},
      {"PATH ENTRADA", params[7]},
      {"PATH SALIDA", params[8]},
      {"CUIT A CONSULTAR", params[6]},
      {"GENERA PDF", params[4]},
      {"ABRE PDF", params[5]},
      {"PASSWORD CERTIF.", PasswordMask(params[9])},
      {"GUARDA XML DIFERENCIADOS", params[10]},
  };
  std::string summary;
  for (const Line& line : lines) {
    if (!summary.empty()) summary += kCrLf;
    std::string label = line.label;
    // Pads each label so the colons line up in a fixed-width font; the longest has 24 characters,
    // and one above 25 would be cut.
    label.resize(25, ' ');
    summary += label + ": " + line.value;
  }
  return summary;
}

}  // namespace vorn
