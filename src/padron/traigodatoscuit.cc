#include "padron/traigodatoscuit.h"

#include "auth/conexionws.h"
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
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  if (!CONEXIONWS(ctx, represented_cuit, environment)) return FalseResult();

  std::string envelope = GetPersonaEnvelope(ctx.CTOKEN, ctx.CSIGN, represented_cuit, cuit);
  if (debug) {
    std::string dump = ctx.CPATHIN + "pedidoa5_" + cuit + ".xml";
    if (!WriteRequestDump(dump, envelope)) {
      ctx.dialogs().MSGBOX("NO SE PUDO CREAR " + dump, ctx.CVERSION);
      return FalseResult();
    }
  }

  std::string answer = LLAMARALWSNEG(ctx, envelope, "CONSULTARCUIT");
  if (ctx.LXMLDIFERENCIADO) {
    const std::string dump = ctx.CPATHIN + "respuestaa5_" + cuit + ".xml";
    if (!MEMOWRIT(dump, answer)) {
      // An older dump of the same CUIT would pass for this run's answer.
      RemoveFile(dump);
      ReportUnsavedFile(ctx, dump);
    }
  }

  QueryResult result;
  AnswerMeaning meaning = InterpretAnswer(LEERXML(ctx, answer, "CONSULTARCUIT"));
  if (meaning.kind == AnswerMeaning::Kind::kRejected) {
    ShowAnswerReports(ctx, meaning.reports);
  } else {
    const TaxpayerRecord& record = meaning.record;
    if (!ctx.LSILENCIOSO) ctx.dialogs().MSGBOX(DataBoxText(record), ctx.CVERSION);
    AppendRecords(ctx, record, represented_cuit);
    result = {QueryResult::Kind::kData, ResultValues(record)};
  }

  DownloadCertificate(
      ctx, cuit, genera_pdf, abre_pdf, environment,
      [&ctx](const std::string& wanted, long* status) { return TRAERCONSTANCIA(ctx, wanted, status); }, opener);

  ctx.Release();
  return result;
}

}  // namespace vorn
