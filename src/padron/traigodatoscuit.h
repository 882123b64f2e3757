// The padron query: ticket, getPersona, error sections, taxpayer record, boxes and CSV files.
#ifndef VORN_PADRON_TRAIGODATOSCUIT_H_
#define VORN_PADRON_TRAIGODATOSCUIT_H_

#include <string>
#include <vector>

namespace vorn {

struct RunContext;
class DocumentOpener;

struct QueryResult {
  enum class Kind {
    kFalse,  // no access ticket, or the request dump could not be created: the list {false}
    kEmpty,  // the answer reported an error or carried no person type: the empty list
    kData,   // the 14 values
  };
  Kind kind = Kind::kEmpty;
  std::vector<std::string> values;
};

QueryResult TRAIGODATOSCUIT(RunContext& ctx, const std::string& cuit, const std::string& genera_pdf,
                            const std::string& abre_pdf, const std::string& represented_cuit,
                            const std::string& environment, bool debug);

// The same with the opener of the downloaded certificate given (tests open nothing).
QueryResult TRAIGODATOSCUIT(RunContext& ctx, const std::string& cuit, const std::string& genera_pdf,
                            const std::string& abre_pdf, const std::string& represented_cuit,
                            const std::string& environment, bool debug, DocumentOpener& opener);

}  // namespace vorn

#endif  // VORN_PADRON_TRAIGODATOSCUIT_H_
