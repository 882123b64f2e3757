// A synthetic population for lists of thousands: every CUIT with a valid check digit is a
// taxpayer whose record follows from its digits, so a test or a benchmark can ask for any number
// of them and know what to expect without a file per taxpayer.
#ifndef VORN_SIM_SYNTHETIC_TAXPAYERS_H_
#define VORN_SIM_SYNTHETIC_TAXPAYERS_H_

#include <optional>
#include <string>
#include <string_view>

namespace vorn::sim {

// The content of personaReturn for cuit, shaped like AFIP's answers (datosGenerales with a fiscal
// address, and the tax blocks of its category), or nothing when the check digit is not valid.
// Prefixes 30, 33 and 34 are legal persons; the other digits choose province, address, postal
// code and the VAT category (monotributo, IVA registered, exempt or none).
std::optional<std::string> SyntheticPersona(std::string_view cuit);

}  // namespace vorn::sim

#endif  // VORN_SIM_SYNTHETIC_TAXPAYERS_H_
