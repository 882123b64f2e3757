// Environments and the access-ticket cache.
#ifndef VORN_AUTH_CONEXIONWS_H_
#define VORN_AUTH_CONEXIONWS_H_

#include <string>

namespace vorn {

struct RunContext;

// Sets the environment fields and leaves a non-empty CTOKEN and CSIGN; false after a box.
// CSERVICIOWEB then names the service the ticket in use was issued for.
bool CONEXIONWS(RunContext& ctx, const std::string& represented_cuit, const std::string& environment);

// CONEXIONWS once the padron service has refused the ticket in CTOKEN (expired, or a sign that
// does not verify it): a ticket of the same service is asked for whatever the clock says of the
// refused one, which is never offered again.
bool RenewRefusedTicket(RunContext& ctx, const std::string& represented_cuit, const std::string& environment);

bool LEERULTIMOTKT(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit);

}  // namespace vorn

#endif  // VORN_AUTH_CONEXIONWS_H_
