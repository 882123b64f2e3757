#include "padron/persona_list_query.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "auth/obtain_ticket.h"
#include "common/settings.h"
#include "padron/cuit_list_file.h"
#include "padron/cuit_results.h"
#include "padron/getpersona_envelope.h"
#include "padron/interpret_answer.h"
#include "padron/json_results.h"
#include "padron/list_answer_dumps.h"
#include "padron/padron_session.h"
#include "padron/persona_list_answer.h"
#include "padron/persona_list_envelope.h"
#include "padron/result_files.h"
#include "report/missing_file.h"
#include "report/run.h"
#include "soap/kept_connection.h"
#include "soap/soap_calls.h"

namespace vorn {
namespace {

// A request that brings no answer may have met a passing fault; a second one in a row says the
// service is down or stalled. Asking on would cost each remaining request its full timeout (a
// thousand CUITs one by one at two minutes each: a day and a half, the instance lock held).
constexpr int kTransportFailuresToGiveUp = 2;

// What a list run tells of its CUITs: a line of the error file for each failure, and the result
// lines of every CUIT, gathered until the next Flush. For the JSON results, each invalid line of
// the list goes where it stood among the CUITs, which get their lines one after the other.
class ListResults {
 public:
  ListResults(const Run& run, const std::string& represented, const CuitList& list)
      : run_(run),
        list_(list),
        results_(represented, WantsJson(run.settings())),
        files_(run, ResultFiles::Naming::kAtTheEnd, results_.json()) {}

  bool json() const { return results_.json(); }
  const ListRunCounts& counts() const { return counts_; }

  void Data(const std::string& cuit, const TaxpayerRecord& record, const Json* person) {
    InvalidLinesUpTo(next_cuit_++);
    results_.AddData(cuit, record, person);
    ++counts_.with_data;
  }

  // logged: the error file has said it already.
  void Failed(const std::string& cuit, const CuitFailure& failure, const Json* person = nullptr, bool logged = false) {
    if (!logged)
      for (const std::string& text : failure.texts) run_.report.LogError(cuit + " " + text);
    InvalidLinesUpTo(next_cuit_++);
    results_.AddFailure(cuit, failure, person);
    ++counts_.with_errors;
  }

  // The lines gathered so far go to the unfinished files in one append each. False when the
  // records could not be written whole (a full disk): the run ends, since the CUITs still to come
  // could not be written either.
  bool Flush() { return files_.Write(results_.Take()); }

  // Every CUIT has had its lines: the files take their names. False when they could not.
  bool Finish() {
    InvalidLinesUpTo(list_.cuits.size());
    return Flush() && files_.Finish();
  }

 private:
  void InvalidLinesUpTo(std::size_t cuits_before) {
    for (; invalid_ < list_.invalid_lines.size() && list_.invalid_places[invalid_] <= cuits_before; ++invalid_) {
      const std::string& line = list_.invalid_lines[invalid_];
      results_.AddFailure(line, {FailureKind::kInvalidCuit, {"CUIT INVALIDA: " + line}});
    }
  }

  const Run& run_;
  const CuitList& list_;
  CuitResults results_;
  ResultFiles files_;
  ListRunCounts counts_;
  std::size_t next_cuit_ = 0;
  std::size_t invalid_ = 0;
};

// The requests of a list run, with the ticket in use, each answer handled before the next request.
class ListRequests {
 public:
  ListRequests(const Run& run, const std::string& represented, AccessTicket ticket, ListResults& results)
      : run_(run),
        represented_(represented),
        session_(run, represented, std::move(ticket), RequestNotices::kInAnswer),
        results_(results) {}

  // The service of the ticket in use.
  const std::string& service() const { return session_.service(); }

  // One getPersonaList_v2 request for cuits, the number-th of the run. False when the run ends.
  bool AskList(std::span<const std::string> cuits, std::size_t number) {
    const PadronAnswer answer = session_.Ask(
        [&](const AccessTicket& ticket) {
          return GetPersonaListEnvelope(ticket.token, ticket.sign, represented_, cuits);
        },
        "lista_" + std::to_string(number), AnswerFilter::kPersonaList);
    if (answer.kind == PadronAnswer::Kind::kStopped) return false;
    CountTransportFailure(answer);
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      for (const std::string& cuit : cuits) results_.Failed(cuit, CommunicationFailureOf(*answer.failure));
    } else {
      const std::vector<AnswerPerson> persons = PersonsOf(answer);
      const std::vector<AnswerMeaning> meanings = InterpretListAnswer(answer.pairs, cuits);
      for (std::size_t i = 0; i < cuits.size(); ++i) Take(cuits[i], answer, meanings[i], persons);
    }
    return results_.Flush();
  }

  // One getPersona request, as the single query makes it. False when the run ends.
  bool AskOne(const std::string& cuit) {
    const PadronAnswer answer = session_.Ask(
        [&](const AccessTicket& ticket) { return GetPersonaEnvelope(ticket.token, ticket.sign, represented_, cuit); },
        cuit, AnswerFilter::kPersona);
    if (answer.kind == PadronAnswer::Kind::kStopped) return false;
    CountTransportFailure(answer);
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      results_.Failed(cuit, CommunicationFailureOf(*answer.failure));
    } else {
      Take(cuit, answer, InterpretAnswerTo(answer.pairs, cuit), PersonsOf(answer));
    }
    return true;
  }

  // Whether the service has stopped answering: the run asks it nothing more.
  bool stalled() const { return transport_failures_in_a_row_ >= kTransportFailuresToGiveUp; }

  // The CUITs that a stalled service was not asked for: a line each, counted with the errors.
  void NotAsked(std::span<const std::string> cuits) {
    for (const std::string& cuit : cuits)
      results_.Failed(cuit, {FailureKind::kUnavailable, {"NO CONSULTADA: SERVICIO SIN RESPUESTA"}});
  }

 private:
  // Any answer, even a refusal, shows that the service is there.
  void CountTransportFailure(const PadronAnswer& answer) {
    if (answer.kind == PadronAnswer::Kind::kUnreachable) {
      ++transport_failures_in_a_row_;
    } else {
      transport_failures_in_a_row_ = 0;
    }
  }

  std::vector<AnswerPerson> PersonsOf(const PadronAnswer& answer) const {
    return results_.json() ? PersonsOfAnswer(answer.original) : std::vector<AnswerPerson>();
  }

  // What a single query shows in a box about the request itself comes first, as a line of each
  // of its CUITs: a run that nobody watches must not wait for a click per request.
  void Take(const std::string& cuit, const PadronAnswer& answer, const AnswerMeaning& meaning,
            const std::vector<AnswerPerson>& persons) {
    if (meaning.kind == AnswerMeaning::Kind::kRecord) {
      if (answer.empty) run_.report.LogError(cuit + " " + kEmptyPadronAnswer);
      results_.Data(cuit, meaning.record, PersonOf(persons, cuit));
      return;
    }
    results_.Failed(cuit, RejectionOf(answer, meaning), PersonOf(persons, cuit));
  }

  const Run& run_;
  const std::string represented_;
  PadronSession session_;
  ListResults& results_;
  int transport_failures_in_a_row_ = 0;
};

// Asks the CUITs with the service of the ticket in use. False when the run ends early.
bool AskAll(const Run& run, ListRequests& requests, ListResults& results, const std::vector<std::string>& cuits) {
  KeptConnection kept(run.http());
  const std::span<const std::string> all(cuits);
  // getPersonaList_v2 takes only the tickets of the newer service id; with one of the older padron
  // A5 id each CUIT is asked with getPersona.
  if (requests.service() == kNewerService) {
    for (std::size_t at = 0, number = 1; at < all.size(); at += kCuitsPerListRequest, ++number) {
      const std::span<const std::string> request = all.subspan(at, std::min(kCuitsPerListRequest, all.size() - at));
      if (!requests.AskList(request, number)) return false;
      if (requests.stalled()) {
        requests.NotAsked(all.subspan(at + request.size()));
        break;
      }
    }
    return true;
  }
  // getPersonaList_v2 does not take this ticket. A renewal may bring one of the newer service id
  // (the older one no longer granted); getPersona takes that as well, so the road stays.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!requests.AskOne(all[i])) return false;
    if (requests.stalled()) {
      requests.NotAsked(all.subspan(i + 1));
      break;
    }
    if ((i + 1) % kCuitsPerListRequest == 0 && !results.Flush()) return false;
  }
  return true;
}

constexpr char kListsFetchNoConstancia[] = "LAS CONSULTAS DE LISTAS NO DESCARGAN CONSTANCIAS";

}  // namespace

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
  ListResults results(run, represented_cuit, list);
  auto counted = [&] {
    return ListRunCounts{counts.asked, results.counts().with_data, counts.with_errors + results.counts().with_errors};
  };
  if (!list.cuits.empty()) {
    TicketOutcome obtained = ObtainTicket(run, represented_cuit);
    if (obtained.unreachable) RaiseFault(std::move(*obtained.unreachable));
    if (!obtained.ticket) {
      // The error file has said why; a JSON caller learns it of each CUIT.
      if (results.json()) {
        const CuitFailure no_ticket = NoTicketFailure();
        for (std::size_t i = 0; i < list.cuits.size(); ++i) {
          results.Failed(list.cuits[i], no_ticket, nullptr, /*logged=*/true);
          if ((i + 1) % kCuitsPerListRequest == 0) results.Flush();
        }
        results.Finish();
      }
      return counts;
    }
    ListRequests requests(run, represented_cuit, std::move(*obtained.ticket), results);
    if (!AskAll(run, requests, results, list.cuits) || !results.Finish()) return counted();
  } else if (!results.Finish()) {
    return counts;
  }
  if (!run.params.silent) run.report.Info(ListSummaryText(counted()));
  return counted();
}

}  // namespace vorn
