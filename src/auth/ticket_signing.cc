/*
 * Turns the login ticket request into a signature file by one of two routes, and encodes bytes as
 * Base64. Both routes try the forms of the certificate password in order, stop at the first that
 * works, and show a single box for the last result when none does. The external route takes its
 * arguments from the same list as the line logged in debug mode, so the two stay alike except for
 * the password.
 */
#include "auth/ticket_signing.h"

#include <vector>

#include "auth/tool_not_started.h"
#include "auth/tool_password.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/password_forms.h"
#include "platform/process.h"
#include "report/run.h"
#include "signer/cms_signer.h"

namespace vorn {
namespace {

std::vector<std::string> OpensslSignArguments(const SigningFiles& files) {
  return {"openssl", "smime",    "-sign",  "-in",     files.tra,  "-out", files.signed_tra,
          "-signer", files.cert, "-inkey", files.key, "-outform", "DER",  "-nodetach"};
}

}  // namespace

bool SignTra(const Run& run, const SigningFiles& files) {
  return run.params.external_signing ? SignTraWithOpenssl(run, files) : SignTraInProcess(run, files);
}

std::string SignFileFailureText(int code, const std::string& cert_file, const std::string& key_file) {
  switch (code) {
    case 2: return "SIGNFILE: Error al abrir crt " + cert_file;
    case 3: return "SIGNFILE: Error al abrir clave privada " + key_file;
    case 4: return "SIGNFILE: Error al crear clave privada " + key_file;
    case 5: return "SIGNFILE: Clave privada no se corresponde con el certificado";
    case 6: return "SIGNFILE: Error al abrir archivo a firmar";
    // These codes share one text, so the number in it is what tells them apart.
    case 7:
    case 8:
    case 9:
    case 11: return "SIGNFILE: Error en archivo CMS " + RightAligned(code, 3);
    case 10: return "SIGNFILE: Error creando archivo de salida";
    default: return "SIGNFILE: Otros errores...:" + RightAligned(code, 3);
  }
}

// The key file is encrypted under the form of the password that opened the PKCS#12 file (see
// pem_files.cc): the forms are tried in the same order.
bool SignTraInProcess(const Run& run, const SigningFiles& files) {
  constexpr int kSigned = 1;
  constexpr int kKeyNotOpened = 4;
  // Starting from the "key not opened" code means that an empty list of forms would be reported as
  // a failure, not taken for a signature.
  int code = kKeyNotOpened;
  for (const std::string& password : PasswordForms(run.params.pfx_password)) {
    code = SignFileCms(files.tra, files.cert, files.key, files.signed_tra, password);
    // Only a key that did not open is worth another form; any other code, success included, would
    // not change with the password.
    if (code != kKeyNotOpened) break;
  }
  if (code == kSigned) return true;
  run.report.Exclamation(SignFileFailureText(code, files.cert, files.key));
  return false;
}

std::string OpensslFailureText(const ProcessResult& result) {
  std::string text = "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n" + RightAligned(result.exit_code, 5) + " " +
                     ErrorCodeText(result.exit_code) + "\r\n";
  if (result.exit_code == -1) text += ToolNotStartedLine(result, "FALTA OPENSSL.EXE O NO ESTA EN EL PATH");
  // The octal escape \321 is one byte and ends after three digits; a hexadecimal escape would take
  // the following A as part of itself.
  if (result.exit_code == 2) text += "ERROR DE CONTRASE\321A EN CERTIFICADO DIGITAL\r\n";
  return text + result.std_out + "\r\n" + result.std_err;
}

std::string OpensslSignCommandLine(const SigningFiles& files, const std::string& password) {
  std::string line;
  for (const std::string& argument : OpensslSignArguments(files)) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  if (!password.empty()) line += " -passin pass:" + PasswordMask(password);
  return line;
}

bool SignTraWithOpenssl(const Run& run, const SigningFiles& files) {
  const std::string& password = run.params.pfx_password;
  // Logged once and before the first attempt, so the line is there even when the tool does not
  // start, and however many forms are tried.
  if (run.params.debug) AppendLine("comando.bat", OpensslSignCommandLine(files, password), 0644);
  ProcessResult result;
  for (const std::string& form : PasswordForms(password)) {
    std::vector<std::string> argv = OpensslSignArguments(files);
    // Must live until RunProcess returns: its destructor removes the folder holding the password
    // file that the argument names. Each form gets an object of its own.
    const ToolPassword given(form);
    if (!form.empty()) argv.insert(argv.end(), {"-passin", given.argument()});
    result = RunProcess(argv, given.environment());
    // Only the tool's text tells a key it could not open from its other failures: each failure
    // tries the next form, and the last one is reported.
    if (result.exit_code == 0 || result.exit_code == -1) break;
  }
  if (result.exit_code == 0) return true;
  run.report.Exclamation(OpensslFailureText(result));
  return false;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three, each giving four characters: 4 bytes reserve (4 + 2) / 3 *
  // 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts keep bytes from 0x80 up from being sign-extended over their neighbours. "Man"
    // packs to 0x4D616E and gives "TWFu".
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    // n has 24 bits at most, so this shift leaves 6 and needs no mask.
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group to
  // four. "M" gives "TQ==" and "Ma" gives "TWE=".
  if (rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vorn
