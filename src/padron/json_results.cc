#include "padron/json_results.h"

#include <utility>

#include "common/codepage.h"
#include "padron/receptor_vat_condition.h"

namespace vorn {
namespace {

// AFIP's texts may carry bytes that are no UTF-8 (an answer that claims UTF-8 and is not): they
// become U+FFFD rather than a file that no parser reads.
std::string Line(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

Json TwoTexts(const char* first_name, const std::string& first, const char* second_name, const std::string& second) {
  Json pair = Json::object();
  pair[first_name] = Cp437ToUtf8(first);
  pair[second_name] = Cp437ToUtf8(second);
  return pair;
}

}  // namespace

// The pointer leads into persons and holds only while that vector is unchanged.
const Json* PersonOf(const std::vector<AnswerPerson>& persons, const std::string& cuit) {
  for (const AnswerPerson& person : persons)
    if (person.cuit == cuit) return &person.data;
  return nullptr;
}

std::string DataLine(const std::string& cuit, const TaxpayerRecord& record, const Json* person) {
  Json object = Json::object();
  object["cuit"] = cuit;
  const ReceptorVatCondition condition =
      person ? ReceptorVatConditionOf(*person) : ReceptorVatCondition{0, {}, "LA RESPUESTA NO TRAE LA PERSONA"};
  if (condition.id != 0) {
    object["condicion_iva_receptor"] = {{"id", condition.id}, {"descripcion", condition.description}};
  } else {
    object["condicion_iva_receptor"] = nullptr;
    object["condicion_iva_receptor_motivo"] = condition.reason;
  }
  object["categoria_iva"] = TwoTexts("letra", record.vat_letter, "descripcion", record.vat_description);
  object["provincia"] = TwoTexts("letra", record.province_letter, "nombre", record.province_name);
  object["persona"] = person ? *person : Json();
  return Line(object);
}

std::string FailureLine(const std::string& cuit, FailureKind kind, const std::vector<std::string>& texts,
                        const Json* person) {
  Json object = Json::object();
  object["cuit"] = Cp437ToUtf8(cuit);
  object["error"] = FailureKindName(kind);
  std::string joined;
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  object["mensaje"] = Cp437ToUtf8(joined);
  if (person) object["persona"] = *person;
  return Line(object);
}

}  // namespace vorn
