#include "auth/conexionws.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "auth/pedirticket.h"
#include "auth/ticket_answers.h"
#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "common/fault.h"
#include "common/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "soap/leerxml.h"

namespace vorn {
namespace {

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
  ctx.CIDUNICO = kUniqueId;
}

// One check of the access ticket, and what may change while it goes on.
struct TicketCheck {
  RunContext& ctx;
  std::string cuit;
  std::string file;  // the ticket file in use; CSERVICIOWEB names its service
  // The ticket file of the newer service id while a refusal of the older one as not authorized
  // may still turn the check to it; empty otherwise.
  std::string fallback_file;
  // A token the padron service refused: expired, whatever the clock says.
  std::string refused_token;
  // The ticket file as this check last read it (empty: none), to tell whether another run has
  // renewed it since.
  std::string seen;
};

enum class Step {
  kUsable,         // CTOKEN and CSIGN are set
  kFailed,         // after the boxes
  kReadFile,       // examine the ticket file next
  kExamineAnswer,  // examine WSAA's answer next, as it came
};

struct Next {
  Step step = Step::kFailed;
  bool fresh = false;  // what comes next was issued by WSAA during this check
  std::string answer;
};

// Long enough for another run's renewal, which its two HTTP limits bound, and its signing.
std::int64_t LockWaitMillis(const Settings& settings) {
  constexpr std::int64_t kLongestLimit = 3600;  // seconds; keeps the sum far from overflow
  return (std::clamp<std::int64_t>(settings.connect_timeout, 0, kLongestLimit) +
          std::clamp<std::int64_t>(settings.timeout, 0, kLongestLimit) + 15) *
         1000;
}

// Asks WSAA for a ticket, one run at a time per ticket file. A run that had to wait finds the
// ticket that the other run has just stored and takes it, where asking again would only bring
// WSAA's refusal. Without the lock (a folder that cannot hold it, a holder that takes too long)
// the run goes on on its own.
Next Request(TicketCheck& check) {
  FileLock lock;
  lock.Acquire(check.file + ".lock", LockWaitMillis(check.ctx.settings()));
  const std::string now = MEMOREAD(check.file);
  if (now != check.seen && HoldsTicket(check.ctx, now) && TicketToken(check.ctx, now) != check.refused_token) {
    return {Step::kReadFile, true, {}};
  }
  Next next{Step::kExamineAnswer, true, {}};
  if (PEDIRTICKET(check.ctx, check.file, check.cuit, &next.answer) > 0) return {};
  return next;
}

// What a request brought, before the passes see it: two of WSAA's refusals need no question.
Next Judge(TicketCheck& check, Next next) {
  RunContext& ctx = check.ctx;
  if (next.step != Step::kExamineAnswer) return next;
  const PairList pairs = LEERXML(ctx, next.answer, "TA");
  if (HoldsTicket(next.answer.size(), pairs)) return next;
  if (!check.fallback_file.empty() && IsWsaaFault(pairs, "coe.notAuthorized")) {
    // AFIP grants new access only under the newer id; its refusal of the older one is no news
    // for the user unless the newer one is refused as well.
    ctx.CSERVICIOWEB = kNewerService;
    check.file = check.fallback_file;
    check.fallback_file.clear();
    check.seen = MEMOREAD(check.file);
    return Judge(check, Request(check));
  }
  if (IsWsaaFault(pairs, "coe.alreadyAuthenticated")) {
    // WSAA still holds the ticket it issued last as valid, so that is the one to use, whatever
    // this machine's clock says of it.
    std::string token;
    std::string sign;
    if (TicketCredentials(ctx, MEMOREAD(check.file), &token, &sign) && token != check.refused_token) {
      ctx.CTOKEN = token;
      ctx.CSIGN = sign;
      return {Step::kUsable, false, {}};
    }
  }
  return next;
}

// After a box that offers a retry: on Yes a new ticket is requested, the ticket file deleted first
// when it was the file that failed.
Next RetryIfWanted(TicketCheck& check, const std::string& text, bool from_file) {
  if (!check.ctx.dialogs().MSGYESNO(text, check.ctx.CVERSION)) return {};
  if (from_file) {
    RemoveFile(check.file);
    check.seen.clear();
  }
  return Judge(check, Request(check));
}

// AFIP refuses a new ticket while the previous one is valid, so renewing early can only bring
// back a refusal. A ticket not known to have expired stays in use unless WSAA actually answers
// with a new one; WSAA out of reach (timeout, dropped connection) is no reason to end a run that
// holds a good ticket.
Next RenewValidTicket(TicketCheck& check, const std::string& token, const std::string& sign) {
  Next next;
  try {
    next = Request(check);
  } catch (const FaultError&) {
    next = {Step::kExamineAnswer, true, {}};
  }
  if (next.step != Step::kExamineAnswer || HoldsTicket(check.ctx, next.answer)) return next;
  check.ctx.CTOKEN = token;
  check.ctx.CSIGN = sign;
  return {Step::kUsable, false, {}};
}

// One pass over a ticket's text: from the ticket file, or WSAA's answer as it came (from_file
// false), which is judged in memory and never stored unless it holds a ticket.
Next Examine(TicketCheck& check, const std::string& text, bool from_file, bool fresh) {
  RunContext& ctx = check.ctx;
  const PairList pairs = LEERXML(ctx, text, "TA");
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");

  if (text.size() < kShortestTicket) {
    std::string fault_text = fault ? UpperAscii(fault->value) : "";
    return RetryIfWanted(check, "TICKET DE ACCESO INCORRECTO\r\n" + fault_text + "\r\n\r\n" + text + kRetryQuestion,
                         from_file);
  }
  if (fault) {
    const std::string message = "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + std::string(fault->value);
    return RetryIfWanted(check, message + kRetryQuestion, from_file);
  }
  const std::optional<Pair> token = pairs.Find("TOKEN");
  const std::optional<Pair> sign = pairs.Find("SIGN");
  if (token) ctx.CTOKEN = token->value;
  if (sign) ctx.CSIGN = sign->value;
  if (!sign || !token) {
    std::string detail = !sign ? "NO HAY SIGN..." : "NO HAY TOKEN...";
    return RetryIfWanted(check, "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + detail + kRetryQuestion, from_file);
  }
  const std::optional<Pair> expiration = pairs.Find("EXPIRATIONTIME");
  if (!expiration) {
    ctx.dialogs().MSGBOX("PROBLEMAS AL OBTENER TICKET DE ACCESO...", ctx.CVERSION);
    return {};
  }
  const std::int64_t time_left = TicketTimeLeft(expiration->value, ctx.clock());
  const bool refused = !check.refused_token.empty() && ctx.CTOKEN == check.refused_token;
  // A ticket WSAA issued moments ago is used even when this machine finds it due or expired (a
  // clock or time zone at odds with AFIP's, an expiration written in another form, a short
  // lifetime): none newer can be had, and renewing again would go on for ever.
  if (!refused && (fresh || !TicketNeedsRenewal(time_left))) return {Step::kUsable, false, {}};

  if (ctx.LDEBUG) ctx.dialogs().MSGBOX("TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET", "");
  const std::string old_token = ctx.CTOKEN;
  const std::string old_sign = ctx.CSIGN;
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  // Only a ticket known to have expired is given up for whatever WSAA answers; one whose
  // expiration cannot be compared may well be good.
  if (!refused && (time_left > 0 || !ExpirationIsComparable(expiration->value))) {
    return RenewValidTicket(check, old_token, old_sign);
  }
  return Judge(check, Request(check));
}

bool CheckTicket(TicketCheck& check) {
  Next next{Step::kReadFile, false, {}};
  if (!FileExists(check.file)) next = Judge(check, Request(check));
  while (true) {
    switch (next.step) {
      case Step::kUsable: return true;
      case Step::kFailed: return false;
      case Step::kReadFile: {
        check.seen = MEMOREAD(check.file);
        next = Examine(check, check.seen, true, next.fresh);
        break;
      }
      case Step::kExamineAnswer: {
        const std::string answer = std::move(next.answer);
        next = Examine(check, answer, false, next.fresh);
        break;
      }
    }
  }
}

// The expiration of the ticket stored in file; nullopt when the file holds no ticket.
std::optional<std::string> StoredTicketExpiration(const RunContext& ctx, const std::string& file) {
  const std::string text = MEMOREAD(file);
  if (text.size() < kShortestTicket) return std::nullopt;
  const PairList pairs = LEERXML(ctx, text, "TA");
  if (!HoldsTicket(text.size(), pairs)) return std::nullopt;
  return std::string(pairs.Find("EXPIRATIONTIME")->value);
}

// Whether a stored ticket of that expiration would be taken without asking WSAA.
bool CachedTicketUsable(const RunContext& ctx, const std::optional<std::string>& expiration) {
  return expiration && !TicketNeedsRenewal(TicketTimeLeft(*expiration, ctx.clock()));
}

// The service id, and so the ticket file, the check starts from. A set `service` is the only one
// used. Unset, a valid cached ticket of either id serves, the older id's first; otherwise the
// older id is asked for, and the newer one when WSAA refuses the older one as not authorized, so
// that old grants see the requests they always saw and new grants work without a setting.
void ChooseService(TicketCheck& check, const std::string& environment, const std::string& service_in_use) {
  RunContext& ctx = check.ctx;
  const std::string& setting = ctx.settings().service;
  auto file_of = [&](const std::string& service) {
    return TicketFileName(ctx.CPATHOUT, check.cuit, environment, service);
  };
  std::string service = kDefaultService;
  if (!setting.empty()) {
    service = setting;
  } else if (!service_in_use.empty()) {
    service = service_in_use;
  } else if (const auto older = StoredTicketExpiration(ctx, file_of(kDefaultService));
             !CachedTicketUsable(ctx, older)) {
    // The newer id's ticket serves while valid. Once expired, that is the id to renew unless the
    // older id holds a ticket of its own: a grant of the newer id only would otherwise cost one
    // refused request for the older id at every renewal.
    const auto newer = StoredTicketExpiration(ctx, file_of(kNewerService));
    if (CachedTicketUsable(ctx, newer) || (!older && newer)) service = kNewerService;
  }
  ctx.CSERVICIOWEB = service;
  check.file = file_of(service);
  if (setting.empty() && service == kDefaultService) check.fallback_file = file_of(kNewerService);
}

bool Connect(RunContext& ctx, const std::string& represented_cuit, const std::string& environment,
             const std::string& refused_token) {
  const std::string service_in_use = refused_token.empty() ? "" : ctx.CSERVICIOWEB;
  SetEnvironment(ctx, environment);
  TicketCheck check{ctx, represented_cuit, {}, {}, refused_token, {}};
  ChooseService(check, environment, service_in_use);
  if (!CheckTicket(check)) {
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

}  // namespace

bool LEERULTIMOTKT(RunContext& ctx, const std::string& ticket_file, const std::string& represented_cuit) {
  TicketCheck check{ctx, represented_cuit, ticket_file, {}, {}, {}};
  return CheckTicket(check);
}

bool CONEXIONWS(RunContext& ctx, const std::string& represented_cuit, const std::string& environment) {
  return Connect(ctx, represented_cuit, environment, "");
}

bool RenewRefusedTicket(RunContext& ctx, const std::string& represented_cuit, const std::string& environment) {
  const std::string refused = ctx.CTOKEN;
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  return Connect(ctx, represented_cuit, environment, refused);
}

}  // namespace vorn
