// What a flattened getPersonaList_v2 answer says about each CUIT of its request. Pure, like the
// interpretation of a getPersona answer, which it applies to each taxpayer's part of the list.
#ifndef VORN_PADRON_PERSONA_LIST_ANSWER_H_
#define VORN_PADRON_PERSONA_LIST_ANSWER_H_

#include <span>
#include <string>
#include <vector>

#include "padron/interpret_answer.h"
#include "soap/flatten_answer.h"

namespace vorn {

// One meaning per CUIT, in the order of cuits. The persona of a CUIT is the one whose first
// IDPERSONA is that CUIT; a CUIT without its persona has no person type. A SOAP fault, or an
// error section in an answer without any persona, means for every CUIT what it would mean for a
// single query; any other answer without a persona (an error page, an empty answer, one
// taxpayer's data) is one without a person type for every CUIT.
// REQUIRES: pairs is what FlattenAnswer gives for the answer with the operation "CONSULTARCUITLISTA".
std::vector<AnswerMeaning> InterpretListAnswer(const PairList& pairs, std::span<const std::string> cuits);

}  // namespace vorn

#endif  // VORN_PADRON_PERSONA_LIST_ANSWER_H_
