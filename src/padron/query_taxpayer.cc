/*
 * Runs one padron query from access ticket to result. The ticket obtained first is moved into a
 * session, which sends the request; the answer pairs are then interpreted as either a record or a
 * rejection. A record goes to the data box, the CSV files and the returned values, while a
 * rejection is only reported. When JSON is wanted, the failures met on the way write their line
 * before the function returns or raises the fault.
 */
#include "padron/query_taxpayer.h"

#include <string>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/settings.h"
#include "padron/answer_reports.h"
#include "padron/constancia_step.h"
#include "padron/document_opener.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/json_results.h"
#include "padron/padron_session.h"
#include "padron/records.h"
#include "report/run.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

QueryResult FalseResult() { return {QueryResult::Kind::kFalse, {}}; }

constexpr char kNoTicket[] = "SIN TICKET DE ACCESO (VER vorncuiterro.txt)";

std::string CommunicationFailure(const Fault& fault) { return "ERROR DE COMUNICACION: " + fault.description; }

// The JSON line of what the answer said about cuit.
std::string JsonLineOf(const std::string& cuit, const PadronAnswer& answer, const AnswerMeaning& meaning) {
  // Keeps the parsed persons alive until the line is built, since person points into this vector.
  const std::vector<AnswerPerson> persons = PersonsOfAnswer(answer.original);
  const Json* person = PersonOf(persons, cuit);
  if (meaning.kind == AnswerMeaning::Kind::kRecord) return DataLine(cuit, meaning.record, person);
  std::vector<std::string> texts;
  // The text for an empty answer goes ahead of the report lines, so the list of texts can hold
  // both.
  if (answer.empty) texts.push_back(kEmptyPadronAnswer);
  for (const AnswerReport& report : meaning.reports) texts.push_back(report.line);
  return FailureLine(cuit, FailureKindOf(meaning.reports), texts, person);
}

}  // namespace

QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit) {
  return QueryTaxpayer(run, represented_cuit, cuit, SystemDocumentOpener());
}

QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit,
                          DocumentOpener& opener) {
  // A run that ends in a fault still tells a JSON caller which failure it was.
  const bool json = WantsJson(run.settings());
  TicketOutcome obtained = ObtainTicket(run, represented_cuit);
  if (obtained.unreachable) {
    // The JSON line comes first because the next statement moves the fault away and ends the run.
    if (json) WriteJsonResult(run, FailureLine(cuit, JsonFailure::kCommunication, {CommunicationFailure(*obtained.unreachable)}));
    RaiseFault(std::move(*obtained.unreachable));
  }
  if (!obtained.ticket) {
    if (json) WriteJsonResult(run, FailureLine(cuit, JsonFailure::kTicket, {kNoTicket}));
    return FalseResult();
  }

  PadronSession session(run, represented_cuit, std::move(*obtained.ticket), RequestNotices::kBoxes);
  // The envelope is built from the ticket passed in, not from a captured one, so a request
  // repeated after a renewal carries the new token and sign.
  PadronAnswer answer = session.Ask(
      [&](const AccessTicket& ticket) { return GetPersonaEnvelope(ticket.token, ticket.sign, represented_cuit, cuit); },
      cuit, AnswerFilter::kPersona);
  if (answer.failure) {
    if (json) WriteJsonResult(run, FailureLine(cuit, JsonFailure::kCommunication, {CommunicationFailure(*answer.failure)}));
    RaiseFault(std::move(*answer.failure));
  }
  if (answer.kind != PadronAnswer::Kind::kAnswered) {
    // The service refused the ticket and no new one came; a request that could not be dumped
    // stopped the run before it was asked.
    if (json && answer.kind == PadronAnswer::Kind::kRenewalFailed)
      WriteJsonResult(run, FailureLine(cuit, JsonFailure::kTicket, {kNoTicket}));
    return FalseResult();
  }

  // Starts as kEmpty with no values, and a rejected answer returns it unchanged.
  QueryResult result;
  const AnswerMeaning meaning = InterpretAnswerTo(answer.pairs, cuit);
  if (json) WriteJsonResult(run, JsonLineOf(cuit, answer, meaning));
  if (meaning.kind == AnswerMeaning::Kind::kRejected) {
    ShowAnswerReports(run, meaning.reports);
  } else {
    const TaxpayerRecord& record = meaning.record;
    if (!run.params.silent) run.report.Info(DataBoxText(record));
    AppendRecords(run, record, represented_cuit);
    // AppendRecords returns nothing, so the caller gets kData and the values even when the CSV
    // files could not be written.
    result = {QueryResult::Kind::kData, ResultValues(record)};
  }

  // Reached after a rejection as well as after a record, but not after a ticket or communication
  // failure.
  SaveConstancia(run, cuit, opener);
  return result;
}

}  // namespace vorn
