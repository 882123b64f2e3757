// The SOAP 1.1 request of the padron operation getPersonaList_v2: getPersona's envelope with one
// idPersona per CUIT asked.
#ifndef VORN_PADRON_PERSONA_LIST_ENVELOPE_H_
#define VORN_PADRON_PERSONA_LIST_ENVELOPE_H_

#include <span>
#include <string>

namespace vorn {

// The lines of getPersona's envelope with the operation getPersonaList_v2 and one idPersona line
// per CUIT, in the order given. Values are inserted as they stand, as in getPersona's.
std::string GetPersonaListEnvelope(const std::string& token, const std::string& sign,
                                   const std::string& represented_cuit, std::span<const std::string> cuits);

}  // namespace vorn

#endif  // VORN_PADRON_PERSONA_LIST_ENVELOPE_H_
