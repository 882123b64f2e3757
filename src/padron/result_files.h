// The result files of a run, whole or absent: the records and the taxes (vorncuit.csv and
// vorncuitimp.csv), and vorncuit.json when the run writes JSON. A single query writes them under
// their names as its lines come; a list run grows them under UnfinishedListFile names and gives
// them their names at its end, so that a run ended on the way (a kill, a crash, a full disk)
// leaves nothing that passes for a whole list's results.
#ifndef VORN_PADRON_RESULT_FILES_H_
#define VORN_PADRON_RESULT_FILES_H_

#include <string>
#include <string_view>

#include "padron/cuit_results.h"
#include "platform/files.h"

namespace vorn {

struct Run;

// The name a result file of a list run grows under until the run has had every answer, when it
// is renamed to result_file: fixed, so that the next run finds and removes what a killed one left.
std::string UnfinishedListFile(const std::string& result_file);

class ResultFiles {
 public:
  enum class Naming {
    kAtOnce,    // a single query's: each file made under its name by its first write
    kAtTheEnd,  // a list run's: the files take their names at Finish
  };
  // json: whether the run writes vorncuit.json (CuitResults::json).
  ResultFiles(const Run& run, Naming naming, bool json);
  // A list run's files that did not take their names go.
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;

  // Appends the JSON lines; a single query's file is written whole at once. A file that cannot be
  // written is removed and reported once; the run goes on without it, the CSV files untouched.
  void WriteJson(std::string_view lines);

  // Appends the CSV lines. False when they could not be written whole (a full disk): both CSV
  // files go and the failure is reported, for a partial result would pass for a complete one.
  bool WriteCsv(const ResultLines& lines);

  // The CSV lines and then the JSON lines, the JSON only once the CSV is written.
  bool Write(const ResultLines& lines) {
    if (!WriteCsv(lines)) return false;
    WriteJson(lines.json);
    return true;
  }

  // A list run's files take their names: the taxes first, so that a records file never stands
  // without its taxes, however the run ends between the two, then the JSON (made empty when no
  // line came: the caller asked for one). False when the CSV files could not (reported as
  // records that could not be written; neither is left).
  bool Finish();

 private:
  void FailJson();

  const Run& run_;
  const Naming naming_;
  const bool json_wanted_;
  RunFile records_;
  RunFile taxes_;
  RunFile json_;
  bool json_failed_ = false;
  bool finished_ = false;
};

}  // namespace vorn

#endif  // VORN_PADRON_RESULT_FILES_H_
