// Flattening of an XML answer into an ordered list of (NAME, VALUE) pairs, filtered per operation.
#ifndef VORN_SOAP_FLATTEN_ANSWER_H_
#define VORN_SOAP_FLATTEN_ANSWER_H_

#include <string>
#include <string_view>

#include "soap/pair_list.h"

namespace vorn {

// The answers the program reads, each with the names it keeps.
enum class AnswerFilter {
  kTicket,       // loginCms answers and ticket files
  kPersona,      // getPersona answers
  kPersonaList,  // getPersonaList_v2 answers: getPersona's names and the persona element of each
};

// named_nodes, when given, receives every named node of the answer as a line ending in CR LF:
// its name in upper case, padded to 40 characters, an arrow and its value (what debug mode
// writes to valores.txt, see DebugFiles).
PairList FlattenAnswer(std::string_view answer, AnswerFilter filter, std::string* named_nodes = nullptr);

}  // namespace vorn

#endif  // VORN_SOAP_FLATTEN_ANSWER_H_
