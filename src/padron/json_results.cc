/*
 * Turns what is known of a CUIT into one JSON line and puts such lines on disk. DataLine serves a
 * record and FailureLine a failure, whose kind FailureKindOf reads from the wording of the
 * reports; both end in Line, which serializes. WriteJsonResult takes a finished line straight to
 * its file, while JsonListFile gathers lines through Add, appends them at each Flush and gives the
 * file its final name in Finish, which must come last.
 */
#include "padron/json_results.h"

#include <utility>

#include "common/codepage.h"
#include "padron/persona_list_query.h"
#include "padron/receptor_vat_condition.h"
#include "report/run.h"

namespace vorn {
namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// AFIP's texts may carry bytes that are no UTF-8 (an answer that claims UTF-8 and is not): they
// become U+FFFD rather than a file that no parser reads.
std::string Line(const Json& object) {
  // An indent of -1 keeps the object on one line, and line breaks inside texts come out escaped,
  // so the LF added here is the only one.
  return object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json TwoTexts(const char* first_name, const std::string& first, const char* second_name, const std::string& second) {
  Json pair = Json::object();
  pair[first_name] = Cp437ToUtf8(first);
  pair[second_name] = Cp437ToUtf8(second);
  return pair;
}

}  // namespace

const char* JsonFailureName(JsonFailure kind) {
  switch (kind) {
    case JsonFailure::kInvalidCuit: return "cuit_invalida";
    case JsonFailure::kNotFound: return "no_encontrada";
    case JsonFailure::kNotAuthorized: return "no_autorizado";
    case JsonFailure::kTicket: return "ticket";
    case JsonFailure::kCommunication: return "comunicacion";
    case JsonFailure::kUnavailable: return "servicio_no_disponible";
    case JsonFailure::kAfipError: return "error_afip";
    case JsonFailure::kInvalidAnswer: return "respuesta_invalida";
  }
  // Only a value outside the enumerators gets here.
  return "respuesta_invalida";
}

// The first report that matches a test decides. Reports that match none are passed over, and if
// none is left, or there were none, the kind is kAfipError.
JsonFailure FailureKindOf(const std::vector<AnswerReport>& reports) {
  for (const AnswerReport& report : reports) {
    const std::string line = LowerAscii(report.line);
    // Tested before the fault prefix: "Error faultstring: No existe persona" is kNotFound, not
    // kAfipError.
    if (Contains(line, "no existe persona")) return JsonFailure::kNotFound;
    if (line.starts_with("error faultstring: ")) {
      // "Este token no le permite actuar en representacion de la CUIT ...", coe.notAuthorized.
      if (Contains(line, "representacion") || Contains(line, "autoriz")) return JsonFailure::kNotAuthorized;
      if (Contains(line, "token") || Contains(line, "sign")) return JsonFailure::kTicket;
      return JsonFailure::kAfipError;
    }
    if (line.starts_with("error indeterminado") || line.starts_with("la respuesta es de otra cuit"))
      return JsonFailure::kInvalidAnswer;
  }
  return JsonFailure::kAfipError;
}

// The pointer leads into persons and holds only while that vector is unchanged.
const Json* PersonOf(const std::vector<AnswerPerson>& persons, const std::string& cuit) {
  for (const AnswerPerson& person : persons)
    if (person.cuit == cuit) return &person.data;
  return nullptr;
}

std::string DataLine(const std::string& cuit, const TaxpayerRecord& record, const Json* person) {
  Json object = Json::object();
  object["cuit"] = cuit;
  // Id 0 means no condition, so a missing person takes the same branch below as a person without
  // one and leaves its reason in the object.
  const ReceptorVatCondition condition = person ? ReceptorVatConditionOf(*person)
                                                : ReceptorVatCondition{0, {}, "LA RESPUESTA NO TRAE LA PERSONA"};
  if (condition.id != 0) {
    object["condicion_iva_receptor"] = {{"id", condition.id}, {"descripcion", condition.description}};
  } else {
    object["condicion_iva_receptor"] = nullptr;
    object["condicion_iva_receptor_motivo"] = condition.reason;
  }
  object["categoria_iva"] = TwoTexts("letra", record.vat_letter, "descripcion", record.vat_description);
  object["provincia"] = TwoTexts("letra", record.province_letter, "nombre", record.province_name);
  object["persona"] = person ? *person : Json();
  return Line(object);
}

std::string FailureLine(const std::string& cuit, JsonFailure kind, const std::vector<std::string>& texts,
                        const Json* person) {
  Json object = Json::object();
  // An invalid line of a list arrives here as cuit, so it may be other text than digits and is
  // widened too.
  object["cuit"] = Cp437ToUtf8(cuit);
  object["error"] = JsonFailureName(kind);
  std::string joined;
  // {"A", "B"} becomes "A; B"; no texts give an empty mensaje.
  for (const std::string& text : texts) joined += (joined.empty() ? "" : "; ") + text;
  object["mensaje"] = Cp437ToUtf8(joined);
  if (person) object["persona"] = *person;
  return Line(object);
}

void WriteJsonResult(const Run& run, const std::string& line) {
  if (!WriteFreshFile(run.params.json_file, line, 0644)) {
    RemoveFile(run.params.json_file);
    run.report.ReportUnsavedFile(run.params.json_file);
  }
}

JsonListFile::JsonListFile(const Run& run) : run_(run), file_(UnfinishedListFile(run.params.json_file)) {}

JsonListFile::~JsonListFile() {
  if (!finished_ && file_.made()) file_.Discard();
}

void JsonListFile::Add(std::string line) {
  if (!failed_) pending_ += line;
}

void JsonListFile::Flush() {
  if (failed_ || pending_.empty()) return;
  if (!file_.Append(pending_)) Fail();
  pending_.clear();
}

void JsonListFile::Finish() {
  Flush();
  if (failed_) return;
  // A list without a single CUIT still gets its (empty) file: the caller asked for one.
  if (!file_.made() && !file_.Append("")) return Fail();
  // Set before the move, so the destructor leaves file_ alone however the move ends; a failed one
  // is cleaned up by name below.
  finished_ = true;
  if (!file_.MoveTo(run_.params.json_file)) {
    RemoveFile(UnfinishedListFile(run_.params.json_file));
    failed_ = true;
    run_.report.ReportUnsavedFile(run_.params.json_file);
  }
}

void JsonListFile::Fail() {
  // Later calls of Add, Flush and Finish see this flag and do nothing, which keeps the report to
  // one.
  failed_ = true;
  pending_.clear();
  if (file_.made()) file_.Discard();
  run_.report.ReportUnsavedFile(run_.params.json_file);
}

}  // namespace vorn
