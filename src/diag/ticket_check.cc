/*
 * Reports the state of the saved tickets in the output folder, adding one or more lines to a
 * DiagReport. CheckTicketFiles first settles whether the folder exists, then TicketFiles picks the
 * entries whose names parse as ticket names, and CheckTicket reads and judges them one after
 * another. Nothing is renewed or written here: the checks read files and the run's clock, and the
 * only thing they change is the report.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "common/text.h"
#include "diag/checks.h"
#include "platform/files.h"
#include "report/run.h"
#include "soap/read_answer.h"

namespace vorn {
namespace {

// The ticket files of folder (the current one when empty), by name.
std::vector<std::string> TicketFiles(const std::string& folder) {
  std::vector<std::string> names;
  // A folder listing that gives nothing counts as an empty one. The name is parsed before it is
  // moved, since it can't be read afterwards.
  for (std::string& name : FolderEntries(folder).value_or(std::vector<std::string>{}))
    if (ParseTicketFileName(name).valid) names.push_back(std::move(name));
  // Sorted so that the report's order doesn't depend on how the system lists the folder.
  std::sort(names.begin(), names.end());
  return names;
}

void CheckTicket(DiagReport& report, const Run& run, const std::string& name) {
  const TicketFileParts parts = ParseTicketFileName(name);
  const std::string check = "TICKET " + name;
  const std::string what =
      "SERVICIO " + parts.service + ", " + (parts.production ? "PRODUCCION" : "HOMOLOGACION") + ", CUIT " + parts.cuit;
  // The name is appended directly, so a non-empty output_folder has to end in its own separator.
  const std::string text = ReadFileWithEndByte(run.params.output_folder + name);
  const PairList pairs = ReadAnswer(run, text, AnswerFilter::kTicket);
  const std::optional<Pair> fault = pairs.Find("FAULTSTRING");
  const std::optional<Pair> token = pairs.Find("TOKEN");
  const std::optional<Pair> sign = pairs.Find("SIGN");
  const std::optional<Pair> expiration = pairs.Find("EXPIRATIONTIME");
  // The order decides which reason is shown: a file that holds a fault and no token is reported as
  // a rejection, not as a missing token.
  if (fault) {
    report.Fail(check, what + ": GUARDA UN RECHAZO DE WSAA: " + std::string(fault->value));
  } else if (!token || !sign || IsBlank(token->value) || IsBlank(sign->value)) {
    report.Fail(check, what + ": NO TIENE TOKEN Y SIGN");
  } else if (!expiration) {
    report.Fail(check, what + ": NO TIENE VENCIMIENTO");
  } else if (TicketNeedsRenewal(TicketTimeLeft(expiration->value, run.clock()))) {
    // An expired ticket is still OK, because the next query asks for another; it doesn't count
    // towards failures().
    report.Ok(check, what + ", VENCE " + std::string(expiration->value) +
                         ": VENCIDO O POR VENCER, LA PROXIMA CONSULTA PIDE OTRO");
  } else {
    report.Ok(check, what + ", VENCE " + std::string(expiration->value) + ": VIGENTE");
  }
}

}  // namespace

void CheckTicketFiles(DiagReport& report, const Run& run) {
  // An empty output_folder means the current folder, so only a named one is tested.
  if (!run.params.output_folder.empty() && !IsFolder(run.params.output_folder)) {
    report.Fail("CARPETA DE SALIDA",
                "NO EXISTE " + run.params.output_folder + " (POSICION 9): NO SE PUEDEN GUARDAR TICKETS NI RESULTADOS");
    return;
  }
  const std::vector<std::string> names = TicketFiles(run.params.output_folder);
  if (names.empty()) {
    // Having no tickets is a normal state, so it is an OK line.
    report.Ok("TICKETS GUARDADOS", "NINGUNO EN LA CARPETA DE SALIDA: LA PROXIMA CONSULTA PIDE UNO");
    return;
  }
  for (const std::string& name : names) CheckTicket(report, run, name);
}

}  // namespace vorn
