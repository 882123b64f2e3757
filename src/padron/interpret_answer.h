// What a flattened getPersona answer says: the error reports it carries, or the taxpayer record.
// Pure: showing the boxes and writing the lines is the query's job.
#ifndef VORN_PADRON_INTERPRET_ANSWER_H_
#define VORN_PADRON_INTERPRET_ANSWER_H_

#include <string>
#include <vector>

#include "padron/failure_kind.h"
#include "padron/taxpayer_record.h"
#include "soap/flatten_answer.h"

namespace vorn {

// One failure as the user sees it (exclamation box, hidden in silent mode) and as the error file
// keeps it (always written). The answer's words are code page 437 bytes in the line, like the
// CSV files, and Windows-1252 in the box, like every box.
struct AnswerReport {
  std::string box;
  std::string line;
  bool operator==(const AnswerReport&) const = default;
};

struct AnswerMeaning {
  enum class Kind {
    kRejected,  // a SOAP fault, an error section or no person type: reports in order, maybe none
    kRecord,    // the taxpayer record
  };
  Kind kind = Kind::kRejected;
  std::vector<AnswerReport> reports;
  FailureKind failure = FailureKind::kInvalidAnswer;  // why a rejected answer gives no data
  TaxpayerRecord record;
};

// REQUIRES: pairs is what FlattenAnswer gives for the answer with the operation "CONSULTARCUIT".
AnswerMeaning InterpretAnswer(const PairList& pairs);

// The same for the answer to the question about asked_cuit: a record whose person (IDPERSONA) is
// not asked_cuit is no data for it but a rejection, "LA RESPUESTA ES DE OTRA CUIT, NO DE " +
// asked_cuit in box and line.
AnswerMeaning InterpretAnswerTo(const PairList& pairs, const std::string& asked_cuit);

}  // namespace vorn

#endif  // VORN_PADRON_INTERPRET_ANSWER_H_
