// AFIP's province codes and the byte repair applied to names and addresses before they are
// written to the record file.
#ifndef VORN_COMMON_PROVINCES_H_
#define VORN_COMMON_PROVINCES_H_

#include <string>
#include <string_view>

namespace vorn {

struct Province {
  std::string letter;  // ISO 3166-2:AR subdivision code; " " for an unknown id
  std::string name;    // "INEXISTENTE" for an unknown id
};

// The row of AFIP's province id. The id is compared as a number, so 1.5 matches no row.
Province ProvinceOf(double id);

// Every 0x2B 0xE6 becomes 0xA5 (the capital N with tilde of code page 437), left to right and
// without overlap; every other byte is copied.
std::string RepairEnye(std::string_view text);

}  // namespace vorn

#endif  // VORN_COMMON_PROVINCES_H_
