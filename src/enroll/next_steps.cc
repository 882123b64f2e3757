/*
 * Builds the guide that follows a new certificate request, as a full text for the file and a short
 * one for the box, from the user's own values. Both take the subject from Subject and the /PFX
 * command from PfxLine, so they can't disagree; the command lines all come from ModeLine. The
 * functions only compose strings, and RunCsrMode writes and shows them. Accented letters are
 * written as Windows-1252 escapes, so the bytes don't depend on the encoding of the source.
 */
#include "enroll/next_steps.h"

#include <initializer_list>

#include "common/settings.h"

namespace vorn {
namespace {

// AFIP's own names for its screens, as its WSAA documentation gives them.
constexpr const char* kHomologationPortal = "WSASS - Autoservicio de Acceso a APIs de Homologaci\xF3n";
constexpr const char* kProductionPortal = "Administrador de Certificados Digitales";
constexpr const char* kRelationsScreen = "Administrador de Relaciones de Clave Fiscal";

// The last line gets its CR LF too, which keeps the file's rule that every line ends in one.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// For reading only: it follows the order in which MakeKeyAndRequest adds the entries, but uses the
// names as given, not their UTF-8 form.
std::string Subject(const NextStepsValues& v) {
  return "C=AR, O=" + v.organisation + ", CN=" + v.alias + ", serialNumber=CUIT " + v.cuit;
}

// A line for one of the program's modes with positions 3, 8 and 9 of this user.
std::string ModeLine(const std::string& position1, const std::string& position2, const std::string& middle,
                     const NextStepsValues& v) {
  // The commas are the positions, so middle must fill exactly 5, 6 and 7, with two commas of its
  // own. For /PFX it is ",,", three empty positions; for /DIAG "N,N," gives
  // "/DIAG,0,certif.pfx,N,N,N,,in,out", where 7 is empty and the folders land on 8 and 9.
  std::string line = "vornpadron " + position1 + "," + position2 + "," + v.pfx_position + ",N," + middle + "," +
                     v.input_position + "," + v.output_position;
  // Position 10 holds a placeholder word, never the password. The escape is octal because it ends
  // after three digits; a hexadecimal one would take the A that follows as another digit.
  if (v.has_password) line += ",CONTRASE\321A";
  return line;
}

}  // namespace

// The certificate goes by name alone, which RunPfxMode looks for in the input folder; step 3 of
// the guide tells the user to save it there.
std::string PfxLine(const NextStepsValues& v) { return ModeLine("/PFX", v.certificate_name, ",,", v); }

std::string NextStepsText(const NextStepsValues& v) {
  // Agrees with ModeLine, which adds position 10 under the same flag: the note explains the
  // placeholder when the line has one, and otherwise says that neither file has a password.
  const std::string password_note =
      v.has_password ? "   Donde dice CONTRASE\321A va la contrase\361a con que se cre\xF3 la clave (o deje esa\r\n"
                       "   posici\xF3n vac\355a y p\xF3ngala en la variable VORNPADRON_PASSWORD)."
                     : "   La clave no tiene contrase\361a; el archivo PKCS#12 tampoco la tendr\xE1.";
  // The order of the steps matters to the user: the certificate has to be back from AFIP before
  // /PFX can run, and /DIAG and the query read the file /PFX makes. Their lines start from
  // homologation, code 0, and the query asks for the user's own CUIT in position 7.
  return Lines({
      "PASOS PARA OBTENER EL CERTIFICADO DE AFIP",
      "",
      "Clave privada:            " + v.key_file,
      "Solicitud de certificado: " + v.request_file,
      "Titular pedido:           " + Subject(v),
      "",
      "La clave privada es la identidad del certificado: no la borre, no la reemplace y no la",
      "comparta. Sin ella, el certificado que devuelva AFIP no sirve.",
      "",
      "1. Suba la solicitud a AFIP (ingresando con clave fiscal):",
      "   - Homologaci\xF3n (pruebas): servicio \"" + std::string(kHomologationPortal) + "\",",
      "     opci\xF3n \"Nuevo Certificado\": nombre simb\xF3lico (alias) " + v.alias + ", y pegue el contenido",
      "     de " + v.request_file + ".",
      "   - Producci\xF3n: servicio \"" + std::string(kProductionPortal) + "\", \"Agregar alias\":",
      "     alias " + v.alias + ", y suba " + v.request_file + ".",
      "   Si el servicio no aparece en su lista, adhi\xE9ralo desde el",
      "   \"" + std::string(kRelationsScreen) + "\".",
      "",
      "2. Autorice el certificado para el servicio " + std::string(kNewerService) + ":",
      "   - Homologaci\xF3n: en WSASS, \"Crear autorizaci\xF3n a servicio\": alias " + v.alias + ",",
      "     CUIT representada " + v.cuit + ", servicio " + kNewerService + ".",
      "   - Producci\xF3n: en el \"" + std::string(kRelationsScreen) + "\", \"Nueva Relaci\xF3n\":",
      "     servicio " + std::string(kNewerService) + " (Consulta de Constancia de Inscripci\xF3n),",
      "     representante: el computador fiscal " + v.alias + ".",
      "   Sin esta relaci\xF3n AFIP responde coe.notAuthorized.",
      "",
      "3. Guarde el certificado que devuelve AFIP en la carpeta de entrada con el nombre",
      "   " + v.certificate_name +
          " (PEM o DER; el nombre puede ser otro si lo cambia en la l\xED"
          "nea siguiente).",
      "",
      "4. Arme el archivo PKCS#12 que leen las consultas:",
      "   " + PfxLine(v),
      password_note,
      "   Comprueba que el certificado sea de esta clave, su CUIT, su vigencia y para qu\xE9 ambiente es.",
      "",
      "5. Verifique todo con el diagn\xF3stico (0 = homologaci\xF3n, 1 = producci\xF3n):",
      "   " + ModeLine("/DIAG", "0", "N,N,", v),
      "   Un certificado de homologaci\xF3n no sirve en producci\xF3n ni al rev\xE9s (cms.cert.untrusted).",
      "",
      "6. Primera consulta (homologaci\xF3n; 1 en lugar de 0 para producci\xF3n):",
      "   " + ModeLine("0", "", "N,N," + v.cuit, v),
  });
}

// Ends without a line break, because RunCsrMode may append a line that begins with its own when
// the guide couldn't be written.
std::string NextStepsBox(const NextStepsValues& v, const std::string& steps_file) {
  return "CLAVE Y SOLICITUD DE CERTIFICADO CREADAS\r\n"
         "CLAVE: " +
         v.key_file +
         "\r\n"
         "SOLICITUD: " +
         v.request_file +
         "\r\n"
         "TITULAR: " +
         Subject(v) +
         "\r\n"
         "\r\n"
         "1. SUBA LA SOLICITUD EN AFIP (HOMOLOGACION: WSASS; PRODUCCION: ADMINISTRADOR DE CERTIFICADOS DIGITALES)\r\n"
         "2. AUTORICE EL CERTIFICADO PARA " +
         std::string(kNewerService) +
         "\r\n"
         "3. GUARDE EL CERTIFICADO DE AFIP COMO " +
         v.certificate_name +
         " EN LA CARPETA DE ENTRADA\r\n"
         "4. " +
         PfxLine(v) +
         "\r\n"
         "\r\n"
         "PASOS DETALLADOS EN " +
         steps_file;
}

}  // namespace vorn
