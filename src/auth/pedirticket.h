// The login ticket request to WSAA: TRA written, signed, sent; the answer stored as the ticket.
#ifndef VORN_AUTH_PEDIRTICKET_H_
#define VORN_AUTH_PEDIRTICKET_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct RunContext;

// 0 when WSAA answered and the answer was written to ticket_file; 1 after a box, with ticket_file
// unchanged.
int PEDIRTICKET(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit);

// unix_millis moved by hours, as local "YYYY-MM-DDThh:mm:ss" (milliseconds dropped).
std::string TIME2TXT(std::int64_t unix_millis, double hours);

// PEDIRTICKET without its last step: 0 with WSAA's answer in *answer, 1 after a box. Lets a caller
// judge the answer before it replaces a ticket that is still good.
int RequestTicketAnswer(RunContext& ctx, const std::string& represented_cuit, std::string* answer);

// Stores answer as ticket_file; 1 after an information box when it cannot be written.
int StoreTicketAnswer(RunContext& ctx, const std::string& ticket_file, std::string_view answer);

// The login ticket request: ten lines ended by CR LF, the environment fields inserted as they stand.
std::string BuildTRA(const RunContext& ctx, const std::string& generation_time, const std::string& expiration_time);

}  // namespace vorn

#endif  // VORN_AUTH_PEDIRTICKET_H_
