// An answer as a run reads it: flattened, its named nodes handed to the run's debug files.
#ifndef VORN_SOAP_READ_ANSWER_H_
#define VORN_SOAP_READ_ANSWER_H_

#include <string_view>

#include "soap/flatten_answer.h"

namespace vorn {

struct Run;

PairList ReadAnswer(const Run& run, std::string_view answer, AnswerFilter filter);

}  // namespace vorn

#endif  // VORN_SOAP_READ_ANSWER_H_
