#include "common/provinces.h"

namespace vorn {
namespace {

struct ProvinceRow {
  int id;
  const char* letter;
  const char* name;
};

// AFIP has no province 15. The name of 0 has no final point while the locality that the query
// gives that province has one; readers of the record file see both spellings side by side.
constexpr ProvinceRow kProvinces[] = {
    {0, "C", "C.A.B.A"},    {1, "B", "BUENOS AIRES"},     {2, "K", "CATAMARCA"},
    {3, "X", "CORDOBA"},    {4, "W", "CORRIENTES"},       {5, "E", "ENTRE RIOS"},
    {6, "Y", "JUJUY"},      {7, "M", "MENDOZA"},          {8, "F", "LA RIOJA"},
    {9, "A", "SALTA"},      {10, "J", "SAN JUAN"},        {11, "D", "SAN LUIS"},
    {12, "S", "SANTA FE"},  {13, "G", "SGO. DEL ESTERO"}, {14, "T", "TUCUMAN"},
    {16, "H", "CHACO"},     {17, "U", "CHUBUT"},          {18, "P", "FORMOSA"},
    {19, "N", "MISIONES"},  {20, "Q", "NEUQUEN"},         {21, "L", "LA PAMPA"},
    {22, "R", "RIO NEGRO"}, {23, "Z", "SANTA CRUZ"},      {24, "V", "TIERRA DEL FUEGO"},
};

}  // namespace

Province ProvinceOf(double id) {
  for (const ProvinceRow& row : kProvinces)
    if (static_cast<double>(row.id) == id) return {row.letter, row.name};
  return {" ", "INEXISTENTE"};
}

std::string RepairEnye(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x2B' && i + 1 < text.size() && text[i + 1] == '\xE6') {
      out += '\xA5';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vorn
