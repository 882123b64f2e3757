// Real AFIP answers, flattened as the query flattens them, and what the query makes of them.
#include <gtest/gtest.h>

#include "common/answer_charset.h"
#include "padron/interpret_answer.h"
#include "padron/records.h"
#include "soap/flatten_answer.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

AnswerMeaning Interpret(const std::string& fixture) {
  test::TempDir dir;  // the flattening removes valores.txt from the current folder
  // The fixtures are UTF-8 as AFIP sent them; the query sees them narrowed to code page 437.
  std::string answer = NarrowAnswer(test::AfipFixture(fixture), "text/xml;charset=utf-8");
  return InterpretAnswer(FlattenAnswer(answer, AnswerFilter::kPersona));
}

// Checks that four stored taxpayer answers come out of the pipeline as a record, comparing both
// the rendered line and the tax ids.
TEST(RealAnswersTest, TaxpayersGiveTheirRecordAndTaxLines) {
  const struct {
    const char* fixture;
    // In these strings \232 is the byte 0x9A, Ü in code page 437. Octal escapes end after three
    // digits, so the E that follows stays a letter; a hex escape would take it in as another
    // digit.
    const char* record_line;
    // The order and the repeats matter, since whole vectors are compared: 20 stands twice in the
    // first list, and 217 comes back after 301 in the second. Sorting the ids or dropping
    // duplicates would fail here.
    std::vector<long long> taxes;
  } kCases[] = {
      {"padron_a5_getPersona_fisica_monotributo_homo.xml",
       "CUIT,20221124643,FISICA,ARG\232ELLO,ALFREDO OSCAR,47 1421,LA PLATA NOROESTE CALLE 50,1,B,BUENOS AIRES,1900,M,"
       "MONOTRIBUTO,ACTIVO,20111111112",
       {20, 20, 103, 308}},
      {"padron_a5_getPersona_juridica_prod.xml",
       "CUIT,30611224849,JURIDICA,GALTEC SA,,47 1421,LA PLATA NOROESTE CALLE 50,1,B,BUENOS AIRES,1900,I,IVA INSCRIPTO,"
       "ACTIVO,20111111112",
       {10, 30, 103, 211, 217, 301, 217}},
      {"padron_a5_getPersona_monotributo_dependencia_prod.xml",
       "CUIT,27255820422,FISICA,ALEXA,HILARY,SAN MARTIN 256,VILLA CARLOS PAZ,3,X,CORDOBA,5152,M,MONOTRIBUTO,ACTIVO,"
       "20111111112",
       {20, 20}},
      {"padron_a5_getPersona_fisica_regimen_general_homo.xml",
       "CUIT,20188192514,FISICA,RAZONAR,MARTINCHUS,SAN MARTIN 8,ALTO DE LA LOMA,6,Y,JUJUY,4500,I,IVA INSCRIPTO,ACTIVO,"
       "20111111112",
       {11, 25, 30}},
  };
  for (const auto& c : kCases) {
    AnswerMeaning meaning = Interpret(c.fixture);
    // An assertion, not an expectation: without a record the two comparisons below would look at a
    // record that means nothing.
    ASSERT_EQ(meaning.kind, AnswerMeaning::Kind::kRecord) << c.fixture;
    // The last field does not come from the fixture; it is the CUIT passed as the second argument,
    // so the cases all end in 20111111112.
    EXPECT_EQ(RecordLine(meaning.record, "20111111112"), c.record_line) << c.fixture;
    EXPECT_EQ(meaning.record.taxes, c.taxes) << c.fixture;
  }
}

TEST(RealAnswersTest, ErrorAnswersGiveTheirReports) {
  const struct {
    const char* fixture;
    // A report holds two texts. The first may break lines with CR LF, while the second stays on
    // one line: in the REGIMEN GENERAL case the break after 1299/98 becomes a blank. The wording
    // can differ too, as in "ERROR: " against "ERROR FAULTSTRING: ".
    std::vector<AnswerReport> reports;
  } kCases[] = {
      {"padron_a5_fault_no_existe_persona.xml",
       {{"ERROR: \r\nNo existe persona con ese Id", "ERROR FAULTSTRING: No existe persona con ese Id"}}},
      {"padron_a5_getPersona_errorConstancia_homo.xml",
       {{"ERROR CONSTANCIA: Estado erroneo del domicilio", "ERROR CONSTANCIA: Estado erroneo del domicilio"}}},
      {"padron_a5_getPersona_errorRegimenGeneral_prod.xml",
       {{"ERROR REGIMEN GENERAL: El contribuyente cuenta con impuestos con baja de oficio por Decreto 1299/98\r\n"
         "No cumple con las condiciones para enviar datos del regimen general",
         "ERROR REGIMEN GENERAL: El contribuyente cuenta con impuestos con baja de oficio por Decreto 1299/98 "
         "No cumple con las condiciones para enviar datos del regimen general"}}},
      {"padron_a5_dummy.xml",
       {{"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}}},
  };
  for (const auto& c : kCases) {
    AnswerMeaning meaning = Interpret(c.fixture);
    // The kind may be wrong and the reports still worth printing, so this check does not stop the
    // test.
    EXPECT_EQ(meaning.kind, AnswerMeaning::Kind::kRejected) << c.fixture;
    // The whole list is compared, so a second report for one of these answers would fail as well
    // as a changed text.
    EXPECT_EQ(meaning.reports, c.reports) << c.fixture;
  }
}

}  // namespace
}  // namespace vorn
