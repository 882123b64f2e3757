// WSAA's loginCms: from the SOAP call to the access ticket or to WSAA's fault.
#ifndef VORN_SIM_WSAA_H_
#define VORN_SIM_WSAA_H_

#include <string>
#include <string_view>

#include "sim/answer.h"
#include "sim/cms_check.h"
#include "sim/login_ticket.h"
#include "sim/portal.h"
#include "sim/sim_state.h"
#include "sim/tickets.h"

namespace vorn::sim {

inline constexpr const char* kWsaaNamespace = "http://wsaa.view.sua.dvadac.desein.afip.gov";

// Whether service is one of the comma-separated authorized ids. AFIP grants new access only under
// ws_sr_constancia_inscripcion; older grants hold ws_sr_padron_a5.
bool ServiceGranted(std::string_view service, std::string_view authorized);

class WsaaService {
 public:
  // portal: null when the simulator plays no portal.
  WsaaService(const CmsVerifier& verifier, const TicketAuthority& authority, SimState& state,
              const CertificatePortal* portal = nullptr)
      : verifier_(verifier), authority_(authority), state_(state), portal_(portal) {}

  // soap_action: whether the request carried a SOAPAction header at all.
  Answer Handle(bool soap_action, std::string_view content_type, std::string_view body) const;

  static Answer AlreadyAuthenticated(Environment environment);

 private:
  const CmsVerifier& verifier_;
  const TicketAuthority& authority_;
  SimState& state_;
  const CertificatePortal* portal_;
};

// The loginCms answer around a ticket: the loginTicketResponse escaped as text, as Axis sends it.
std::string LoginCmsResponse(std::string_view source, std::string_view destination, std::string_view unique_id,
                             std::string_view generation, std::string_view expiration, std::string_view token,
                             std::string_view sign);

}  // namespace vorn::sim

#endif  // VORN_SIM_WSAA_H_
