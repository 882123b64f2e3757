// The access ticket of a run: the cached one while it serves, else a new one from WSAA.
#ifndef VORN_AUTH_OBTAIN_TICKET_H_
#define VORN_AUTH_OBTAIN_TICKET_H_

#include <optional>
#include <string>

#include "auth/access_ticket.h"
#include "common/fault.h"

namespace vorn {

struct Run;

// What the ticket step brought.
struct TicketOutcome {
  std::optional<AccessTicket> ticket;  // set when there is a ticket to use
  // Set when WSAA could not be reached (no box was shown): a single query ends with it as an
  // unexpected fault. Neither set: the step failed and its boxes have said why.
  std::optional<Fault> unreachable;
};

// The ticket for represented_cuit in the run's environment: the cached ticket file of the chosen
// service while it is valid, else a new ticket asked of WSAA (one run at a time per ticket file),
// with AFIP's refusals handled and the user asked whether to retry.
TicketOutcome ObtainTicket(const Run& run, const std::string& represented_cuit);

// ObtainTicket once the padron service has refused a ticket (expired, or a sign that does not
// verify the token): a ticket of the same service is asked for whatever the clock says of the
// refused one, which is never offered again.
TicketOutcome RenewRefusedTicket(const Run& run, const std::string& represented_cuit, const AccessTicket& refused);

}  // namespace vorn

#endif  // VORN_AUTH_OBTAIN_TICKET_H_
