// The values a padron answer yields for one taxpayer, under the names the query keeps them by.
// Texts carry the answer's bytes (code page 437 where the character exists there).
#ifndef VORN_PADRON_TAXPAYER_RECORD_H_
#define VORN_PADRON_TAXPAYER_RECORD_H_

#include <string>
#include <vector>

namespace vorn {

struct TaxpayerRecord {
  std::string CTIPOPERS;    // person type as the answer gives it
  std::string CAPELLIDO;    // surname, or company name of a legal person; no commas
  std::string CNOMBRE;      // first name, empty for a legal person; no commas
  std::string CDOMICILIO;   // fiscal address; no commas
  std::string CPROVINCIAN;  // AFIP province id, the answer's text
  std::string CPROVINCIAL;  // province letter, trimmed
  std::string CPROVINCIAC;  // province name, trimmed
  std::string CLOCALIDAD;   // locality, no commas; "C.A.B.A." for province 0
  std::string CCODPOST;
  std::string CTIPOINSC;    // key type
  std::string CCUITR;       // the CUIT as the answer gives it
  std::string CSTATUS;      // key state
  std::vector<long long> AIMPUESTOS;  // every tax id, answer order, duplicates kept
  std::string CIVAL;        // VAT category letter
  std::string CIVAD;        // VAT category description

  bool operator==(const TaxpayerRecord&) const = default;
};

}  // namespace vorn

#endif  // VORN_PADRON_TAXPAYER_RECORD_H_
