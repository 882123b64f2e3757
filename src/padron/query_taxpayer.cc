#include "padron/query_taxpayer.h"

#include <string>

#include "auth/obtain_ticket.h"
#include "padron/answer_reports.h"
#include "padron/constancia_step.h"
#include "padron/document_opener.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/padron_session.h"
#include "padron/records.h"
#include "report/run.h"

namespace vorn {
namespace {

QueryResult FalseResult() { return {QueryResult::Kind::kFalse, {}}; }

}  // namespace

QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit) {
  return QueryTaxpayer(run, represented_cuit, cuit, SystemDocumentOpener());
}

QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit,
                          DocumentOpener& opener) {
  TicketOutcome obtained = ObtainTicket(run, represented_cuit);
  if (obtained.unreachable) RaiseFault(std::move(*obtained.unreachable));
  if (!obtained.ticket) return FalseResult();

  PadronSession session(run, represented_cuit, std::move(*obtained.ticket), RequestNotices::kBoxes);
  PadronAnswer answer = session.Ask(
      [&](const AccessTicket& ticket) { return GetPersonaEnvelope(ticket.token, ticket.sign, represented_cuit, cuit); },
      cuit, AnswerFilter::kPersona);
  if (answer.failure) RaiseFault(std::move(*answer.failure));
  if (answer.kind != PadronAnswer::Kind::kAnswered) return FalseResult();

  QueryResult result;
  const AnswerMeaning meaning = InterpretAnswerTo(answer.pairs, cuit);
  if (meaning.kind == AnswerMeaning::Kind::kRejected) {
    ShowAnswerReports(run, meaning.reports);
  } else {
    const TaxpayerRecord& record = meaning.record;
    if (!run.params.silent) run.report.Info(DataBoxText(record));
    AppendRecords(run, record, represented_cuit);
    result = {QueryResult::Kind::kData, ResultValues(record)};
  }

  SaveConstancia(run, cuit, opener);
  return result;
}

}  // namespace vorn
