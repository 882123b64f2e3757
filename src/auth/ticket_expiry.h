// The expiry test of a cached access ticket. Times are compared as packed timestamps: the 17
// digits YYYYMMDDhhmmssmmm of a local date-time read as one integer. The difference of two packed
// values is not a duration (a second is worth 1,000, a minute 100,000, an hour 10,000,000), but it
// orders like the times it stands for.
#ifndef VORN_AUTH_TICKET_EXPIRY_H_
#define VORN_AUTH_TICKET_EXPIRY_H_

#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace vorn {

// A difference of at most this much renews the ticket: within the same clock hour it means ten
// minutes or less remain; an expiration in a later clock hour always differs by more.
inline constexpr std::int64_t kRenewalLimit = 1000000;

std::int64_t PackedTimestamp(const LocalDateTime& t);

// The current local time, packed.
std::int64_t PackedNow(const Clock& clock);

// An EXPIRATIONTIME value ("YYYY-MM-DD hh:mm:ss.mmm" once flattened) with every "-", " ", "/",
// ":" and "." removed, its leading digits read as an integer; 0 when there are none. A value in
// any other shape gives a number that is not comparable, and its ticket is renewed every time.
std::int64_t PackedExpiration(std::string_view expiration);

// Whether an EXPIRATIONTIME value gives exactly the 17 digits of a packed timestamp, so that
// comparing it with the clock says something about the ticket.
bool ExpirationIsComparable(std::string_view expiration);

// The packed expiration minus the packed current time.
std::int64_t TicketTimeLeft(std::string_view expiration, const Clock& clock);

inline bool TicketNeedsRenewal(std::int64_t time_left) { return time_left <= kRenewalLimit; }

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_EXPIRY_H_
