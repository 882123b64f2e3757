#include "auth/ticket_answers.h"

#include "common/text.h"

namespace vorn {
bool HoldsTicket(std::size_t answer_size, const PairList& pairs) {
  if (answer_size < kShortestTicket) return false;
  const std::optional<Pair> token = pairs.Find("TOKEN");
  const std::optional<Pair> sign = pairs.Find("SIGN");
  return !pairs.Find("FAULTSTRING") && token && !IsBlank(token->value) && sign && !IsBlank(sign->value) &&
         pairs.Find("EXPIRATIONTIME");
}

bool IsWsaaFault(const PairList& pairs, std::string_view code) {
  const std::optional<Pair> fault = pairs.Find("FAULTCODE");
  if (!fault) return false;
  std::string_view value = fault->value;
  if (const size_t colon = value.rfind(':'); colon != std::string_view::npos) value.remove_prefix(colon + 1);
  return value == code;
}

bool TicketCredentials(const PairList& pairs, std::string* token, std::string* sign) {
  const std::optional<Pair> token_pair = pairs.Find("TOKEN");
  const std::optional<Pair> sign_pair = pairs.Find("SIGN");
  if (!token_pair || !sign_pair || IsBlank(token_pair->value) || IsBlank(sign_pair->value)) return false;
  *token = token_pair->value;
  *sign = sign_pair->value;
  return true;
}

std::string TicketToken(const PairList& pairs) {
  const std::optional<Pair> token = pairs.Find("TOKEN");
  return token ? std::string(token->value) : std::string();
}

bool ServiceRefusedTicket(std::string_view fault_text) {
  const std::string text = UpperAscii(fault_text);
  // No captured answer shows AFIP's exact words for an expired token, so any fault that names the
  // token and its expiry counts: a refusal missed here costs a failed query for every minute the
  // local clock still thinks the ticket good.
  if (Contains(text, "TOKEN") && Contains(text, "EXPIR")) return true;
  // As observed: "No se pudo verificar que <sign> contenga una firma valida de <token>".
  return Contains(text, "VERIFICAR") && Contains(text, "<SIGN>") && Contains(text, "<TOKEN>");
}

}  // namespace vorn
