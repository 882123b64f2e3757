/*
 * Pins the province table, looked up by numeric id, and the repair of a two-byte sequence that
 * stands for one code page 437 letter. An id without a row still yields a printable letter and
 * name, so callers get no empty field.
 */
#include "common/provinces.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ProvincesTest, EveryAfipIdHasItsLetterAndName) {
  const struct {
    int id;
    const char* letter;
    const char* name;
  } kRows[] = {
      {0, "C", "C.A.B.A"},    {1, "B", "BUENOS AIRES"},     {2, "K", "CATAMARCA"},
      {3, "X", "CORDOBA"},    {4, "W", "CORRIENTES"},       {5, "E", "ENTRE RIOS"},
      {6, "Y", "JUJUY"},      {7, "M", "MENDOZA"},          {8, "F", "LA RIOJA"},
      {9, "A", "SALTA"},      {10, "J", "SAN JUAN"},        {11, "D", "SAN LUIS"},
      {12, "S", "SANTA FE"},  {13, "G", "SGO. DEL ESTERO"}, {14, "T", "TUCUMAN"},
      {16, "H", "CHACO"},     {17, "U", "CHUBUT"},          {18, "P", "FORMOSA"},
      {19, "N", "MISIONES"},  {20, "Q", "NEUQUEN"},         {21, "L", "LA PAMPA"},
      {22, "R", "RIO NEGRO"}, {23, "Z", "SANTA CRUZ"},      {24, "V", "TIERRA DEL FUEGO"},
  };
  for (const auto& row : kRows) {
    Province p = ProvinceOf(row.id);
    EXPECT_EQ(p.letter, row.letter) << row.id;
    EXPECT_EQ(p.name, row.name) << row.id;
  }
}

TEST(ProvincesTest, IdsOutsideTheTableAreInexistent) {
  for (double id : {15.0, 25.0, -1.0, 1.5, 0.25, 100.0}) {
    Province p = ProvinceOf(id);
    EXPECT_EQ(p.letter, " ") << id;
    EXPECT_EQ(p.name, "INEXISTENTE") << id;
  }
}

// Replaced bytes are not scanned again: 2B E6 E6 gives A5 E6, and in 2B 2B E6 the first 2B stays.
TEST(ProvincesTest, Raro2OemReplacesThePairLeftToRightWithoutOverlap) {
  const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"", ""},
      {"\x2B\xE6", "\xA5"},
      {"\x2B\x2B\xE6", "\x2B\xA5"},
      {"\x2B\xE6\xE6", "\xA5\xE6"},
      {"MU\x2B\xE6OZ MU\x2B\xE6OZ", "MU\xA5OZ MU\xA5OZ"},
      {"\xE6\x2B", "\xE6\x2B"},
      {"\x2B \xE6", "\x2B \xE6"},
      {"C+C", "C+C"},
      {"\x2B", "\x2B"},
  };
  for (const auto& c : kCases) EXPECT_EQ(RepairEnye(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vorn
