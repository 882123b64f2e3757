/*
 * Finds the openssl program and then runs it, since a file that is present may still fail to
 * start; the path found and the version it prints go on one line.
 */
#include "diag/checks.h"
#include "platform/process.h"

namespace vorn {
namespace {

// Text without a line break is taken whole; trailing spaces go, so "abc \r\n" gives "abc".
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

void CheckOpensslTool(DiagReport& report) {
  constexpr const char* kCheck = "PROGRAMA openssl";
  const std::string found = FindProgram("openssl");
  if (found.empty()) {
    report.Fail(kCheck, "NO SE ENCONTRO: POSIBLE FALTA DE OPENSSL.EXE O NO ESTA EN EL PATH");
    return;
  }
  const ProcessResult version = RunProcess({"openssl", "version"});
  if (version.exit_code != 0) {
    report.Fail(kCheck, found + " NO RESPONDE (CODIGO " + std::to_string(version.exit_code) + ") " +
                            FirstLine(version.std_err));
    return;
  }
  report.Ok(kCheck, found + ": " + FirstLine(version.std_out));
}

}  // namespace vorn
