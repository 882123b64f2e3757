// The receptor's VAT condition that electronic invoices must carry (CondicionIvaReceptorId), as
// far as a padron answer tells it. The rule is written out, with its sources, in the README
// ("The receptor's VAT condition"); where the answer cannot tell, the result says why instead of
// guessing.
#ifndef VORN_PADRON_RECEPTOR_VAT_CONDITION_H_
#define VORN_PADRON_RECEPTOR_VAT_CONDITION_H_

#include <string>

#include "padron/answer_json.h"

namespace vorn {

struct ReceptorVatCondition {
  int id = 0;               // 0: the answer cannot tell
  std::string description;  // the table's text; empty when id is 0
  std::string reason;       // id 0: why not (Spanish, for people)
};

// person: a person's object as PersonsOfAnswer gives it.
ReceptorVatCondition ReceptorVatConditionOf(const Json& person);

}  // namespace vorn

#endif  // VORN_PADRON_RECEPTOR_VAT_CONDITION_H_
