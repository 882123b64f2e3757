// The rules that judge one text of an access ticket (a ticket file, or WSAA's answer): use it, offer
// the user a retry, fail, or ask WSAA for a new one. Pure: the ticket check does what the verdict
// says (boxes, requests, files).
#ifndef VORN_AUTH_TICKET_VERDICT_H_
#define VORN_AUTH_TICKET_VERDICT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "soap/pair_list.h"

namespace vorn {

// What the check knows of the text besides the text itself.
struct TicketCircumstances {
  bool fresh = false;              // issued by WSAA during this check
  std::string_view refused_token;  // a token the padron service refused (expired, whatever the clock says); empty: none
  std::int64_t now = 0;            // the current local time, packed (see PackedTimestamp)
};

struct TicketVerdict {
  enum class Kind {
    kUse,           // token and sign are the ticket to use
    kOfferRetry,    // box is the question; Yes asks WSAA anew, the failed ticket file deleted first
    kFail,          // box is an information box; there is no ticket
    kRenewKeeping,  // ask WSAA; token and sign serve unless WSAA answers with a new ticket
    kRenew,         // ask WSAA; the ticket is no good
  };
  Kind kind = Kind::kFail;
  std::string box;
  std::string token;
  std::string sign;
  bool operator==(const TicketVerdict&) const = default;
};

// REQUIRES: pairs is what FlattenAnswer gives for text with AnswerFilter::kTicket.
TicketVerdict JudgeTicket(std::string_view text, const PairList& pairs, const TicketCircumstances& circumstances);

}  // namespace vorn

#endif  // VORN_AUTH_TICKET_VERDICT_H_
