// What AFIP's answers say about an access ticket: whether a loginCms answer holds one, which of
// WSAA's refusals it is, and whether the padron service refused the ticket it was shown.
#ifndef VORN_AUTH_TICKET_ANSWERS_H_
#define VORN_AUTH_TICKET_ANSWERS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "soap/flatten_answer.h"

namespace vorn {

inline constexpr std::size_t kShortestTicket = 1200;

// pairs: a loginCms answer (or a ticket file's text) flattened as a ticket.

// Whether an answer of answer_size bytes holds a ticket that the ticket check would take as it
// stands, its expiry aside: 1200 bytes or more, no fault, a token and a sign that are not blank,
// an expiration.
bool HoldsTicket(std::size_t answer_size, const PairList& pairs);

// Whether the answer is WSAA's fault with this code ("coe.alreadyAuthenticated"), whatever
// namespace prefix the code carries.
bool IsWsaaFault(const PairList& pairs, std::string_view code);

// Token and sign when the text has both and neither is blank.
bool TicketCredentials(const PairList& pairs, std::string* token, std::string* sign);

// The token the text holds; empty when none.
std::string TicketToken(const PairList& pairs);

// Whether the padron service's fault text says that the ticket it was shown is no longer (or
// never was) good: the token has expired, or the sign does not verify the token. A new ticket
// may then succeed where this one failed, whatever the local clock thinks of it.
bool ServiceRefusedTicket(std::string_view fault_text);

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_ANSWERS_H_
