// The padron A5 service (personaServiceA5): getPersona, getPersona_v2, getPersonaList_v2 and dummy.
#ifndef VORN_SIM_PADRON_H_
#define VORN_SIM_PADRON_H_

#include <optional>
#include <string>
#include <string_view>

#include "sim/answer.h"
#include "sim/sim_state.h"
#include "sim/taxpayers.h"
#include "sim/tickets.h"

namespace vorn::sim {

inline constexpr const char* kPadronNamespace = "http://a5.soap.ws.server.puc.sr/";

class PadronService {
 public:
  PadronService(const TicketAuthority& authority, const Taxpayers& taxpayers, SimState& state)
      : authority_(authority), taxpayers_(taxpayers), state_(state) {}

  Answer Handle(std::string_view body) const;

 private:
  // The taxpayer file of cuit, else (with the synthetic population on) the record its digits give.
  std::optional<std::string> Persona(std::string_view cuit) const;

  const TicketAuthority& authority_;
  const Taxpayers& taxpayers_;
  SimState& state_;
};

// The success envelope around a personaReturn content, as CXF writes it (no declaration, no
// blanks between tags); operation is "getPersona" or "getPersona_v2".
std::string PersonaResponse(std::string_view operation, std::string_view persona_content);

}  // namespace vorn::sim

#endif  // VORN_SIM_PADRON_H_
