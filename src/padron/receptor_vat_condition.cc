#include "padron/receptor_vat_condition.h"

#include <string_view>
#include <vector>

#include "common/text.h"

namespace vorn {
namespace {

// The conditions of the invoicing table that a padron answer can show.
constexpr int kResponsableInscripto = 1;
constexpr int kSujetoExento = 4;
constexpr int kConsumidorFinal = 5;
constexpr int kResponsableMonotributo = 6;
constexpr int kMonotributistaSocial = 13;
constexpr int kNoAlcanzado = 15;
constexpr int kMonotributoPromovido = 16;

const char* DescriptionOf(int id) {
  switch (id) {
    case kResponsableInscripto: return "IVA Responsable Inscripto";
    case kSujetoExento: return "IVA Sujeto Exento";
    case kConsumidorFinal: return "Consumidor Final";
    case kResponsableMonotributo: return "Responsable Monotributo";
    case kMonotributistaSocial: return "Monotributista Social";
    case kNoAlcanzado: return "IVA No Alcanzado";
    case kMonotributoPromovido: return "Monotributo Trabajador Independiente Promovido";
  }
  return "";
}

ReceptorVatCondition Known(int id) { return {id, DescriptionOf(id), {}}; }
ReceptorVatCondition Unknown(std::string reason) { return {0, {}, std::move(reason)}; }

// A member that may be one object or an array of them: the occurrences, in order.
std::vector<const Json*> Occurrences(const Json& parent, const char* name) {
  std::vector<const Json*> out;
  if (!parent.is_object()) return out;
  const auto found = parent.find(name);
  if (found == parent.end()) return out;
  if (found->is_array()) {
    for (const Json& item : *found) out.push_back(&item);
  } else {
    out.push_back(&*found);
  }
  return out;
}

std::string TextOf(const Json& parent, const char* name) {
  const std::vector<const Json*> found = Occurrences(parent, name);
  return !found.empty() && found.front()->is_string() ? found.front()->get<std::string>() : std::string();
}

struct Tax {
  std::string id;
  std::string description;
  std::string state;  // estadoImpuesto; empty in answers from before it was added
};

std::vector<Tax> TaxesOf(const Json& person) {
  std::vector<Tax> taxes;
  for (const char* section : {"datosRegimenGeneral", "datosMonotributo"})
    for (const Json* block : Occurrences(person, section))
      for (const Json* tax : Occurrences(*block, "impuesto"))
        taxes.push_back(
            {TextOf(*tax, "idImpuesto"), TextOf(*tax, "descripcionImpuesto"), TextOf(*tax, "estadoImpuesto")});
  return taxes;
}

// Answers before 2025 list only the taxes a person is registered in; since then each carries its
// state, and only "AC" (activo) is a registration in force.
bool InForce(const Tax& tax) { return tax.state.empty() || tax.state == "AC"; }

ReceptorVatCondition Monotributo(const Json& person) {
  std::vector<std::string> categories;
  for (const Json* block : Occurrences(person, "datosMonotributo"))
    for (const Json* category : Occurrences(*block, "categoriaMonotributo"))
      categories.push_back(TextOf(*category, "descripcionCategoria"));
  if (categories.empty())
    return Unknown("MONOTRIBUTO SIN CATEGORIA: NO SE DISTINGUE EL SOCIAL NI EL PROMOVIDO DEL GENERAL");
  // The social and the promoted independent worker are categories of the monotributo, named so.
  for (const std::string& category : categories) {
    if (Contains(category, "SOCIAL")) return Known(kMonotributistaSocial);
    if (Contains(category, "PROMOVIDO")) return Known(kMonotributoPromovido);
  }
  return Known(kResponsableMonotributo);
}

}  // namespace

ReceptorVatCondition ReceptorVatConditionOf(const Json& person) {
  const std::vector<const Json*> general = Occurrences(person, "datosGenerales");
  if (general.empty()) return Unknown("LA RESPUESTA NO TRAE DATOS GENERALES");
  const std::string key_state = TextOf(*general.front(), "estadoClave");
  if (key_state != "ACTIVO") return Unknown("LA CLAVE NO ESTA ACTIVA: " + key_state);

  const std::vector<Tax> taxes = TaxesOf(person);
  bool monotributo = false;
  const Tax* vat = nullptr;
  bool exempt = false;
  bool not_reached = false;
  bool any_in_force = false;
  for (const Tax& tax : taxes) {
    if (InForce(tax)) any_in_force = true;
    // VAT is read whatever its state: the state tells exempt and not reached apart.
    if (!InForce(tax) && tax.id != "30") continue;
    if (tax.id == "20" || tax.id == "21" || tax.id == "22") monotributo = true;
    if (tax.id == "30") vat = &tax;
    if (tax.id == "32" || tax.description == "IVA EXENTO") exempt = true;
    if (tax.description == "IVA NO ALCANZADO") not_reached = true;
  }
  if (monotributo) return Monotributo(person);
  if (vat) {
    // The registry's own codes for the state of VAT: active, exempt, not reached.
    if (vat->state.empty() || vat->state == "AC") return Known(kResponsableInscripto);
    if (vat->state == "EX") return Known(kSujetoExento);
    if (vat->state == "NA") return Known(kNoAlcanzado);
    if (!exempt && !not_reached) return Unknown("IMPUESTO 30 (IVA) EN ESTADO " + vat->state);
  }
  if (exempt) return Known(kSujetoExento);
  if (not_reached) return Known(kNoAlcanzado);

  if (TextOf(*general.front(), "tipoPersona") != "FISICA")
    return Unknown("PERSONA JURIDICA SIN IVA NI MONOTRIBUTO: EXENTA, NO ALCANZADA O NO CATEGORIZADA");
  if (!any_in_force) return Known(kConsumidorFinal);
  return Unknown("SIN IVA NI MONOTRIBUTO PERO CON OTROS IMPUESTOS: EXENTA, NO ALCANZADA O NO CATEGORIZADA");
}

}  // namespace vorn
