#include "auth/ticket_verdict.h"

#include <optional>

#include "auth/ticket_answers.h"
#include "auth/ticket_expiry.h"
#include "common/text.h"

namespace vorn {
namespace {

constexpr const char* kRetryQuestion = "\r\n\r\n\277Desea Reintentar?";

// The answer as the loginCms call hands it over, one element per line; any other control byte
// of it is a blank, so that no text of WSAA's makes a line of its own in the box.
std::string ShownAnswer(std::string_view text) {
  return ReplaceAll(BlankControlBytes(ReplaceAll(text, ">\r\n<", "><")), "><", ">\r\n<");
}

TicketVerdict Retry(std::string question) {
  return {TicketVerdict::Kind::kOfferRetry, std::move(question) + kRetryQuestion, {}, {}};
}

}  // namespace

TicketVerdict JudgeTicket(std::string_view text, const PairList& pairs, const TicketCircumstances& circumstances) {
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");
  if (text.size() < kShortestTicket) {
    // WSAA's fault on one line of the box, whatever line breaks it carries.
    const std::string fault_text = fault ? BlankControlBytes(UpperAscii(fault->value)) : "";
    return Retry("TICKET DE ACCESO INCORRECTO\r\n" + fault_text + "\r\n\r\n" + ShownAnswer(text));
  }
  if (fault) return Retry("PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + BlankControlBytes(std::string(fault->value)));
  const std::optional<Pair> token = pairs.Find("TOKEN");
  const std::optional<Pair> sign = pairs.Find("SIGN");
  if (!sign) return Retry("PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY SIGN...");
  if (!token) return Retry("PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY TOKEN...");
  const std::optional<Pair> expiration = pairs.Find("EXPIRATIONTIME");
  if (!expiration) return {TicketVerdict::Kind::kFail, "PROBLEMAS AL OBTENER TICKET DE ACCESO...", {}, {}};

  TicketVerdict verdict{TicketVerdict::Kind::kUse, {}, std::string(token->value), std::string(sign->value)};
  const std::int64_t time_left = PackedExpiration(expiration->value) - circumstances.now;
  const bool refused = !circumstances.refused_token.empty() && verdict.token == circumstances.refused_token;
  // A ticket WSAA issued moments ago is used even when this machine finds it due or expired (a
  // clock or time zone at odds with AFIP's, an expiration written in another form, a short
  // lifetime): none newer can be had, and renewing again would go on for ever.
  if (!refused && (circumstances.fresh || !TicketNeedsRenewal(time_left))) return verdict;
  // Only a ticket known to have expired is given up for whatever WSAA answers; one whose
  // expiration cannot be compared may well be good.
  if (!refused && (time_left > 0 || !ExpirationIsComparable(expiration->value))) {
    verdict.kind = TicketVerdict::Kind::kRenewKeeping;
    return verdict;
  }
  return {TicketVerdict::Kind::kRenew, {}, {}, {}};
}

}  // namespace vorn
