// The login ticket request to WSAA: TRA written, signed, sent; the answer stored as the ticket.
#ifndef VORN_AUTH_PEDIRTICKET_H_
#define VORN_AUTH_PEDIRTICKET_H_

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

// 0 when WSAA answered and the answer was written to ticket_file; 1 after a box.
int PEDIRTICKET(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit);

// unix_millis moved by hours, as local "YYYY-MM-DDThh:mm:ss" (milliseconds dropped).
std::string TIME2TXT(std::int64_t unix_millis, double hours);

}  // namespace vorn

#endif  // VORN_AUTH_PEDIRTICKET_H_
