// The padron query of one CUIT: ticket, getPersona, error sections, taxpayer record, boxes, CSV
// files, and the constancia when asked for.
#ifndef VORN_PADRON_QUERY_TAXPAYER_H_
#define VORN_PADRON_QUERY_TAXPAYER_H_

#include <string>

namespace vorn {

struct Run;

struct QueryResult {
  enum class Kind {
    kFalse,  // no access ticket, or the request dump could not be created
    kEmpty,  // the answer reported an error or carried no person type
    kData,   // the record was shown and written
  };
  Kind kind = Kind::kEmpty;
};

// cuit: 11 digits. A transport failure ends the run as an unexpected fault.
QueryResult QueryTaxpayer(const Run& run, const std::string& represented_cuit, const std::string& cuit);

}  // namespace vorn

#endif  // VORN_PADRON_QUERY_TAXPAYER_H_
