// The values a padron answer yields for one taxpayer, under the names the query keeps them by.
// Texts carry the answer's bytes (code page 437 where the character exists there).
#ifndef VORN_PADRON_TAXPAYER_RECORD_H_
#define VORN_PADRON_TAXPAYER_RECORD_H_

#include <string>
#include <vector>

namespace vorn {

struct TaxpayerRecord {
  std::string person_type;      // person type as the answer gives it
  std::string surname;          // surname, or company name of a legal person; no commas
  std::string first_name;       // first name, empty for a legal person; no commas
  std::string address;          // fiscal address; no commas
  std::string province_id;      // AFIP province id, the answer's text
  std::string province_letter;  // province letter, trimmed
  std::string province_name;    // province name, trimmed
  std::string locality;         // locality, no commas; "C.A.B.A." for province 0
  std::string postal_code;
  std::string key_type;          // key type
  std::string cuit;              // the CUIT as the answer gives it
  std::string key_state;         // key state
  std::vector<long long> taxes;  // every tax id, answer order, duplicates kept
  std::string vat_letter;        // VAT category letter
  std::string vat_description;   // VAT category description

  bool operator==(const TaxpayerRecord&) const = default;
};

}  // namespace vorn

#endif  // VORN_PADRON_TAXPAYER_RECORD_H_
