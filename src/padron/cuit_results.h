// The result lines of each CUIT a run asked for, chosen once from the json setting: for a CUIT
// with data its record line and tax lines (the CSV files), and for every CUIT its JSON line when
// the run writes JSON. Pure: the query says which CUIT had what, ResultFiles writes the lines.
#ifndef VORN_PADRON_CUIT_RESULTS_H_
#define VORN_PADRON_CUIT_RESULTS_H_

#include <string>
#include <vector>

#include "padron/answer_json.h"
#include "padron/failure_kind.h"
#include "padron/taxpayer_record.h"

namespace vorn {

// Why a CUIT has no data, and what the error file says of it after the CUIT (one text a line).
struct CuitFailure {
  FailureKind kind = FailureKind::kAfipError;
  std::vector<std::string> texts;
};

// Lines gathered for the result files, in the order of their CUITs.
struct ResultLines {
  std::string records;  // record lines, CR LF between them and none after the last
  std::string taxes;    // tax lines, the same
  std::string json;     // JSON lines, each LF ended
};

class CuitResults {
 public:
  CuitResults(std::string represented_cuit, bool json) : represented_cuit_(std::move(represented_cuit)), json_(json) {}

  // Whether the lines include JSON: the persons of the answers are wanted then.
  bool json() const { return json_; }

  // person: what the answer said of the person (JSON only; nullptr when it said nothing).
  void AddData(const std::string& cuit, const TaxpayerRecord& record, const Json* person = nullptr);
  void AddFailure(const std::string& cuit, const CuitFailure& failure, const Json* person = nullptr);

  // The lines added since the last call.
  ResultLines Take();

 private:
  const std::string represented_cuit_;
  const bool json_;
  ResultLines lines_;
};

}  // namespace vorn

#endif  // VORN_PADRON_CUIT_RESULTS_H_
