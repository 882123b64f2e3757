// What a successful query makes of a taxpayer record: the line of the record file, the lines of
// the tax file and the data box.
#ifndef VORN_PADRON_RECORDS_H_
#define VORN_PADRON_RECORDS_H_

#include <string>
#include <vector>

#include "padron/taxpayer_record.h"

namespace vorn {

// The 15 fields joined by commas, no line end. Fields go in as they are but for their control
// bytes, which become blanks (one record, one line): a comma inside one adds a field.
std::string RecordLine(const TaxpayerRecord& record, const std::string& represented_cuit);

// The CUIT (control bytes as blanks), a comma and the tax id right-aligned in 3 characters
// ("***" when it does not fit).
std::string TaxLine(const std::string& cuit, long long tax_id);

// The text of the information box, values as the answer gave them (no byte repair), in the
// box's code page.
std::string DataBoxText(const TaxpayerRecord& record);

}  // namespace vorn

#endif  // VORN_PADRON_RECORDS_H_
