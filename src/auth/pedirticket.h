// The login ticket request to WSAA: TRA written, signed, sent; the answer stored as the ticket.
#ifndef VORN_AUTH_PEDIRTICKET_H_
#define VORN_AUTH_PEDIRTICKET_H_

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

// 0 when WSAA answered, its answer in *answer when given. Only an answer that holds a ticket is
// written to ticket_file; one that cannot be written is reported in a box and is still WSAA's
// answer, for the caller to use in this run. 1 after a box when the request stopped before WSAA
// answered. The work files are gone on every way out, unless in debug mode.
int PEDIRTICKET(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit,
                std::string* answer = nullptr);

// unix_millis moved by hours, as local "YYYY-MM-DDThh:mm:ss" (milliseconds dropped).
std::string TIME2TXT(std::int64_t unix_millis, double hours);

// The login ticket request: ten lines ended by CR LF, the environment fields inserted as they stand.
std::string BuildTRA(const RunContext& ctx, const std::string& generation_time, const std::string& expiration_time);

}  // namespace vorn

#endif  // VORN_AUTH_PEDIRTICKET_H_
