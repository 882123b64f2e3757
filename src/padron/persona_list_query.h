// A list run (position 7 "@FILE"): every CUIT of a file asked with one access ticket, 250 to a
// getPersonaList_v2 request, each answer handled before the next request is made.
#ifndef VORN_PADRON_PERSONA_LIST_QUERY_H_
#define VORN_PADRON_PERSONA_LIST_QUERY_H_

#include <cstddef>
#include <string>

namespace vorn {

struct Run;

// CUITs per getPersonaList_v2 request: AFIP's limit.
inline constexpr std::size_t kCuitsPerListRequest = 250;

struct ListRunCounts {
  std::size_t asked = 0;        // distinct CUITs of the file, and its invalid lines
  std::size_t with_data = 0;    // CUITs whose record was written
  std::size_t with_errors = 0;  // invalid lines and CUITs reported in the error file
};

// list_name: position 7 without its "@", relative to the input folder unless absolute. Writes
// the record and tax lines of every CUIT with data, in the file's order, to the records and taxes
// files; one error-file line per failure, beginning with the CUIT and a blank (an invalid line:
// "CUIT INVALIDA: " and the line); shows no data box and no box about a request (what a single
// query shows in one, an empty answer, is a line for each CUIT of the request), only the summary
// box unless silent. An answer for another person is no data for the CUIT asked. A
// request that fails (error page, transport) is reported for each of its CUITs and the run goes
// on, unless it is the second transport failure in a row: the CUITs not yet asked then get a line
// each ("NO CONSULTADA: SERVICIO SIN RESPUESTA", counted with the errors) and no more requests
// are made. A refused token is renewed once and its request repeated. The record and tax lines
// grow under UnfinishedListFile names and take the files' names at the end of the run; records
// that cannot be written whole, or a run that ends before all were asked, leave neither CSV file,
// and no summary box follows. A list file that cannot be read, or holds more than kMaxListEntries
// entries, is reported in a box and a line of its own, naming the file, and nothing is asked.
ListRunCounts QueryCuitList(const Run& run, const std::string& represented_cuit, const std::string& list_name);

// "CUITS CONSULTADAS: n, CON DATOS: m, CON ERRORES: k"
std::string ListSummaryText(const ListRunCounts& counts);

}  // namespace vorn

#endif  // VORN_PADRON_PERSONA_LIST_QUERY_H_
