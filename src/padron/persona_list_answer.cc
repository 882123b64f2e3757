#include "padron/persona_list_answer.h"

#include <algorithm>
#include <cstddef>
#include <map>

#include "common/text.h"

namespace vorn {
namespace {

bool IsPersona(const Pair& pair) { return pair.name == "PERSONA"; }

}  // namespace

std::vector<AnswerMeaning> InterpretListAnswer(const PairList& pairs, std::span<const std::string> cuits) {
  const auto first_persona = std::find_if(pairs.begin(), pairs.end(), IsPersona);
  const PairList head(pairs.begin(), first_persona);
  static const PairList kNothing;
  if (head.Find("FAULTSTRING") || first_persona == pairs.end()) {
    AnswerMeaning whole = InterpretAnswer(head);
    // Without persona elements the answer names none of the CUITs asked: a taxpayer's data in it
    // (a getPersona answer, say) belongs to no one of them, let alone to all. A fault or an error
    // section is about the whole request, and so about each of its CUITs.
    if (whole.kind == AnswerMeaning::Kind::kRecord) whole = InterpretAnswer(kNothing);
    return std::vector<AnswerMeaning>(cuits.size(), whole);
  }

  // Each persona's pairs, found by the CUIT it names; the first of a repeated CUIT counts.
  std::map<std::string, PairList, std::less<>> by_cuit;
  for (auto begin = first_persona; begin != pairs.end();) {
    const auto end = std::find_if(begin + 1, pairs.end(), IsPersona);
    const auto id = std::find_if(begin + 1, end, [](const Pair& p) { return p.name == "IDPERSONA"; });
    if (id != end) by_cuit.try_emplace(std::string(TrimValue(id->value)), begin + 1, end);
    begin = end;
  }

  std::vector<AnswerMeaning> meanings;
  meanings.reserve(cuits.size());
  for (const std::string& cuit : cuits) {
    const auto found = by_cuit.find(cuit);
    meanings.push_back(InterpretAnswer(found == by_cuit.end() ? kNothing : found->second));
  }
  return meanings;
}

}  // namespace vorn
