/*
 * Runs one taxpayer query from ticket to result. CONEXIONWS must succeed before an envelope is
 * built from CTOKEN and CSIGN; the answer is then parsed into pairs and interpreted, and is either
 * reported as a rejection or appended to the records and returned as values. The certificate
 * download follows in both cases without changing that result, while the early kFalse returns skip
 * it.
 */
#include "padron/traigodatoscuit.h"

#include <optional>
#include <string>

#include "auth/conexionws.h"
#include "auth/ticket_answers.h"
#include "common/files.h"
#include "common/run_context.h"
#include "padron/answer_reports.h"
#include "padron/certificate_step.h"
#include "padron/document_opener.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/records.h"
#include "padron/request_dump.h"
#include "padron/traerconstancia.h"
#include "platform/dialogs.h"
#include "soap/leerxml.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

QueryResult FalseResult() { return {QueryResult::Kind::kFalse, {}}; }

// The SOAP fault's text, empty when the answer is no fault.
std::string FaultText(const PairList& pairs) {
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");
  return fault ? std::string(fault->value) : std::string();
}

}  // namespace

QueryResult TRAIGODATOSCUIT(RunContext& ctx, const std::string& cuit, const std::string& genera_pdf,
                            const std::string& abre_pdf, const std::string& represented_cuit,
                            const std::string& environment, bool debug) {
  return TRAIGODATOSCUIT(ctx, cuit, genera_pdf, abre_pdf, represented_cuit, environment, debug,
                         SystemDocumentOpener());
}

QueryResult TRAIGODATOSCUIT(RunContext& ctx, const std::string& cuit, const std::string& genera_pdf,
                            const std::string& abre_pdf, const std::string& represented_cuit,
                            const std::string& environment, bool debug, DocumentOpener& opener) {
  // Both values go into the envelope below, so none left from an earlier query with this context
  // may survive.
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  if (!CONEXIONWS(ctx, represented_cuit, environment)) return FalseResult();

  // Declared outside the loop because the answer of the last pass is interpreted after it.
  PairList pairs;
  // A ticket that the service refuses although this machine's clock finds it good (a slow clock,
  // a ticket revoked) is renewed once and the query asked again; a second refusal is reported.
  for (bool first = true;; first = false) {
    // Built anew on each pass, so that after a renewal it reads CTOKEN and CSIGN from ctx again.
    std::string envelope = GetPersonaEnvelope(ctx.CTOKEN, ctx.CSIGN, represented_cuit, cuit);
    // Written before the call: when the dump cannot be created, the query ends without sending
    // this request.
    if (debug) {
      std::string dump = ctx.CPATHIN + "pedidoa5_" + cuit + ".xml";
      if (!WriteRequestDump(dump, envelope)) {
        ctx.dialogs().MSGBOX("NO SE PUDO CREAR " + dump, ctx.CVERSION);
        return FalseResult();
      }
    }

    std::string answer = LLAMARALWSNEG(ctx, envelope, "CONSULTARCUIT");
    // Unlike the request dump, an answer that cannot be saved is only reported and the query goes
    // on.
    if (ctx.LXMLDIFERENCIADO) {
      const std::string dump = ctx.CPATHIN + "respuestaa5_" + cuit + ".xml";
      if (!MEMOWRIT(dump, answer)) {
        // An older dump of the same CUIT would pass for this run's answer.
        RemoveFile(dump);
        ReportUnsavedFile(ctx, dump);
      }
    }
    pairs = LEERXML(ctx, answer, "CONSULTARCUIT");
    // On the second pass first is false, so the loop ends whatever the answer says: at most two
    // calls.
    if (!first || !ServiceRefusedTicket(FaultText(pairs))) break;
    if (!RenewRefusedTicket(ctx, represented_cuit, environment)) return FalseResult();
  }

  // Stays kEmpty without values when the answer is rejected.
  QueryResult result;
  AnswerMeaning meaning = InterpretAnswer(pairs);
  if (meaning.kind == AnswerMeaning::Kind::kRejected) {
    ShowAnswerReports(ctx, meaning.reports);
  } else {
    const TaxpayerRecord& record = meaning.record;
    // Silent mode drops this box only; the records are appended either way.
    if (!ctx.LSILENCIOSO) ctx.dialogs().MSGBOX(DataBoxText(record), ctx.CVERSION);
    AppendRecords(ctx, record, represented_cuit);
    result = {QueryResult::Kind::kData, ResultValues(record)};
  }

  // The lambda binds ctx and picks the overload with the real HTTP transport.
  DownloadCertificate(
      ctx, cuit, genera_pdf, abre_pdf, environment,
      [&ctx](const std::string& wanted, long* status) { return TRAERCONSTANCIA(ctx, wanted, status); }, opener);

  ctx.Release();
  return result;
}

}  // namespace vorn
