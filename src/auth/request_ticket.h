// The login ticket request to WSAA: TRA written, signed, sent; an answer that holds a ticket
// stored as the ticket file.
#ifndef VORN_AUTH_REQUEST_TICKET_H_
#define VORN_AUTH_REQUEST_TICKET_H_

#include <cstdint>
#include <optional>
#include <string>

#include "soap/soap_calls.h"

namespace vorn {

struct Run;

// The TRA's uniqueId: the same for every request, as AFIP has always received it.
inline constexpr const char* kTraUniqueId = "1416875199";

// Asks WSAA for a ticket of service for represented_cuit. WSAA's answer, or the transport failure
// that kept it away; nullopt after a box when the request stopped before it was sent. Only an
// answer that holds a ticket is written to ticket_file; one that cannot be written is reported in
// a box and is still WSAA's answer, for the caller to use in this run. The work files are gone on
// every way out, unless in debug mode.
std::optional<SoapReply> RequestTicket(const Run& run, const std::string& represented_cuit, const std::string& service,
                                       const std::string& ticket_file);

// unix_millis moved by hours, as local "YYYY-MM-DDThh:mm:ss" (milliseconds dropped).
std::string TraTimeText(std::int64_t unix_millis, double hours);

// The login ticket request: ten lines ended by CR LF, the values inserted as they stand.
std::string BuildTra(const std::string& destination, const std::string& service, const std::string& generation_time,
                     const std::string& expiration_time);

}  // namespace vorn

#endif  // VORN_AUTH_REQUEST_TICKET_H_
