#include "auth/pem_files.h"

#include <string>
#include <string_view>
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

namespace vorn {
namespace {

constexpr char kCommandCopy[] = "comando2.bat";
constexpr size_t kMinBlockSpan = 300;
constexpr size_t kLinePieceLength = 4096;

// The tool's output may hold the unencrypted key: it goes on every path out of the extraction.
class TempPemRemover {
 public:
  explicit TempPemRemover(const std::string& file) : file_(file) {}
  ~TempPemRemover() { RemoveFile(file_); }
  TempPemRemover(const TempPemRemover&) = delete;
  TempPemRemover& operator=(const TempPemRemover&) = delete;

 private:
  std::string file_;
};

struct ToolCommand {
  std::vector<std::string> argv;
  EnvironmentAdditions env;
  std::string masked_line;  // as the command copy shows it
};

// The tool writes into whatever has the name when it starts, following a link. A regular file of
// ours in place first leaves no moment in which another user of a shared folder could put a link
// there (nobody else may remove our file from a folder with the sticky bit).
ProcessResult RunTool(const ToolCommand& command, const std::string& temp_pem) {
  WriteFreshFile(temp_pem, "", 0600);  // when it cannot be made, neither can the tool's output
  return RunProcess(command.argv, command.env);
}

// password: one of its forms (see platform/password_forms.h).
ToolCommand Pkcs12Command(const std::string& pfx_file, const std::string& temp_pem, const std::string& password,
                          const ToolPassword& given, bool legacy) {
  ToolCommand c;
  c.argv = {"openssl", "pkcs12", "-in", pfx_file, "-out", temp_pem};
  c.masked_line = "openssl pkcs12 -in " + pfx_file + " -out " + temp_pem;
  if (!password.empty()) {
    // The key is written encrypted under the same password it had in the PKCS#12 file.
    c.argv.insert(c.argv.end(), {"-password", given.argument(), "-passout", given.argument()});
    c.env = given.environment();
    std::string mask = PasswordMask(password);
    c.masked_line += " -password pass:" + mask + " -passout pass:" + mask;
  } else {
    // Empty values rather than none: without them the tool would ask on the terminal.
    c.argv.insert(c.argv.end(), {"-nodes", "-password", "pass:", "-passout", "pass:"});
    c.masked_line += std::string(" -nodes ") + " -password pass: -passout pass: ";
  }
  if (legacy) {
    c.argv.emplace_back("-legacy");
    c.masked_line += " -legacy";
  }
  return c;
}

// OpenSSL 3 refuses PKCS#12 files protected with the old RC2-40 algorithm unless asked for its
// legacy algorithms; such files are still common among users' certificates.
bool RefusedOldAlgorithm(const ProcessResult& r) {
  return r.exit_code != 0 && UpperAscii(r.std_err).find("UNSUPPORTED") != std::string::npos;
}

std::string ToolFailureText(const ProcessResult& r) {
  std::string text = "ERROR OPENSSL.EXE AL CREAR CRT Y KEY \r\n" + RightAligned(r.exit_code, 5) + " " +
                     ErrorCodeText(r.exit_code) + "\r\n";
  if (r.exit_code == -1) text += ToolNotStartedLine(r, "POSIBLE FALTA DE OPENSSL.EXE O NO ESTA EN EL PATH");
  if (r.exit_code == 1) text += "POSIBLE ERROR DE CONTRASE\321A EN CERTIFICADO DIGITAL\r\n";
  return text + r.std_out + "\r\n" + r.std_err;
}

// 1-based position of needle in text, 0 when absent.
size_t Position(std::string_view text, std::string_view needle) {
  size_t hit = text.find(needle);
  return hit == std::string_view::npos ? 0 : hit + 1;
}

// The text after the first marker up to the next "/" or the end of the line.
std::string_view Component(std::string_view line, std::string_view marker) {
  size_t hit = line.find(marker);
  if (hit == std::string_view::npos) return {};
  std::string_view rest = line.substr(hit + marker.size());
  return rest.substr(0, rest.find('/'));
}

// Each PEM file appears whole or not at all: one cut short by a kill would be taken for a good
// one by every later run. A file that cannot be written shows up as the signer's failure to open it.
void WritePemFile(const std::string& file, const std::string& block, unsigned mode) {
  WriteFreshFile(file, block + "\r\n", mode);
}

}  // namespace

std::string PemFileName(const Run& run, const std::string& cuit, const std::string& extension) {
  const bool production = run.params.environment == Environment::kProduction;
  return run.params.input_folder + cuit + (production ? "_prod" : "_test") + extension;
}

std::string CutPemBlock(std::string_view text, std::string_view label) {
  std::string begin_boundary = "-----BEGIN " + std::string(label) + "-----";
  std::string end_boundary = "-----END " + std::string(label) + "-----";
  size_t begin = Position(text, begin_boundary);
  size_t end = Position(text, end_boundary);
  // A missing boundary is a missing block, whatever the other boundary's position.
  if (begin == 0 || end == 0 || end <= begin || end - begin <= kMinBlockSpan) return {};
  return std::string(text.substr(begin - 1, end - begin + end_boundary.size()));
}

std::string FindSubjectLine(std::string_view text) {
  std::string line;
  auto matches = [&line] { return line.compare(0, 8, "subject=") == 0; };
  for (char c : text) {
    if (c == '\x1A') break;
    if (c == '\r') continue;
    if (c == '\n') {
      if (matches()) return line;
      line.clear();
      continue;
    }
    if (line.size() == kLinePieceLength) {
      if (matches()) return line;
      line.clear();
    }
    line += c;
  }
  return matches() ? line : std::string();
}

std::string SubjectSummary(std::string_view subject_line) {
  std::string summary;
  if (subject_line.find("/C=") != std::string_view::npos) summary += "C=ar, ";
  if (subject_line.find("/O=") != std::string_view::npos)
    summary += "O=" + std::string(Component(subject_line, "/O=")) + ", ";
  summary += "SERIALNUMBER=CUIT ";
  size_t cuit = subject_line.find("CUIT");
  if (cuit != std::string_view::npos && cuit + 5 < subject_line.size()) summary += subject_line.substr(cuit + 5, 11);
  summary += ", CN=";
  summary += Component(subject_line, "/CN=");
  return summary;
}

bool ExtractPemFiles(const Run& run, const std::string& represented_cuit, const std::string& temp_pem) {
  const std::string cert_file = PemFileName(run, represented_cuit, ".crt");
  const std::string key_file = PemFileName(run, represented_cuit, ".key");
  const std::string source_file = PemFileName(run, represented_cuit, ".source");
  TempPemRemover remove_temp_pem(temp_pem);
  for (const std::string& f : {temp_pem, cert_file, key_file, source_file}) RemoveFile(f);

  const std::string& pfx = run.params.pfx_file;
  ToolCommand command;
  ProcessResult tool;
  // The first form that opens the file is also the one the key file is encrypted under, and so
  // the one the signing finds first.
  for (const std::string& password : PasswordForms(run.params.pfx_password)) {
    const ToolPassword given(password);
    command = Pkcs12Command(pfx, temp_pem, password, given, false);
    if (run.params.debug) AppendLine(kCommandCopy, command.masked_line, 0644);
    tool = RunTool(command, temp_pem);
    if (RefusedOldAlgorithm(tool)) {
      command = Pkcs12Command(pfx, temp_pem, password, given, true);
      if (run.params.debug) AppendLine(kCommandCopy, command.masked_line, 0644);
      tool = RunTool(command, temp_pem);
    }
    if (tool.exit_code == 0 || tool.exit_code == -1) break;
  }
  if (tool.exit_code != 0) {
    run.report.Exclamation(ToolFailureText(tool));
    AppendLine(kCommandCopy, command.masked_line, 0644);
    return false;
  }

  const std::string pem = ReadFileWithEndByte(temp_pem);
  std::string cert_block = CutPemBlock(pem, "CERTIFICATE");
  if (cert_block.empty()) {
    run.report.Exclamation("ERROR AL CREAR " + cert_file);
    return false;
  }
  WritePemFile(cert_file, cert_block, 0644);

  std::string_view key_label =
      pem.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string::npos ? "ENCRYPTED PRIVATE KEY" : "PRIVATE KEY";
  std::string key_block = CutPemBlock(pem, key_label);
  if (key_block.empty()) {
    run.report.Exclamation("ERROR AL CREAR " + key_file);
    return false;
  }
  WritePemFile(key_file, key_block, 0600);

  std::string subject = FindSubjectLine(ReadFileBytes(temp_pem));
  if (subject.empty()) {
    run.report.Exclamation("ERROR AL BUSCAR LINEA \"subject\" EN TEMPCRT.PEM");
    return false;
  }
  if (run.params.debug) {
    AppendLine(source_file, SubjectSummary(subject), 0644);
  }
  return true;
}

}  // namespace vorn
