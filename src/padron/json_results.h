// The JSON results of a run (the json setting): vorncuit.json in the output folder, UTF-8 without
// a byte order mark, one object per line (JSON Lines), each line ending in LF. A single query
// writes one line, so its file is also one plain JSON object; a list run one line per CUIT in
// the list's order, its lines and the invalid lines of the list where they stand. Like the CSV
// files it is whole or absent: a single query writes it in one piece, a list run grows it under
// the .parcial name and renames it at its end. Objects are made by the functions below; the
// layout is documented in the README and in docs/vorncuit.schema.json.
#ifndef VORN_PADRON_JSON_RESULTS_H_
#define VORN_PADRON_JSON_RESULTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "padron/answer_json.h"
#include "padron/interpret_answer.h"
#include "padron/taxpayer_record.h"
#include "platform/files.h"

namespace vorn {

struct Run;

// The kinds of failure of a CUIT, written as the object's "error". The names are part of the
// file's contract: add, never rename.
enum class JsonFailure {
  kInvalidCuit,    // "cuit_invalida": the list's line is no CUIT
  kNotFound,       // "no_encontrada": AFIP knows no such person
  kNotAuthorized,  // "no_autorizado": AFIP refuses to answer for the represented CUIT
  kTicket,         // "ticket": no access ticket (certificate, password, WSAA's refusal)
  kCommunication,  // "comunicacion": the request brought no answer (connection, TLS, timeout)
  kUnavailable,    // "servicio_no_disponible": not asked, the service had stopped answering
  kAfipError,      // "error_afip": AFIP answered with an error about the person
  kInvalidAnswer,  // "respuesta_invalida": an empty or unreadable answer, or another CUIT's
};
const char* JsonFailureName(JsonFailure kind);

// The kind of a rejected answer, from the reports it gave.
JsonFailure FailureKindOf(const std::vector<AnswerReport>& reports);

// The person of cuit among an answer's persons; nullptr when none names it.
const Json* PersonOf(const std::vector<AnswerPerson>& persons, const std::string& cuit);

// One object on one line, LF ended. Texts of the program and the CSV (code page 437 bytes) are
// widened to UTF-8; the person's texts are the answer's own.
std::string DataLine(const std::string& cuit, const TaxpayerRecord& record, const Json* person);
// text: what the error file says after the CUIT (lines joined by "; "). person: what the answer
// said of the person, when it said anything.
std::string FailureLine(const std::string& cuit, JsonFailure kind, const std::vector<std::string>& texts,
                        const Json* person = nullptr);

// A single query's file, written whole. A file that cannot be written is reported as a result
// that could not be saved; the CSV files are not touched.
void WriteJsonResult(const Run& run, const std::string& line);

// A list run's file, line by line under the .parcial name.
class JsonListFile {
 public:
  explicit JsonListFile(const Run& run);
  // What Finish did not keep goes.
  ~JsonListFile();
  JsonListFile(const JsonListFile&) = delete;
  JsonListFile& operator=(const JsonListFile&) = delete;

  void Add(std::string line);
  // The lines gathered since the last write, appended in one piece. A file that cannot be
  // written is removed and reported once; the run goes on without it.
  void Flush();
  // Takes the final name. Every CUIT has had its line by then.
  void Finish();

 private:
  void Fail();

  const Run& run_;
  RunFile file_;
  std::string pending_;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace vorn

#endif  // VORN_PADRON_JSON_RESULTS_H_
