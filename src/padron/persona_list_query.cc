#include "padron/persona_list_query.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "auth/conexionws.h"
#include "auth/ticket_answers.h"
#include "common/fault.h"
#include "common/files.h"
#include "common/run_context.h"
#include "padron/cuit_list_file.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/persona_list_answer.h"
#include "padron/persona_list_envelope.h"
#include "padron/records.h"
#include "padron/request_dump.h"
#include "platform/dialogs.h"
#include "soap/http_client.h"
#include "soap/leerxml.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// Requests one after the other reuse the connection of the one before.
class KeptConnection {
 public:
  explicit KeptConnection(HttpFactory& http) : http_(http) { http_.KeepConnection(true); }
  ~KeptConnection() { http_.KeepConnection(false); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

 private:
  HttpFactory& http_;
};

// Whether the padron service refused the token (the single query's rule): a new ticket helps,
// whatever this machine's clock says of the old one.
bool RefusesToken(const PairList& pairs) {
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");
  return fault && ServiceRefusedTicket(fault->value);
}

class ListRun {
 public:
  ListRun(RunContext& ctx, const std::string& represented, const std::string& environment, bool debug)
      : ctx_(ctx), represented_(represented), environment_(environment), debug_(debug) {}

  // One getPersonaList_v2 request for cuits, the number-th of the run. False when the run ends.
  bool AskList(std::span<const std::string> cuits, std::size_t number) {
    const std::string n = std::to_string(number);
    PairList pairs;
    std::string failure;
    const auto envelope = [&] { return GetPersonaListEnvelope(ctx_.CTOKEN, ctx_.CSIGN, represented_, cuits); };
    if (!Ask(envelope, ctx_.CPATHIN + "pedidoa5_lista_" + n + ".xml", ctx_.CPATHIN + "respuestaa5_lista_" + n + ".xml",
             "CONSULTARCUITLISTA", &pairs, &failure)) {
      return false;
    }
    if (!failure.empty()) {
      for (const std::string& cuit : cuits) Failed(cuit, failure);
    } else {
      const std::vector<AnswerMeaning> meanings = InterpretListAnswer(pairs, cuits);
      for (std::size_t i = 0; i < cuits.size(); ++i) Take(cuits[i], meanings[i]);
    }
    return Flush();
  }

  // One getPersona request, as the single query makes it. False when the run ends.
  bool AskOne(const std::string& cuit) {
    PairList pairs;
    std::string failure;
    const auto envelope = [&] { return GetPersonaEnvelope(ctx_.CTOKEN, ctx_.CSIGN, represented_, cuit); };
    if (!Ask(envelope, ctx_.CPATHIN + "pedidoa5_" + cuit + ".xml", ctx_.CPATHIN + "respuestaa5_" + cuit + ".xml",
             "CONSULTARCUIT", &pairs, &failure)) {
      return false;
    }
    if (!failure.empty()) {
      Failed(cuit, failure);
    } else {
      Take(cuit, InterpretAnswer(pairs));
    }
    return true;
  }

  void Invalid(const std::string& line) {
    LogError(ctx_, "CUIT INVALIDA: " + line);
    ++counts_.with_errors;
  }

  // The lines gathered so far go to the files in one append each. False when they could not be
  // written whole (a full disk): both files go and the failure is reported, as in a single query,
  // for records missing from the middle of the list would pass for a complete result; the run
  // ends, since the CUITs still to come could not be written either.
  bool Flush() {
    const std::string* failed = nullptr;
    if (!records_.empty() && !WRITEFILE(ctx_.CFILESALIDA, records_)) {
      failed = &ctx_.CFILESALIDA;
    } else if (!taxes_.empty() && !WRITEFILE(ctx_.CFILESALIDAIMP, taxes_)) {
      failed = &ctx_.CFILESALIDAIMP;
    }
    records_.clear();
    taxes_.clear();
    if (!failed) return true;
    RemoveFile(ctx_.CFILESALIDA);
    RemoveFile(ctx_.CFILESALIDAIMP);
    ReportUnsavedFile(ctx_, *failed);
    return false;
  }

  ListRunCounts& counts() { return counts_; }

 private:
  // Posts the envelope (built anew after a renewal) and flattens the answer into *pairs; a
  // transport failure leaves its text in *failure instead. A refused token is renewed once per
  // run and the request repeated. False when the debug dump cannot be created: the run ends.
  template <typename Envelope>
  bool Ask(const Envelope& envelope, const std::string& request_dump, const std::string& answer_dump,
           const char* operation, PairList* pairs, std::string* failure) {
    while (true) {
      const std::string request = envelope();
      if (debug_ && !WriteRequestDump(request_dump, request)) {
        ctx_.dialogs().MSGBOX("NO SE PUDO CREAR " + request_dump, ctx_.CVERSION);
        return false;
      }
      std::string answer;
      try {
        answer = LLAMARALWSNEG(ctx_, request, "CONSULTARCUIT");
      } catch (const FaultError& error) {
        *failure = "ERROR DE COMUNICACION: " + error.fault().description;
        return true;
      }
      if (ctx_.LXMLDIFERENCIADO && !MEMOWRIT(answer_dump, answer)) {
        // An older dump of the same name would pass for this run's answer.
        RemoveFile(answer_dump);
        ReportUnsavedDump(answer_dump);
      }
      *pairs = LEERXML(ctx_, answer, operation);
      if (renewed_ || !RefusesToken(*pairs)) return true;
      renewed_ = true;
      if (!RenewTicket()) return true;
    }
  }

  // The single query's renewal, boxes included. When no new ticket comes (refused, or WSAA out of
  // reach) the run goes on with the old one, so that each CUIT still gets its own line.
  bool RenewTicket() {
    const std::string token = ctx_.CTOKEN;
    const std::string sign = ctx_.CSIGN;
    const std::string service = ctx_.CSERVICIOWEB;
    try {
      if (RenewRefusedTicket(ctx_, represented_, environment_)) return true;
    } catch (const FaultError&) {
      // A transport failure ends a single query; here it must not cost the CUITs still to come.
    }
    ctx_.CTOKEN = token;
    ctx_.CSIGN = sign;
    ctx_.CSERVICIOWEB = service;
    return false;
  }

  // Every dump that could not be written has its line in the error file; the box comes once, as a
  // list run shows no box per CUIT.
  void ReportUnsavedDump(const std::string& file) {
    if (dump_reported_) {
      LogError(ctx_, "NO SE PUDO GRABAR " + file);
      return;
    }
    dump_reported_ = true;
    ReportUnsavedFile(ctx_, file);
  }

  void Take(const std::string& cuit, const AnswerMeaning& meaning) {
    if (meaning.kind != AnswerMeaning::Kind::kRecord) {
      for (const AnswerReport& report : meaning.reports) LogError(ctx_, cuit + " " + report.line);
      ++counts_.with_errors;
      return;
    }
    const TaxpayerRecord& record = meaning.record;
    Append(records_, RecordLine(record, represented_));
    for (long long tax_id : record.AIMPUESTOS) Append(taxes_, TaxLine(record.CCUITR, tax_id));
    ++counts_.with_data;
  }

  void Failed(const std::string& cuit, const std::string& text) {
    LogError(ctx_, cuit + " " + text);
    ++counts_.with_errors;
  }

  // WRITEFILE ends the text it appends with CR LF: lines are joined by it.
  static void Append(std::string& lines, const std::string& line) {
    if (!lines.empty()) lines += "\r\n";
    lines += line;
  }

  RunContext& ctx_;
  const std::string represented_;
  const std::string environment_;
  const bool debug_;
  bool renewed_ = false;
  bool dump_reported_ = false;
  ListRunCounts counts_;
  std::string records_;
  std::string taxes_;
};

// Asks the CUITs with the service of the ticket in use. False when the run ends early.
bool AskAll(RunContext& ctx, ListRun& run, const std::vector<std::string>& cuits) {
  KeptConnection kept(ctx.http());
  const std::span<const std::string> all(cuits);
  if (ctx.CSERVICIOWEB == kListService) {
    for (std::size_t at = 0, number = 1; at < all.size(); at += kCuitsPerListRequest, ++number) {
      if (!run.AskList(all.subspan(at, std::min(kCuitsPerListRequest, all.size() - at)), number)) return false;
    }
    return true;
  }
  // getPersonaList_v2 does not take this ticket. A renewal may bring one of the newer service id
  // (the older one no longer granted); getPersona takes that as well, so the road stays.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!run.AskOne(all[i])) return false;
    if ((i + 1) % kCuitsPerListRequest == 0 && !run.Flush()) return false;
  }
  return run.Flush();
}

// Every CUIT of the file, invalid lines first. False when the run ends before its summary.
bool AskFile(RunContext& ctx, ListRun& run, const std::string& file, const std::string& represented_cuit,
             const std::string& environment) {
  if (!FileExists(file)) {
    ctx.dialogs().MSGEXCLAMATION("FALTA ARCHIVO DE CUITS\r\n" + file, ctx.CVERSION);
    LogError(ctx, "FALTA ARCHIVO DE CUITS");
    return false;
  }
  const CuitList list = ParseCuitList(MEMOREAD(file));
  run.counts().asked = list.cuits.size() + list.invalid_lines.size();
  for (const std::string& line : list.invalid_lines) run.Invalid(line);
  if (list.cuits.empty()) return true;
  ctx.CTOKEN.clear();
  ctx.CSIGN.clear();
  return CONEXIONWS(ctx, represented_cuit, environment) && AskAll(ctx, run, list.cuits);
}

}  // namespace

std::string ListSummaryText(const ListRunCounts& counts) {
  return "CUITS CONSULTADAS: " + std::to_string(counts.asked) + ", CON DATOS: " + std::to_string(counts.with_data) +
         ", CON ERRORES: " + std::to_string(counts.with_errors);
}

ListRunCounts QueryCuitList(RunContext& ctx, const std::string& list_name, const std::string& represented_cuit,
                            const std::string& environment, bool debug) {
  ListRun run(ctx, represented_cuit, environment, debug);
  if (AskFile(ctx, run, CuitListPath(ctx.CPATHIN, list_name), represented_cuit, environment) && !ctx.LSILENCIOSO) {
    ctx.dialogs().MSGBOX(ListSummaryText(run.counts()), ctx.CVERSION);
  }
  const ListRunCounts counts = run.counts();
  ctx.Release();
  return counts;
}

}  // namespace vorn
