#include "padron/cuit_results.h"

#include <utility>

#include "padron/json_results.h"
#include "padron/records.h"

namespace vorn {
namespace {

// The file writers end the text they append with CR LF: CSV lines are joined by it.
void AppendCsvLine(std::string& lines, const std::string& line) {
  if (!lines.empty()) lines += "\r\n";
  lines += line;
}

}  // namespace

void CuitResults::AddData(const std::string& cuit, const TaxpayerRecord& record, const Json* person) {
  if (json_) lines_.json += DataLine(cuit, record, person);
  AppendCsvLine(lines_.records, RecordLine(record, represented_cuit_));
  for (long long tax_id : record.taxes) AppendCsvLine(lines_.taxes, TaxLine(record.cuit, tax_id));
}

void CuitResults::AddFailure(const std::string& cuit, const CuitFailure& failure, const Json* person) {
  if (json_) lines_.json += FailureLine(cuit, failure.kind, failure.texts, person);
}

ResultLines CuitResults::Take() { return std::exchange(lines_, {}); }

}  // namespace vorn
