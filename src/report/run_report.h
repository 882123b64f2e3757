// What a run tells its caller: the boxes, titled with the program's version, and the error file,
// one line per failure. A failure line that could not be written is remembered, so that the run
// does not end with the status of success.
#ifndef VORN_REPORT_RUN_REPORT_H_
#define VORN_REPORT_RUN_REPORT_H_

#include <string>
#include <string_view>

#include "common/fault.h"
#include "platform/files.h"

namespace vorn {

class Dialogs;

class RunReport {
 public:
  // REQUIRES: dialogs outlives the report.
  RunReport(Dialogs& dialogs, std::string title, std::string error_file);
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Boxes titled with the version.
  void Info(const std::string& text) const;
  void Exclamation(const std::string& text) const;
  bool YesNo(const std::string& text) const;

  // Appends a line to the error file, the first line of the run creating it anew (see RunFile).
  // False when it could not be written; the run is then marked (line_lost), for its failure
  // would otherwise go unrecorded.
  bool LogError(std::string_view line);

  // A result file that could not be written whole: box "NO SE PUDO GRABAR " + file, shown
  // whatever the silent setting, and the same line in the error file.
  void ReportUnsavedFile(const std::string& file);

  // Deletes file if present (a link is removed itself, dangling or not). False after the failure
  // has been shown (exclamation box, empty title) and added to the error file.
  bool RemoveOrReport(const std::string& file);

  // Ends the run with fault after an untitled information box that says why; the handler then
  // only ends it with status 1, the fault counting as reported.
  [[noreturn]] void EndAfterBox(const std::string& box, Fault fault) const;

  bool line_lost() const { return line_lost_; }

 private:
  Dialogs& dialogs_;
  const std::string title_;
  RunFile error_file_;
  bool line_lost_ = false;
};

}  // namespace vorn

#endif  // VORN_REPORT_RUN_REPORT_H_
