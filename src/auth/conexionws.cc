#include "auth/conexionws.h"

#include <cstdint>

#include "auth/pedirticket.h"
#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "common/fault.h"
#include "common/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "soap/leerxml.h"

namespace vorn {
namespace {

constexpr std::size_t kShortestTicket = 1200;
constexpr const char* kUniqueId = "1416875199";
constexpr const char* kRetryQuestion = "\r\n\r\n\xBF" "Desea Reintentar?";

void SetEnvironment(RunContext& ctx, const std::string& environment) {
  const Settings& settings = ctx.settings();
  const bool production = environment == "P";
  ctx.CWSAAURL = production ? "https://" + settings.wsaa_host_prod + "/ws/services/LoginCms?WSDL"
                            : "https://" + settings.wsaa_host_homo + "/ws/services/LoginCms";
  ctx.CWSNEGURL = "https://" + (production ? settings.padron_host_prod : settings.padron_host_homo) +
                  "/sr-padron/webservices/personaServiceA5";
  ctx.CDESTINATIONDN = production ? "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239"
                                  : "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
  ctx.CSERVICIOWEB = settings.service.empty() ? kDefaultService : settings.service;
  ctx.CIDUNICO = kUniqueId;
}

const Pair* FindPair(const PairList& pairs, std::string_view name) {
  for (const Pair& pair : pairs)
    if (pair.name == name) return &pair;
  return nullptr;
}

// Whether an answer from WSAA holds a ticket that a pass would accept as it stands (the expiry
// aside): long enough, no fault, a token, a sign and an expiration.
bool HoldsTicket(const RunContext& ctx, const std::string& answer) {
  if (answer.size() < kShortestTicket) return false;
  PairList pairs = LEERXML(ctx, answer, "TA");
  const Pair* token = FindPair(pairs, "TOKEN");
  const Pair* sign = FindPair(pairs, "SIGN");
  return !FindPair(pairs, "FAULTSTRING") && token && !IsBlank(token->value) && sign && !IsBlank(sign->value) &&
         FindPair(pairs, "EXPIRATIONTIME");
}

enum class Pass { kUsable, kFailed, kAgain };

// After a box that offers a retry: on Yes the file goes and a new ticket is requested.
Pass RetryIfWanted(RunContext& ctx, const std::string& text, const std::string& ticket_file,
                   const std::string& cuit) {
  if (!ctx.dialogs().MSGYESNO(text, ctx.CVERSION)) return Pass::kFailed;
  RemoveFile(ticket_file);
  return PEDIRTICKET(ctx, ticket_file, cuit) > 0 ? Pass::kFailed : Pass::kAgain;
}

// AFIP refuses a new ticket while the previous one is valid, so renewing early can only bring
// back a refusal. A ticket not known to have expired stays in place, and in use, unless WSAA
// actually answers with a new one; WSAA out of reach (timeout, dropped connection) is no reason
// to end a run that holds a good ticket.
Pass RenewValidTicket(RunContext& ctx, const std::string& ticket_file, const std::string& cuit,
                      const std::string& token, const std::string& sign) {
  std::string answer;
  try {
    if (RequestTicketAnswer(ctx, cuit, &answer) > 0) return Pass::kFailed;
  } catch (const FaultError&) {
    answer.clear();
  }
  if (!HoldsTicket(ctx, answer)) {
    ctx.CTOKEN = token;
    ctx.CSIGN = sign;
    return Pass::kUsable;
  }
  return StoreTicketAnswer(ctx, ticket_file, answer) > 0 ? Pass::kFailed : Pass::kAgain;
}

// fresh: the file holds what WSAA answered during this check.
Pass ReadTicket(RunContext& ctx, const std::string& ticket_file, const std::string& cuit, bool fresh) {
  const std::string text = MEMOREAD(ticket_file);
  const PairList pairs = LEERXML(ctx, text, "TA");
  const Pair* fault = FindPair(pairs, "FAULTSTRING");

  if (text.size() < kShortestTicket) {
    std::string fault_text = fault ? UpperAscii(fault->value) : "";
    return RetryIfWanted(ctx, "TICKET DE ACCESO INCORRECTO\r\n" + fault_text + "\r\n\r\n" + text + kRetryQuestion,
                         ticket_file, cuit);
  }
  if (fault) {
    return RetryIfWanted(ctx, "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + fault->value + kRetryQuestion,
                         ticket_file, cuit);
  }
  const Pair* token = FindPair(pairs, "TOKEN");
  const Pair* sign = FindPair(pairs, "SIGN");
  if (token) ctx.CTOKEN = token->value;
  if (sign) ctx.CSIGN = sign->value;
  if (!sign || !token) {
    std::string detail = !sign ? "NO HAY SIGN..." : "NO HAY TOKEN...";
    return RetryIfWanted(ctx, "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + detail + kRetryQuestion, ticket_file,
                         cuit);
  }
  const Pair* expiration = FindPair(pairs, "EXPIRATIONTIME");
  if (!expiration) {
    ctx.dialogs().MSGBOX("PROBLEMAS AL OBTENER TICKET DE ACCESO...", ctx.CVERSION);
    return Pass::kFailed;
  }
  const std::int64_t time_left = TicketTimeLeft(expiration->value, ctx.clock());
  if (!TicketNeedsRenewal(time_left)) return Pass::kUsable;
  // WSAA issued this ticket moments ago: none newer can be had. When this machine still finds it
  // due or expired (a clock or time zone at odds with AFIP's, an expiration written in another
  // form, a short lifetime), renewing again would go on for ever.
  if (fresh) return Pass::kUsable;

  if (ctx.LDEBUG) ctx.dialogs().MSGBOX("TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET", "");
  const std::string old_token = ctx.CTOKEN;
  const std::string old_sign = ctx.CSIGN;
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  // Only a ticket known to have expired is given up for whatever WSAA answers; one whose
  // expiration cannot be compared may well be good.
  if (time_left > 0 || !ExpirationIsComparable(expiration->value)) {
    return RenewValidTicket(ctx, ticket_file, cuit, old_token, old_sign);
  }
  // The renewal overwrites the expired ticket; the file is not deleted first.
  return PEDIRTICKET(ctx, ticket_file, cuit) > 0 ? Pass::kFailed : Pass::kAgain;
}

}  // namespace

bool LEERULTIMOTKT(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit) {
  bool fresh = false;
  if (!FileExists(ticket_file)) {
    if (PEDIRTICKET(ctx, ticket_file, represented_cuit) > 0) return false;
    fresh = true;
  }
  while (true) {
    switch (ReadTicket(ctx, ticket_file, represented_cuit, fresh)) {
      case Pass::kUsable: return true;
      case Pass::kFailed: return false;
      case Pass::kAgain: fresh = true; break;
    }
  }
}

bool CONEXIONWS(RunContext& ctx, const std::string& represented_cuit, const std::string& environment) {
  SetEnvironment(ctx, environment);
  const std::string ticket_file = TicketFileName(ctx.CPATHOUT, represented_cuit, environment, ctx.CSERVICIOWEB);
  if (!LEERULTIMOTKT(ctx, ticket_file, represented_cuit)) {
    ctx.dialogs().MSGEXCLAMATION("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...", ctx.CVERSION);
    LogError(ctx, "PROBLEMAS CON EL TICKET DE ACCESO");
    return false;
  }
  if (IsBlank(ctx.CTOKEN) || IsBlank(ctx.CSIGN)) {
    ctx.dialogs().MSGEXCLAMATION("ERROR EN TOKEN O SIGN", ctx.CVERSION);
    return false;
  }
  return true;
}

}  // namespace vorn
