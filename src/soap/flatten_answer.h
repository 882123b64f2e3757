// Flattening of an XML answer into an ordered list of (NAME, VALUE) pairs, filtered per operation.
#ifndef VORN_SOAP_FLATTEN_ANSWER_H_
#define VORN_SOAP_FLATTEN_ANSWER_H_

#include <string_view>

#include "soap/pair_list.h"

namespace vorn {

// The answers the program reads, each with the names it keeps.
enum class AnswerFilter {
  kTicket,       // loginCms answers and ticket files
  kPersona,      // getPersona answers
  kPersonaList,  // getPersonaList_v2 answers: getPersona's names and the persona element of each
};

// In debug mode every named node also goes to valores.txt in the current folder.
PairList FlattenAnswer(std::string_view answer, AnswerFilter filter, bool debug);

}  // namespace vorn

#endif  // VORN_SOAP_FLATTEN_ANSWER_H_
