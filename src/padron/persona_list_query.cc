#include "padron/persona_list_query.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/settings.h"
#include "padron/cuit_list_file.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/json_results.h"
#include "padron/padron_session.h"
#include "padron/persona_list_answer.h"
#include "padron/persona_list_envelope.h"
#include "padron/records.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "report/missing_file.h"
#include "report/run.h"
#include "soap/http_client.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// A request that brings no answer may have met a passing fault; a second one in a row says the
// service is down or stalled. Asking on would cost each remaining request its full timeout (a
// thousand CUITs one by one at two minutes each: a day and a half, the instance lock held).
constexpr int kTransportFailuresToGiveUp = 2;

// Requests one after the other reuse the connection of the one before.
class KeptConnection {
 public:
  explicit KeptConnection(HttpClient& http) : http_(http) { http_.KeepConnection(true); }
  ~KeptConnection() { http_.KeepConnection(false); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

 private:
  HttpClient& http_;
};

// The JSON lines of a list run in the list's order: each invalid line where it stood among the
// CUITs, which get their lines one after the other.
class ListJson {
 public:
  ListJson(const Run& run, const CuitList& list) : file_(run), list_(list) {}

  void Add(std::string line) {
    InvalidLinesUpTo(next_cuit_++);
    file_.Add(std::move(line));
  }
  void Flush() { file_.Flush(); }
  void Finish() {
    InvalidLinesUpTo(list_.cuits.size());
    file_.Finish();
  }

 private:
  void InvalidLinesUpTo(std::size_t cuits_before) {
    for (; invalid_ < list_.invalid_lines.size() && list_.invalid_places[invalid_] <= cuits_before; ++invalid_) {
      const std::string& line = list_.invalid_lines[invalid_];
      file_.Add(FailureLine(line, JsonFailure::kInvalidCuit, {"CUIT INVALIDA: " + line}));
    }
  }

  JsonListFile file_;
  const CuitList& list_;
  std::size_t next_cuit_ = 0;
  std::size_t invalid_ = 0;
};

class ListRun {
 public:
  // json: where the JSON lines go, when the run writes them.
  ListRun(const Run& run, const std::string& represented, AccessTicket ticket, ListJson* json)
      : run_(run),
        represented_(represented),
        session_(run, represented, std::move(ticket), RequestNotices::kInAnswer),
        json_(json) {}

  // The service of the ticket in use.
  const std::string& service() const { return session_.service(); }

  // One getPersonaList_v2 request for cuits, the number-th of the run. False when the run ends.
  bool AskList(std::span<const std::string> cuits, std::size_t number) {
    const PadronAnswer answer = session_.Ask(
        [&](const AccessTicket& ticket) { return GetPersonaListEnvelope(ticket.token, ticket.sign, represented_, cuits); },
        "lista_" + std::to_string(number), AnswerFilter::kPersonaList);
    if (answer.kind == PadronAnswer::Kind::kStopped) return false;
    CountTransportFailure(answer);
    if (json_) persons_ = PersonsOfAnswer(answer.original);
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      for (const std::string& cuit : cuits) Failed(cuit, CommunicationFailure(answer), JsonFailure::kCommunication);
    } else {
      const std::vector<AnswerMeaning> meanings = InterpretListAnswer(answer.pairs, cuits);
      for (std::size_t i = 0; i < cuits.size(); ++i) Take(cuits[i], answer, meanings[i]);
    }
    return Flush();
  }

  // One getPersona request, as the single query makes it. False when the run ends.
  bool AskOne(const std::string& cuit) {
    const PadronAnswer answer = session_.Ask(
        [&](const AccessTicket& ticket) { return GetPersonaEnvelope(ticket.token, ticket.sign, represented_, cuit); },
        cuit, AnswerFilter::kPersona);
    if (answer.kind == PadronAnswer::Kind::kStopped) return false;
    CountTransportFailure(answer);
    if (json_) persons_ = PersonsOfAnswer(answer.original);
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      Failed(cuit, CommunicationFailure(answer), JsonFailure::kCommunication);
    } else {
      Take(cuit, answer, InterpretAnswerTo(answer.pairs, cuit));
    }
    return true;
  }

  // Whatever ends the run before Finish (a full disk, a dump that could not be made, a fault)
  // leaves no part of its records.
  ~ListRun() {
    if (records_file_.made()) records_file_.Discard();
    if (taxes_file_.made()) taxes_file_.Discard();
  }

  // The lines gathered so far go to the unfinished files in one append each. False when they
  // could not be written whole (a full disk): both files go and the failure is reported, as in a
  // single query, for records missing from the middle of the list would pass for a complete
  // result; the run ends, since the CUITs still to come could not be written either.
  bool Flush() {
    const RunParameters& params = run_.params;
    const std::string* failed = nullptr;
    if (!records_.empty() && !records_file_.AppendLine(records_)) {
      failed = &params.records_file;
    } else if (!taxes_.empty() && !taxes_file_.AppendLine(taxes_)) {
      failed = &params.taxes_file;
    }
    records_.clear();
    taxes_.clear();
    if (!failed) {
      if (json_) json_->Flush();
      return true;
    }
    records_file_.Discard();
    taxes_file_.Discard();
    run_.report.ReportUnsavedFile(*failed);
    return false;
  }

  // Every CUIT has had its answer: the records take their names only now, so that a run ended on
  // the way (a kill, a crash) leaves nothing that passes for a whole list's results. The taxes go
  // first, so that a records file never stands without its taxes, however the run ends between
  // the two. False when they could not (reported as records that could not be written).
  bool Finish() {
    const RunParameters& params = run_.params;
    const std::string* failed = nullptr;
    if (taxes_file_.made() && !taxes_file_.MoveTo(params.taxes_file)) {
      failed = &params.taxes_file;
    } else if (records_file_.made() && !records_file_.MoveTo(params.records_file)) {
      failed = &params.records_file;
    }
    if (!failed) return true;
    records_file_.Discard();
    taxes_file_.Discard();
    RemoveFile(params.taxes_file);  // in its place already when the records could not follow
    run_.report.ReportUnsavedFile(*failed);
    return false;
  }

  // Whether the service has stopped answering: the run asks it nothing more.
  bool stalled() const { return transport_failures_in_a_row_ >= kTransportFailuresToGiveUp; }

  // The CUITs that a stalled service was not asked for: a line each, counted with the errors.
  void NotAsked(std::span<const std::string> cuits) {
    for (const std::string& cuit : cuits) Failed(cuit, "NO CONSULTADA: SERVICIO SIN RESPUESTA", JsonFailure::kUnavailable);
  }

  const ListRunCounts& counts() const { return counts_; }

 private:
  // Any answer, even a refusal, shows that the service is there.
  void CountTransportFailure(const PadronAnswer& answer) {
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      ++transport_failures_in_a_row_;
    } else {
      transport_failures_in_a_row_ = 0;
    }
  }

  // A request that brought no answer is reported for each CUIT it carried; a renewal that could
  // not reach WSAA leaves the refusal itself to be reported.
  static std::string CommunicationFailure(const PadronAnswer& answer) {
    return "ERROR DE COMUNICACION: " + answer.failure->description;
  }

  // What a single query shows in a box about the request itself comes first, as a line of each
  // of its CUITs: a run that nobody watches must not wait for a click per request.
  void Take(const std::string& cuit, const PadronAnswer& answer, const AnswerMeaning& meaning) {
    if (answer.empty) run_.report.LogError(cuit + " " + kEmptyPadronAnswer);
    if (meaning.kind != AnswerMeaning::Kind::kRecord) {
      for (const AnswerReport& report : meaning.reports) run_.report.LogError(cuit + " " + report.line);
      ++counts_.with_errors;
      if (json_) {
        std::vector<std::string> texts;
        if (answer.empty) texts.push_back(kEmptyPadronAnswer);
        for (const AnswerReport& report : meaning.reports) texts.push_back(report.line);
        json_->Add(FailureLine(cuit, FailureKindOf(meaning.reports), texts, PersonOf(persons_, cuit)));
      }
      return;
    }
    const TaxpayerRecord& record = meaning.record;
    if (json_) json_->Add(DataLine(cuit, record, PersonOf(persons_, cuit)));
    Append(records_, RecordLine(record, represented_));
    for (long long tax_id : record.taxes) Append(taxes_, TaxLine(record.cuit, tax_id));
    ++counts_.with_data;
  }

  void Failed(const std::string& cuit, const std::string& text, JsonFailure kind) {
    run_.report.LogError(cuit + " " + text);
    ++counts_.with_errors;
    if (json_) json_->Add(FailureLine(cuit, kind, {text}));
  }

  // AppendLine ends the text it appends with CR LF: lines are joined by it.
  static void Append(std::string& lines, const std::string& line) {
    if (!lines.empty()) lines += "\r\n";
    lines += line;
  }

  const Run& run_;
  const std::string represented_;
  PadronSession session_;
  ListRunCounts counts_;
  int transport_failures_in_a_row_ = 0;
  std::string records_;
  std::string taxes_;
  RunFile records_file_{UnfinishedListFile(run_.params.records_file)};
  RunFile taxes_file_{UnfinishedListFile(run_.params.taxes_file)};
  ListJson* const json_;
  std::vector<AnswerPerson> persons_;  // the persons of the latest answer, when JSON is written
};

// Asks the CUITs with the service of the ticket in use. False when the run ends early.
bool AskAll(const Run& run, ListRun& list_run, const std::vector<std::string>& cuits) {
  KeptConnection kept(run.http());
  const std::span<const std::string> all(cuits);
  if (list_run.service() == kListService) {
    for (std::size_t at = 0, number = 1; at < all.size(); at += kCuitsPerListRequest, ++number) {
      const std::span<const std::string> request = all.subspan(at, std::min(kCuitsPerListRequest, all.size() - at));
      if (!list_run.AskList(request, number)) return false;
      if (list_run.stalled()) {
        list_run.NotAsked(all.subspan(at + request.size()));
        break;
      }
    }
    return true;
  }
  // getPersonaList_v2 does not take this ticket. A renewal may bring one of the newer service id
  // (the older one no longer granted); getPersona takes that as well, so the road stays.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!list_run.AskOne(all[i])) return false;
    if (list_run.stalled()) {
      list_run.NotAsked(all.subspan(i + 1));
      break;
    }
    if ((i + 1) % kCuitsPerListRequest == 0 && !list_run.Flush()) return false;
  }
  return list_run.Flush();
}

// Whether name is that of an answer a list run keeps: respuestaa5_lista_<n>.xml, n = 1, 2, ...
bool IsListAnswerName(std::string_view name) {
  constexpr std::string_view kPrefix = "respuestaa5_lista_";
  constexpr std::string_view kSuffix = ".xml";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view number = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (number.empty() || number.front() == '0') return false;
  return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The answers kept by an earlier list run would pass for this run's: one of 3 requests leaves
// respuestaa5_lista_4.xml of a run of 4 beside its own. Only a regular file or a link goes (a
// dangling one included); a folder or a device of that name is left alone.
void RemoveOlderListAnswers(const std::string& input_folder) {
  const std::optional<std::vector<std::string>> names = FolderEntries(input_folder);
  if (!names) return;
  for (const std::string& name : *names) {
    if (!IsListAnswerName(name)) continue;
    const std::string path = input_folder + name;
    if (IsRegularFile(path) || !FileExists(path)) RemoveFile(path);
  }
}

constexpr char kListsFetchNoConstancia[] = "LAS CONSULTAS DE LISTAS NO DESCARGAN CONSTANCIAS";

}  // namespace

std::string UnfinishedListFile(const std::string& result_file) { return result_file + ".parcial"; }

std::string ListSummaryText(const ListRunCounts& counts) {
  return "CUITS CONSULTADAS: " + std::to_string(counts.asked) + ", CON DATOS: " + std::to_string(counts.with_data) +
         ", CON ERRORES: " + std::to_string(counts.with_errors);
}

ListRunCounts QueryCuitList(const Run& run, const std::string& represented_cuit, const std::string& list_name) {
  RemoveOlderListAnswers(run.params.input_folder);
  const std::string file = CuitListPath(run.params.input_folder, list_name);
  if (!FileExists(file)) {
    run.report.Exclamation(MissingFileText("FALTA ARCHIVO DE CUITS", file));
    run.report.LogError("FALTA ARCHIVO DE CUITS");
    return {};
  }
  // A list that cannot be read is no empty list: nothing would tell the caller that no CUIT was
  // asked.
  const std::optional<CuitList> read = ReadCuitListFile(file);
  if (!read || read->too_many) {
    const std::string problem =
        !read ? "NO SE PUEDE LEER EL ARCHIVO DE CUITS"
              : "ARCHIVO DE CUITS DEMASIADO GRANDE (MAS DE " + std::to_string(kMaxListEntries) + " CUITS)";
    run.report.Exclamation(problem + "\r\n" + file);
    run.report.LogError(problem + " " + file);
    return {};
  }
  const CuitList& list = *read;
  // Positions 5 and 6 ask for the registration certificate of the one CUIT of a single query; a
  // caller that set them for a list must learn that no PDF came, not look for one.
  if (run.params.fetch_constancia || run.params.open_constancia) {
    if (!run.params.silent) run.report.Exclamation(kListsFetchNoConstancia);
    run.report.LogError(kListsFetchNoConstancia);
  }
  ListRunCounts counts;
  counts.asked = list.cuits.size() + list.invalid_lines.size();
  counts.with_errors = list.invalid_lines.size();
  for (const std::string& line : list.invalid_lines) run.report.LogError("CUIT INVALIDA: " + line);
  std::optional<ListJson> json;
  if (WantsJson(run.settings())) json.emplace(run, list);
  if (!list.cuits.empty()) {
    TicketOutcome obtained = ObtainTicket(run, represented_cuit);
    if (obtained.unreachable) RaiseFault(std::move(*obtained.unreachable));
    if (!obtained.ticket) {
      if (json) {
        for (std::size_t i = 0; i < list.cuits.size(); ++i) {
          json->Add(FailureLine(list.cuits[i], JsonFailure::kTicket, {"SIN TICKET DE ACCESO (VER vorncuiterro.txt)"}));
          if ((i + 1) % kCuitsPerListRequest == 0) json->Flush();
        }
        json->Finish();
      }
      return counts;
    }
    ListRun list_run(run, represented_cuit, std::move(*obtained.ticket), json ? &*json : nullptr);
    const bool finished = AskAll(run, list_run, list.cuits) && list_run.Finish();
    counts.with_data = list_run.counts().with_data;
    counts.with_errors += list_run.counts().with_errors;
    if (!finished) return counts;
  }
  if (json) json->Finish();
  if (!run.params.silent) run.report.Info(ListSummaryText(counts));
  return counts;
}

}  // namespace vorn
