#include "auth/obtain_ticket.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "auth/request_ticket.h"
#include "auth/ticket_answers.h"
#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "auth/ticket_verdict.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/dialogs.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "report/run.h"
#include "soap/read_answer.h"

namespace vorn {
namespace {

// Long enough for another run's renewal, which its two HTTP limits bound, and its signing.
std::int64_t LockWaitMillis(const Settings& settings) {
  constexpr std::int64_t kLongestLimit = 3600;  // seconds; keeps the sum far from overflow
  return (std::clamp<std::int64_t>(settings.connect_timeout, 0, kLongestLimit) +
          std::clamp<std::int64_t>(settings.timeout, 0, kLongestLimit) + 15) *
         1000;
}

// A ticket's text as the check examines it.
struct TicketText {
  // From the ticket file; otherwise WSAA's answer as it came, judged in memory and never stored
  // unless it holds a ticket.
  bool from_file = false;
  bool fresh = false;  // issued by WSAA during this check
  std::string text;
};

// Where the check stands after each of its steps.
struct Step {
  enum class Kind {
    kUsable,       // ticket is the one to use
    kExamine,      // text is to be examined next
    kFailed,       // after the boxes
    kUnreachable,  // WSAA could not be reached: fault says why
  };
  Kind kind = Kind::kFailed;
  AccessTicket ticket;
  TicketText text;
  Fault fault;

  static Step Usable(AccessTicket ticket) { return {Kind::kUsable, std::move(ticket), {}, {}}; }
  static Step Examine(TicketText text) { return {Kind::kExamine, {}, std::move(text), {}}; }
  static Step Failed() { return {}; }
  static Step Unreachable(Fault fault) { return {Kind::kUnreachable, {}, {}, std::move(fault)}; }
};

// One check of the access ticket: the stored ticket, WSAA's answers, the user's retries, until
// there is a ticket to use or none can be had.
class TicketCheck {
 public:
  TicketCheck(const Run& run, std::string cuit, std::string service, std::string file, std::string fallback_file,
              std::string refused_token)
      : run_(run),
        cuit_(std::move(cuit)),
        service_(std::move(service)),
        file_(std::move(file)),
        fallback_file_(std::move(fallback_file)),
        refused_token_(std::move(refused_token)) {}

  TicketOutcome Decide() {
    Step step = FileExists(file_) ? Step::Examine({true, false, ReadFileWithEndByte(file_)}) : AskWsaa();
    while (step.kind == Step::Kind::kExamine) step = Examine(step.text);
    switch (step.kind) {
      case Step::Kind::kUsable: return {std::move(step.ticket), std::nullopt};
      case Step::Kind::kUnreachable: return {std::nullopt, std::move(step.fault)};
      default: return {};
    }
  }

 private:
  PairList Flatten(std::string_view text) const { return ReadAnswer(run_, text, AnswerFilter::kTicket); }

  // Whether the text holds a ticket (see HoldsTicket); only a text long enough is read.
  bool Holds(std::string_view text) const {
    return text.size() >= kShortestTicket && HoldsTicket(text.size(), Flatten(text));
  }

  // Asks WSAA for a ticket, one run at a time per ticket file. A run that had to wait finds the
  // ticket that the other run has just stored and takes it, where asking again would only bring
  // WSAA's refusal. Without the lock (a folder that cannot hold it, a holder that takes too long)
  // the run goes on on its own.
  Step Request() {
    FileLock lock;
    lock.Acquire(file_ + ".lock", LockWaitMillis(run_.settings()));
    std::string now = ReadFileWithEndByte(file_);
    if (now != seen_ && now.size() >= kShortestTicket) {
      const PairList pairs = Flatten(now);
      if (HoldsTicket(now.size(), pairs) && TicketToken(pairs) != refused_token_) {
        return Step::Examine({true, true, std::move(now)});
      }
    }
    std::optional<SoapReply> reply = RequestTicket(run_, cuit_, service_, file_);
    if (!reply) return Step::Failed();
    if (reply->failure) return Step::Unreachable(std::move(*reply->failure));
    return Step::Examine({false, true, std::move(reply->answer)});
  }

  // A request, with the two refusals of WSAA that need no question.
  Step AskWsaa() {
    while (true) {
      Step step = Request();
      if (step.kind != Step::Kind::kExamine || step.text.from_file) return step;
      const PairList pairs = Flatten(step.text.text);
      if (HoldsTicket(step.text.text.size(), pairs)) return step;
      if (!fallback_file_.empty() && IsWsaaFault(pairs, "coe.notAuthorized")) {
        // AFIP grants new access only under the newer id; its refusal of the older one is no news
        // for the user unless the newer one is refused as well.
        service_ = kNewerService;
        file_ = std::exchange(fallback_file_, {});
        seen_ = ReadFileWithEndByte(file_);
        continue;
      }
      if (IsWsaaFault(pairs, "coe.alreadyAuthenticated")) {
        // WSAA still holds the ticket it issued last as valid, so that is the one to use, whatever
        // this machine's clock says of it.
        std::string token;
        std::string sign;
        if (TicketCredentials(Flatten(ReadFileWithEndByte(file_)), &token, &sign) && token != refused_token_) {
          return Step::Usable({service_, std::move(token), std::move(sign)});
        }
      }
      return step;
    }
  }

  // After a box that offers a retry: on Yes a new ticket is requested, the ticket file deleted
  // first when it was the file that failed.
  Step RetryIfWanted(const std::string& question, bool from_file) {
    if (!run_.report.YesNo(question)) return Step::Failed();
    if (from_file) {
      RemoveFile(file_);
      seen_.clear();
    }
    return AskWsaa();
  }

  // AFIP refuses a new ticket while the previous one is valid, so renewing early can only bring
  // back a refusal. A ticket not known to have expired stays in use unless WSAA actually answers
  // with a new one; WSAA out of reach (timeout, dropped connection) is no reason to end a run that
  // holds a good ticket.
  Step RenewValidTicket(AccessTicket valid) {
    Step step = Request();
    if (step.kind == Step::Kind::kUnreachable) return Step::Usable(std::move(valid));
    if (step.kind != Step::Kind::kExamine || step.text.from_file || Holds(step.text.text)) {
      return step;
    }
    return Step::Usable(std::move(valid));
  }

  // The check does what the verdict on the text says.
  Step Examine(const TicketText& examined) {
    if (examined.from_file) seen_ = examined.text;
    const TicketVerdict verdict =
        JudgeTicket(examined.text, Flatten(examined.text), {examined.fresh, refused_token_, PackedNow(run_.clock())});
    switch (verdict.kind) {
      case TicketVerdict::Kind::kUse: return Step::Usable({service_, verdict.token, verdict.sign});
      case TicketVerdict::Kind::kOfferRetry: return RetryIfWanted(verdict.box, examined.from_file);
      case TicketVerdict::Kind::kFail: run_.report.Info(verdict.box); return Step::Failed();
      case TicketVerdict::Kind::kRenewKeeping:
        ShowRenewalNotice();
        return RenewValidTicket({service_, verdict.token, verdict.sign});
      case TicketVerdict::Kind::kRenew: ShowRenewalNotice(); return AskWsaa();
    }
    return Step::Failed();
  }

  void ShowRenewalNotice() const {
    if (run_.params.debug) run_.dialogs().Info("TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET", "");
  }

  const Run& run_;
  const std::string cuit_;
  std::string service_;  // the service of the ticket file in use
  std::string file_;     // the ticket file in use
  // The ticket file of the newer service id while a refusal of the older one as not authorized
  // may still turn the check to it; empty otherwise.
  std::string fallback_file_;
  // A token the padron service refused: expired, whatever the clock says.
  const std::string refused_token_;
  // The ticket file as this check last read it (empty: none), to tell whether another run has
  // renewed it since.
  std::string seen_;
};

// The expiration of the ticket stored in file; nullopt when the file holds no ticket.
std::optional<std::string> StoredTicketExpiration(const Run& run, const std::string& file) {
  const std::string text = ReadFileWithEndByte(file);
  if (text.size() < kShortestTicket) return std::nullopt;
  const PairList pairs = ReadAnswer(run, text, AnswerFilter::kTicket);
  if (!HoldsTicket(text.size(), pairs)) return std::nullopt;
  return std::string(pairs.Find("EXPIRATIONTIME")->value);
}

// Whether a stored ticket of that expiration would be taken without asking WSAA.
bool CachedTicketUsable(const Run& run, const std::optional<std::string>& expiration) {
  return expiration && !TicketNeedsRenewal(TicketTimeLeft(*expiration, run.clock()));
}

struct ServiceChoice {
  std::string service;
  std::string file;
  std::string fallback_file;  // see TicketCheck
};

// The service id, and so the ticket file, the check starts from. A set `service` is the only one
// used. Unset, a valid cached ticket of either id serves, the older id's first; otherwise the
// older id is asked for, and the newer one when WSAA refuses the older one as not authorized, so
// that old grants see the requests they always saw and new grants work without a setting.
ServiceChoice ChooseService(const Run& run, const std::string& cuit, const std::string& service_in_use) {
  const std::string& setting = run.settings().service;
  auto file_of = [&](const std::string& service) {
    return TicketFileName(run.params.output_folder, cuit, run.params.environment, service);
  };
  std::string service = kDefaultService;
  if (!setting.empty()) {
    service = setting;
  } else if (!service_in_use.empty()) {
    service = service_in_use;
  } else if (const auto older = StoredTicketExpiration(run, file_of(kDefaultService));
             !CachedTicketUsable(run, older)) {
    // The newer id's ticket serves while valid. Once expired, that is the id to renew unless the
    // older id holds a ticket of its own: a grant of the newer id only would otherwise cost one
    // refused request for the older id at every renewal.
    const auto newer = StoredTicketExpiration(run, file_of(kNewerService));
    if (CachedTicketUsable(run, newer) || (!older && newer)) service = kNewerService;
  }
  const bool may_fall_back = setting.empty() && service == kDefaultService;
  return {service, file_of(service), may_fall_back ? file_of(kNewerService) : std::string()};
}

TicketOutcome Obtain(const Run& run, const std::string& cuit, const std::string& service_in_use,
                     const std::string& refused_token) {
  ServiceChoice choice = ChooseService(run, cuit, service_in_use);
  TicketOutcome outcome =
      TicketCheck(run, cuit, choice.service, choice.file, choice.fallback_file, refused_token).Decide();
  if (outcome.unreachable) return outcome;
  if (!outcome.ticket) {
    run.report.Exclamation("PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR...");
    run.report.LogError("PROBLEMAS CON EL TICKET DE ACCESO");
    return outcome;
  }
  if (IsBlank(outcome.ticket->token) || IsBlank(outcome.ticket->sign)) {
    run.report.Exclamation("ERROR EN TOKEN O SIGN");
    return {};
  }
  return outcome;
}

}  // namespace

TicketOutcome ObtainTicket(const Run& run, const std::string& represented_cuit) {
  return Obtain(run, represented_cuit, "", "");
}

TicketOutcome RenewRefusedTicket(const Run& run, const std::string& represented_cuit, const AccessTicket& refused) {
  return Obtain(run, represented_cuit, refused.service, refused.token);
}

}  // namespace vorn
