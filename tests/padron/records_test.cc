/*
 * Checks how a taxpayer record is turned into text: the comma-separated record line, the tax line
 * and the text of the data box. The tests start from one complete record and change fields to
 * reach an edge case. The two lines keep code page 437 bytes, blank out control bytes and, in some
 * fields of the record line, repair an old byte pair. The box instead gets Windows-1252 bytes and
 * leaves the pair unrepaired.
 */
#include "padron/records.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Gives a fresh, fully filled record by value, so a test can overwrite fields without touching
// another test. Changing a value here changes the expected text of several tests.
TaxpayerRecord Natural() {
  TaxpayerRecord r;
  r.person_type = "FISICA";
  r.surname = "ARG\232ELLO";
  r.first_name = "ALFREDO OSCAR";
  r.address = "47 1421";
  r.province_id = "1";
  r.province_letter = "B";
  r.province_name = "BUENOS AIRES";
  r.locality = "LA PLATA";
  r.postal_code = "1900";
  r.key_type = "CUIT";
  r.cuit = "20221124643";
  r.key_state = "ACTIVO";
  r.taxes = {20, 103, 20};
  r.vat_letter = "M";
  r.vat_description = "MONOTRIBUTO";
  return r;
}

TEST(RecordsTest, RecordLineHasFifteenFieldsInOrder) {
  EXPECT_EQ(RecordLine(Natural(), "20111111112"),
            "CUIT,20221124643,FISICA,ARG\232ELLO,ALFREDO OSCAR,47 1421,LA PLATA,1,B,BUENOS AIRES,1900,M,"
            "MONOTRIBUTO,ACTIVO,20111111112");

  TaxpayerRecord legal = Natural();
  legal.person_type = "JURIDICA";
  legal.surname = "GALTEC SA";
  // Empty values keep their commas: the missing first name gives ",," after GALTEC SA, and the
  // empty second argument below leaves the line ending in a comma.
  legal.first_name = "";
  legal.province_letter = "";
  legal.province_name = "INEXISTENTE";
  // The comma inside the value is written as it is, without quotes, so this line splits into
  // sixteen pieces instead of fifteen.
  legal.postal_code = "1900,A";
  EXPECT_EQ(RecordLine(legal, ""),
            "CUIT,20221124643,JURIDICA,GALTEC SA,,47 1421,LA PLATA,1,,INEXISTENTE,1900,A,M,MONOTRIBUTO,ACTIVO,");
}

TEST(RecordsTest, ByteRepairTouchesNamesAddressAndLocalityOnly) {
  TaxpayerRecord r = Natural();
  // The two bytes 2B E6 become the single byte A5, Ñ in code page 437. The fields from person_type
  // on, and the second argument, must keep both bytes.
  const std::string kPair = "\x2B\xE6";
  r.surname = "MU" + kPair + "OZ" + kPair;
  r.first_name = kPair;
  r.address = "PE" + kPair + "A 1";
  r.locality = "CA" + kPair + "UELAS";
  r.person_type = kPair;
  r.postal_code = kPair;
  r.key_state = kPair;
  EXPECT_EQ(RecordLine(r, kPair), "CUIT,20221124643," + kPair +
                                      ",MU\xA5OZ\xA5,\xA5,PE\245A 1,CA\xA5UELAS,1,B,"
                                      "BUENOS AIRES," +
                                      kPair + ",M,MONOTRIBUTO," + kPair + "," + kPair);
}

TEST(RecordsTest, TaxLineRightAlignsTheIdInThreeCharacters) {
  const struct {
    long long id;
    // The id is padded with blanks to three characters, the minus sign included: -5 gives " -5".
    // An id that needs four, such as 1000 or -100, gives three asterisks.
    const char* line;
  } kCases[] = {{5, "20221124643,  5"},    {30, "20221124643, 30"}, {217, "20221124643,217"}, {999, "20221124643,999"},
                {1000, "20221124643,***"}, {-5, "20221124643, -5"}, {-100, "20221124643,***"}};
  for (const auto& c : kCases) EXPECT_EQ(TaxLine("20221124643", c.id), c.line) << c.id;
}

TEST(RecordsTest, ControlBytesInAnyFieldBecomeBlanks) {
  using namespace std::string_literals;
  // Every field of the record line and the CUIT of the tax line, the repaired ones included.
  TaxpayerRecord r = Natural();
  // The s suffix makes "\r\0" a two-byte string; as a plain literal it would end before the zero
  // byte. One blank replaces each control byte, so a field grows by one blank in front and two
  // behind.
  for (std::string* field :
       {&r.key_type, &r.cuit, &r.person_type, &r.surname, &r.first_name, &r.address, &r.locality, &r.province_id,
        &r.province_letter, &r.province_name, &r.postal_code, &r.vat_letter, &r.vat_description, &r.key_state})
    *field = "\n" + *field + "\r\0"s;
  // Added after the loop, so the pair follows the control bytes: the blanking and the repair must
  // both work on the same field, giving two blanks and then A5.
  r.surname += "\x2B\xE6";
  // The octal escape stops at \177, the DEL byte, and the digits after it are the CUIT. DEL counts
  // as a control byte and becomes a blank.
  EXPECT_EQ(RecordLine(r, "\17720111111112"),
            " CUIT  , 20221124643  , FISICA  , ARG\232ELLO  \xA5, ALFREDO OSCAR  , 47 1421  , LA PLATA  , 1  , B  ,"
            " BUENOS AIRES  , 1900  , M  , MONOTRIBUTO  , ACTIVO  , 20111111112");
  EXPECT_EQ(TaxLine("2022\r\n1124643", 20), "2022  1124643, 20");
}

// The answer's letters, Ü here, in the box's code page; the old byte pair for Ñ is not repaired.
TEST(RecordsTest, DataBoxShowsTheValuesAsTheAnswerGaveThem) {
  TaxpayerRecord r = Natural();
  r.first_name = "\x2B\xE6";
  // Each byte is converted by its letter: 0x9A (Ü) becomes 0xDC, and 0xE6 (µ in code page 437)
  // becomes 0xB5. The 2B before it stays a plus sign. The tax ids are not shown, and the last line
  // has no CR LF.
  EXPECT_EQ(DataBoxText(r),
            "DATOS CONSULTADOS:\r\n\r\n"
            "TIPO INSCRIPCION: CUIT\r\n"
            "N\xBA INSCRIPCION: 20221124643\r\n"
            "TIPO PERSONA: FISICA\r\n"
            "APELLIDO/RAZON SOCIAL: ARG\334ELLO\r\n"
            "NOMBRE: \x2B\xB5\r\n"
            "DOMICILIO: 47 1421\r\n"
            "LOCALIDAD: LA PLATA\r\n"
            "PROVINCIA: 1 BUENOS AIRES\r\n"
            "COD.POSTAL: 1900\r\n"
            "INSCRIPCION: M MONOTRIBUTO\r\n"
            "STATUS: ACTIVO");
}

}  // namespace
}  // namespace vorn
