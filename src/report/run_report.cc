#include "report/run_report.h"

#include <utility>

#include "common/error_codes.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/files.h"

namespace vorn {

RunReport::RunReport(Dialogs& dialogs, std::string title, std::string error_file)
    : dialogs_(dialogs), title_(std::move(title)), error_file_(std::move(error_file)) {}

void RunReport::Info(const std::string& text) const { dialogs_.Info(text, title_); }

void RunReport::Exclamation(const std::string& text) const { dialogs_.Exclamation(text, title_); }

bool RunReport::YesNo(const std::string& text) const { return dialogs_.YesNo(text, title_); }

bool RunReport::LogError(std::string_view line) {
  // One failure, one line: a CR or LF from a server's text would add a line of its own (one
  // that may name another CUIT), a NUL would end a reader's line early.
  if (error_file_.AppendLine(BlankControlBytes(std::string(line)))) return true;
  line_lost_ = true;
  return false;
}

void RunReport::EndAfterBox(const std::string& box, Fault fault) const {
  dialogs_.Info(box, "");
  fault.reported = true;
  RaiseFault(std::move(fault));
}

void RunReport::ReportUnsavedFile(const std::string& file) {
  Info("NO SE PUDO GRABAR " + file);
  LogError("NO SE PUDO GRABAR " + file);
}

bool RunReport::RemoveOrReport(const std::string& file) {
  // A link counts as a file: left in place, a dangling one would make the next write create its
  // target.
  if (!PathPresent(file)) return true;
  const long code = RemovePath(file);
  if (code != 0) {
    const std::string head = "ERROR " + RightAligned(code, 4) + " " + ErrorCodeText(code);
    dialogs_.Exclamation(head + "\r\nAL BORRAR ARCHIVO " + file, "");
    LogError(head + " AL BORRAR " + file);
    return false;
  }
  if (PathPresent(file)) {
    dialogs_.Exclamation("ERROR AL BORRAR ARCHIVO\r\n" + file, "");
    LogError("ERROR AL BORRAR " + file);
    return false;
  }
  return true;
}

}  // namespace vorn
