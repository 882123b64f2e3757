/*
 * Takes one CUIT from ticket to result files in a single pass: the ticket moves into a session,
 * the session's answer is interpreted, and the meaning becomes either result lines or a failure.
 * Failures go through one local helper, which writes the JSON before a fault is raised or a result
 * returned.
 */
#include "padron/query_taxpayer.h"

#include <string>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/settings.h"
#include "padron/answer_reports.h"
#include "padron/constancia_step.h"
#include "padron/cuit_results.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/json_results.h"
#include "padron/padron_session.h"
#include "padron/records.h"
#include "padron/result_files.h"
#include "report/run.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

QueryResult FalseResult() { return {QueryResult::Kind::kFalse}; }

}  // namespace

QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit) {
  CuitResults results(represented_cuit, WantsJson(run.settings()));
  ResultFiles files(run, ResultFiles::Naming::kAtOnce, results.json());
  // A run that ends in a fault still tells a JSON caller which failure it was.
  auto fail = [&](const CuitFailure& failure, const Json* person = nullptr) {
    results.AddFailure(cuit, failure, person);
    files.WriteJson(results.Take().json);
  };
  TicketOutcome obtained = ObtainTicket(run, represented_cuit);
  if (obtained.unreachable) {
    // The failure is read here before the next statement moves it out.
    fail(CommunicationFailureOf(*obtained.unreachable));
    RaiseFault(std::move(*obtained.unreachable));
  }
  if (!obtained.ticket) {
    fail(NoTicketFailure());
    return FalseResult();
  }

  PadronSession session(run, represented_cuit, std::move(*obtained.ticket), RequestNotices::kBoxes);
  // The envelope uses the ticket handed to the lambda, since the one in obtained has been moved
  // away; a renewed ticket so reaches the repeated request.
  PadronAnswer answer = session.Ask(
      [&](const AccessTicket& ticket) { return GetPersonaEnvelope(ticket.token, ticket.sign, represented_cuit, cuit); },
      cuit, AnswerFilter::kPersona);
  if (answer.failure) {
    fail(CommunicationFailureOf(*answer.failure));
    RaiseFault(std::move(*answer.failure));
  }
  if (answer.kind != PadronAnswer::Kind::kAnswered) {
    // The service refused the ticket and no new one came; a request that could not be dumped
    // stopped the run before it was asked.
    if (answer.kind == PadronAnswer::Kind::kRenewalFailed) fail(NoTicketFailure());
    return FalseResult();
  }

  // Starts as kEmpty, which a rejected answer leaves unchanged.
  QueryResult result;
  const AnswerMeaning meaning = InterpretAnswerTo(answer.pairs, cuit);
  const std::vector<AnswerPerson> persons =
      results.json() ? PersonsOfAnswer(answer.original) : std::vector<AnswerPerson>();
  const Json* person = PersonOf(persons, cuit);
  if (meaning.kind == AnswerMeaning::Kind::kRejected) {
    // The JSON is written before the report boxes, so it does not wait for someone to close them.
    fail(RejectionOf(answer, meaning), person);
    ShowAnswerReports(run, meaning.reports);
  } else {
    const TaxpayerRecord& record = meaning.record;
    results.AddData(cuit, record, person);
    // Taken once, after the record is added; the JSON and the CSV files are both written from this
    // one set of lines.
    const ResultLines lines = results.Take();
    files.WriteJson(lines.json);
    if (!run.params.silent) run.report.Info(DataBoxText(record));
    files.WriteCsv(lines);
    result.kind = QueryResult::Kind::kData;
  }

  // Reached after a rejection as well as after data, but not after the early returns or a raised
  // fault.
  SaveConstancia(run, cuit);
  return result;
}

}  // namespace vorn
