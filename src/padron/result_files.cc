#include "padron/result_files.h"

#include "report/run.h"

namespace vorn {
namespace {

std::string NameOf(const std::string& result_file, ResultFiles::Naming naming) {
  return naming == ResultFiles::Naming::kAtOnce ? result_file : UnfinishedListFile(result_file);
}

}  // namespace

std::string UnfinishedListFile(const std::string& result_file) { return result_file + ".parcial"; }

ResultFiles::ResultFiles(const Run& run, Naming naming, bool json)
    : run_(run),
      naming_(naming),
      json_wanted_(json),
      records_(NameOf(run.params.records_file, naming)),
      taxes_(NameOf(run.params.taxes_file, naming)),
      json_(NameOf(run.params.json_file, naming)) {}

ResultFiles::~ResultFiles() {
  if (naming_ == Naming::kAtOnce || finished_) return;
  for (RunFile* file : {&records_, &taxes_, &json_})
    if (file->made()) file->Discard();
}

void ResultFiles::WriteJson(std::string_view lines) {
  if (json_failed_ || lines.empty()) return;
  if (naming_ == Naming::kAtOnce) {
    // Written in one piece, in place of whatever stands at the name.
    if (WriteFreshFile(run_.params.json_file, lines, 0644)) return;
    RemoveFile(run_.params.json_file);
    json_failed_ = true;
    run_.report.ReportUnsavedFile(run_.params.json_file);
    return;
  }
  if (!json_.Append(lines)) FailJson();
}

bool ResultFiles::WriteCsv(const ResultLines& lines) {
  const std::string* failed = nullptr;
  if (!lines.records.empty() && !records_.AppendLine(lines.records)) {
    failed = &run_.params.records_file;
  } else if (!lines.taxes.empty() && !taxes_.AppendLine(lines.taxes)) {
    failed = &run_.params.taxes_file;
  }
  if (!failed) return true;
  // A failed query leaves both files absent; so does one whose results could not be written.
  records_.Discard();
  taxes_.Discard();
  run_.report.ReportUnsavedFile(*failed);
  return false;
}

bool ResultFiles::Finish() {
  if (naming_ == Naming::kAtOnce) return true;
  const RunParameters& params = run_.params;
  const std::string* failed = nullptr;
  if (taxes_.made() && !taxes_.MoveTo(params.taxes_file)) {
    failed = &params.taxes_file;
  } else if (records_.made() && !records_.MoveTo(params.records_file)) {
    failed = &params.records_file;
  }
  if (failed) {
    records_.Discard();
    taxes_.Discard();
    RemoveFile(params.taxes_file);  // in its place already when the records could not follow
    run_.report.ReportUnsavedFile(*failed);
    return false;
  }
  finished_ = true;
  if (!json_wanted_ || json_failed_) return true;
  if (!json_.made() && !json_.Append("")) {
    FailJson();
    return true;
  }
  if (!json_.MoveTo(params.json_file)) {
    RemoveFile(json_.path());
    json_failed_ = true;
    run_.report.ReportUnsavedFile(params.json_file);
  }
  return true;
}

void ResultFiles::FailJson() {
  json_failed_ = true;
  if (json_.made()) json_.Discard();
  run_.report.ReportUnsavedFile(run_.params.json_file);
}

}  // namespace vorn
