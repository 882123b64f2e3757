// The lines of the JSON results (the json setting): vorncuit.json in the output folder, UTF-8
// without a byte order mark, one object per line (JSON Lines), each line ending in LF. A single
// query writes one line, so its file is also one plain JSON object; a list run one line per CUIT
// in the list's order, its lines and the invalid lines of the list where they stand. Like the CSV
// files it is whole or absent (ResultFiles). The layout is documented in the README and in
// docs/vorncuit.schema.json.
#ifndef VORN_PADRON_JSON_RESULTS_H_
#define VORN_PADRON_JSON_RESULTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "padron/answer_json.h"
#include "padron/failure_kind.h"
#include "padron/taxpayer_record.h"

namespace vorn {

// The person of cuit among an answer's persons; nullptr when none names it.
const Json* PersonOf(const std::vector<AnswerPerson>& persons, const std::string& cuit);

// One object on one line, LF ended. Texts of the program and the CSV (code page 437 bytes) are
// widened to UTF-8; the person's texts are the answer's own.
std::string DataLine(const std::string& cuit, const TaxpayerRecord& record, const Json* person);
// text: what the error file says after the CUIT (lines joined by "; "). person: what the answer
// said of the person, when it said anything.
std::string FailureLine(const std::string& cuit, FailureKind kind, const std::vector<std::string>& texts,
                        const Json* person = nullptr);

}  // namespace vorn

#endif  // VORN_PADRON_JSON_RESULTS_H_
