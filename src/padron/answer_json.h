// The persons of a padron answer as structured data for the JSON results: every element that
// AFIP sent about a person, under AFIP's own element names, in the answer's own characters.
#ifndef VORN_PADRON_ANSWER_JSON_H_
#define VORN_PADRON_ANSWER_JSON_H_

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Keys in the order the answer (or the program) wrote them.
using Json = nlohmann::ordered_json;

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON library's moves are not noexcept
struct AnswerPerson {
  std::string cuit;  // the first idPersona inside it, trimmed; empty when it names none
  Json data;         // the element's content as an object
};

// The person elements of an answer in UTF-8: getPersona's personaReturn, or each persona of
// getPersonaList_v2's personaListReturn, in answer order. An element becomes a member named after
// it (its namespace prefix dropped); its value is its text (entities decoded, blanks around it
// dropped), "" when it holds nothing, or an object of its child elements. Elements that AFIP's
// service description allows to repeat (RepeatableElement) are always arrays, and any other
// element that occurs twice in one parent becomes an array of its occurrences: nothing is lost,
// including elements the program has never heard of. Text beside child elements (mixed content,
// which AFIP never sends) and attributes are not kept; neither are elements nested deeper than
// kMaxPersonDepth below the person. An answer cut by an XML error gives the persons completed
// before it.
std::vector<AnswerPerson> PersonsOfAnswer(std::string_view utf8_answer);

// The element names that are arrays wherever they occur.
bool RepeatableElement(std::string_view name);

// A hostile answer could nest elements until writing them out exhausts the stack.
inline constexpr std::size_t kMaxPersonDepth = 64;

}  // namespace vorn

#endif  // VORN_PADRON_ANSWER_JSON_H_
