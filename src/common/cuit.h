// AFIP's rule for the last digit of a CUIT (and of a CUIL or CDI): the check digit of the first
// ten, weighted 5 4 3 2 7 6 5 4 3 2, modulo 11.
#ifndef VORN_COMMON_CUIT_H_
#define VORN_COMMON_CUIT_H_

#include <optional>
#include <string_view>

namespace vorn {

// The check digit of ten decimal digits; nullopt for anything else, and for the numbers whose
// remainder would give 10: they have none, and AFIP never issues them.
std::optional<int> CuitCheckDigit(std::string_view ten_digits);

// Whether cuit is 11 decimal digits ending in the check digit of the first ten.
bool HasValidCheckDigit(std::string_view cuit);

}  // namespace vorn

#endif  // VORN_COMMON_CUIT_H_
