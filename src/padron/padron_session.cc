#include "padron/padron_session.h"

#include <utility>

#include "auth/obtain_ticket.h"
#include "auth/ticket_answers.h"
#include "common/settings.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "report/run.h"
#include "soap/endpoints.h"
#include "soap/read_answer.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// Whether the padron service refused the token: a new ticket helps, whatever this machine's clock
// says of the old one.
bool RefusesToken(const PairList& pairs) {
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");
  return fault && ServiceRefusedTicket(fault->value);
}

}  // namespace

CuitFailure RejectionOf(const PadronAnswer& answer, const AnswerMeaning& meaning) {
  CuitFailure failure{meaning.failure, {}};
  if (answer.empty) failure.texts.push_back(kEmptyPadronAnswer);
  for (const AnswerReport& report : meaning.reports) failure.texts.push_back(report.line);
  return failure;
}

CuitFailure CommunicationFailureOf(const Fault& fault) {
  return {FailureKind::kCommunication, {"ERROR DE COMUNICACION: " + fault.description}};
}

CuitFailure NoTicketFailure() { return {FailureKind::kTicket, {"SIN TICKET DE ACCESO (VER vorncuiterro.txt)"}}; }

PadronSession::PadronSession(const Run& run, std::string represented_cuit, AccessTicket ticket, RequestNotices notices)
    : run_(run),
      represented_cuit_(std::move(represented_cuit)),
      padron_url_(EndpointsFor(run.params.environment, run.settings()).padron_url),
      ticket_(std::move(ticket)),
      notices_(notices) {}

PadronAnswer PadronSession::Ask(const EnvelopeBuilder& envelope, const std::string& dump_name, AnswerFilter filter) {
  const std::string request_dump = run_.params.input_folder + "pedidoa5_" + dump_name + ".xml";
  const std::string answer_dump = run_.params.input_folder + "respuestaa5_" + dump_name + ".xml";
  while (true) {
    const std::string request = envelope(ticket_);
    // The debug copy: owner-only, for the envelope holds the ticket's token and sign; made anew, so
    // that a link in the input folder is replaced rather than written through.
    if (run_.params.debug && !WriteFreshFile(request_dump, request, 0600)) {
      run_.report.Info("NO SE PUDO CREAR " + request_dump);
      return {PadronAnswer::Kind::kStopped, {}, std::nullopt};
    }
    // Only a run that writes JSON results keeps a second copy of each answer.
    SoapReply reply = WantsJson(run_.settings()) ? CallPadronKeepingOriginal(run_, padron_url_, request)
                                                 : CallPadron(run_, padron_url_, request);
    if (reply.no_request)
      run_.report.EndAfterBox("NO se Pudo Crear el Objeto oWSFE;se Cancela el Programa", *reply.failure);
    if (reply.failure) return {PadronAnswer::Kind::kUnreachable, {}, std::move(reply.failure)};
    if (reply.empty && notices_ == RequestNotices::kBoxes) run_.dialogs().Info(kEmptyPadronAnswer, "");
    if (run_.params.keep_answers && !WriteFileWithEndByte(answer_dump, reply.answer, 0644)) {
      // An older dump of the same name would pass for this run's answer.
      RemoveFile(answer_dump);
      ReportUnsavedDump(answer_dump);
    }
    PairList pairs = ReadAnswer(run_, reply.answer, filter);
    if (renewed_ || !RefusesToken(pairs)) {
      return {PadronAnswer::Kind::kAnswered, std::move(pairs), std::nullopt, reply.empty, std::move(reply.original)};
    }
    renewed_ = true;
    TicketOutcome renewal = RenewRefusedTicket(run_, represented_cuit_, ticket_);
    if (!renewal.ticket) return {PadronAnswer::Kind::kRenewalFailed, std::move(pairs), std::move(renewal.unreachable)};
    ticket_ = std::move(*renewal.ticket);
  }
}

void PadronSession::ReportUnsavedDump(const std::string& file) {
  // From the second unsaved dump on, only the error-file line is written.
  if (dump_reported_) {
    run_.report.LogError("NO SE PUDO GRABAR " + file);
    return;
  }
  dump_reported_ = true;
  run_.report.ReportUnsavedFile(file);
}

}  // namespace vorn
