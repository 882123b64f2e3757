// Environments and the access-ticket cache.
#ifndef VORN_AUTH_CONEXIONWS_H_
#define VORN_AUTH_CONEXIONWS_H_

#include <string>

namespace vorn {

struct RunContext;

// Sets the environment fields and leaves a non-empty CTOKEN and CSIGN; false after a box.
bool CONEXIONWS(RunContext& ctx, const std::string& represented_cuit, const std::string& environment);

bool LEERULTIMOTKT(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit);

}  // namespace vorn

#endif  // VORN_AUTH_CONEXIONWS_H_
