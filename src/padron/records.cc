#include "padron/records.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "common/codepage.h"
#include "common/provinces.h"
#include "common/text.h"

namespace vorn {

std::string RecordLine(const TaxpayerRecord& r, const std::string& represented_cuit) {
  const std::string apellido = RepairEnye(r.surname);
  const std::string nombre = RepairEnye(r.first_name);
  const std::string domicilio = RepairEnye(r.address);
  const std::string localidad = RepairEnye(r.locality);
  const std::string_view fields[] = {
      r.key_type,    r.cuit,       r.person_type,     apellido,          nombre,
      domicilio,     localidad,    r.province_id,     r.province_letter, r.province_name,
      r.postal_code, r.vat_letter, r.vat_description, r.key_state,       represented_cuit,
  };
  std::string line(fields[0]);
  for (size_t i = 1; i < std::size(fields); ++i) line.append(1, ',').append(fields[i]);
  // A comma is no control byte, so the joined line is the fields each with theirs as blanks.
  return BlankControlBytes(std::move(line));
}

std::string TaxLine(const std::string& cuit, long long tax_id) {
  return BlankControlBytes(cuit) + "," + RightAligned(tax_id, 3);
}

// The text is laid out as the lines it makes.
// clang-format off
std::string DataBoxText(const TaxpayerRecord& r) {
  // Each value on its line: a line break in the answer's text would show a made-up line. The
  // values are the answer's code page 437 bytes, right for the CSV files; the box shows
  // Windows-1252, where they would read "MU\xA5OZ" for MUÑOZ.
  auto v = [](const std::string& value) { return NarrowedToCp1252(BlankControlBytes(value)); };
  return "DATOS CONSULTADOS:\r\n\r\n"
         "TIPO INSCRIPCION: " + v(r.key_type) + "\r\n"
         "N\xBA INSCRIPCION: " + v(r.cuit) + "\r\n"
         "TIPO PERSONA: " + v(r.person_type) + "\r\n"
         "APELLIDO/RAZON SOCIAL: " + v(r.surname) + "\r\n"
         "NOMBRE: " + v(r.first_name) + "\r\n"
         "DOMICILIO: " + v(r.address) + "\r\n"
         "LOCALIDAD: " + v(r.locality) + "\r\n"
         "PROVINCIA: " + v(r.province_id) + " " + r.province_name + "\r\n"
         "COD.POSTAL: " + v(r.postal_code) + "\r\n"
         "INSCRIPCION: " + r.vat_letter + " " + r.vat_description + "\r\n"
         "STATUS: " + v(r.key_state);
}
// clang-format on

}  // namespace vorn
