/*
 * Checks how the flat list of name and value pairs from an answer becomes either a taxpayer record
 * or a rejection with its reports and failure kind, and how RecordLine prints a record as one
 * line. The tests start from a complete natural or legal person, change single pairs with Set and
 * Remove, and read the record through RecordOf. The order of the pairs carries meaning: an address
 * marker or an error section applies to what follows it. InterpretAnswerTo adds one condition,
 * that a record names the CUIT asked about.
 */
#include "padron/interpret_answer.h"

#include <gtest/gtest.h>

#include "padron/records.h"

namespace vorn {
namespace {

// The pairs the flattening keeps of a natural person's answer, in AFIP's element order.
PairList NaturalPerson() {
  // The empty DOMICILIOFISCAL is a marker for the address pairs after it. Tax 20 is there twice on
  // purpose: repeats are kept in the record.
  return {
      {"APELLIDO", "GARCIA"},
      {"DOMICILIOFISCAL", ""},
      {"CODPOSTAL", "1900"},
      {"DIRECCION", "CALLE 47 1421"},
      {"IDPROVINCIA", "1"},
      {"LOCALIDAD", "LA PLATA"},
      {"ESTADOCLAVE", "ACTIVO"},
      {"IDPERSONA", "20221124643"},
      {"NOMBRE", "ALFREDO OSCAR"},
      {"TIPOCLAVE", "CUIT"},
      {"TIPOPERSONA", "FISICA"},
      {"IDIMPUESTO", "20"},
      {"DESCRIPCIONIMPUESTO", "MONOTRIBUTO"},
      {"IDIMPUESTO", "20"},
      {"DESCRIPCIONIMPUESTO", "MONOTRIBUTO"},
  };
}

PairList LegalPerson() {
  // NOMBRE and APELLIDO hold IGNORADO so that a test notices if either is used in place of
  // RAZONSOCIAL.
  return {
      {"DOMICILIOFISCAL", ""},
      {"CODPOSTAL", "2300"},
      {"DIRECCION", "AV SIEMPRE VIVA 123"},
      {"IDPROVINCIA", "12"},
      {"LOCALIDAD", "RAFAELA"},
      {"ESTADOCLAVE", "ACTIVO"},
      {"IDPERSONA", "30123456784"},
      {"NOMBRE", "IGNORADO"},
      {"APELLIDO", "IGNORADO"},
      {"RAZONSOCIAL", "LA REGALERIA S A"},
      {"TIPOCLAVE", "CUIT"},
      {"TIPOPERSONA", "JURIDICA"},
      {"IDIMPUESTO", "10"},
      {"IDIMPUESTO", "30"},
      {"IDIMPUESTO", "217"},
  };
}

// Uses EXPECT because ASSERT needs a function that returns void. On a rejected answer the test
// therefore fails but goes on with whatever record the meaning holds.
TaxpayerRecord RecordOf(const PairList& pairs) {
  AnswerMeaning meaning = InterpretAnswer(pairs);
  EXPECT_EQ(meaning.kind, AnswerMeaning::Kind::kRecord);
  EXPECT_TRUE(meaning.reports.empty());
  return meaning.record;
}

// Changes every pair of that name and keeps the order. It adds nothing: a name that is not in the
// list leaves the list as it was.
void Set(PairList& pairs, std::string_view name, std::string_view value) {
  PairList changed;
  for (const Pair& pair : pairs) changed.push_back({pair.name, pair.name == name ? value : pair.value});
  pairs = std::move(changed);
}

// Drops every pair of that name, not just the first, and keeps the order of the rest.
void Remove(PairList& pairs, std::string_view name) {
  PairList kept;
  for (const Pair& pair : pairs)
    if (pair.name != name) kept.push_back(pair);
  pairs = std::move(kept);
}

TEST(InterpretAnswerTest, NaturalPersonWithMonotributo) {
  TaxpayerRecord r = RecordOf(NaturalPerson());
  TaxpayerRecord expected;
  expected.person_type = "FISICA";
  expected.surname = "GARCIA";
  expected.first_name = "ALFREDO OSCAR";
  expected.address = "CALLE 47 1421";
  expected.province_id = "1";
  expected.province_letter = "B";
  expected.province_name = "BUENOS AIRES";
  expected.locality = "LA PLATA";
  expected.postal_code = "1900";
  expected.key_type = "CUIT";
  expected.cuit = "20221124643";
  expected.key_state = "ACTIVO";
  expected.taxes = {20, 20};
  expected.vat_letter = "M";
  expected.vat_description = "MONOTRIBUTO";
  // Compares whole records, so a field not set above must have kept its default value.
  EXPECT_EQ(r, expected);
  // The last column is the second argument and not the CUIT of the record: here 20111111112 closes
  // the line while 20221124643 stands in the second column.
  EXPECT_EQ(RecordLine(r, "20111111112"),
            "CUIT,20221124643,FISICA,GARCIA,ALFREDO OSCAR,CALLE 47 1421,LA PLATA,1,B,BUENOS AIRES,1900,M,MONOTRIBUTO,"
            "ACTIVO,20111111112");
}

TEST(InterpretAnswerTest, LegalPersonTakesTheCompanyNameAndNoFirstName) {
  TaxpayerRecord r = RecordOf(LegalPerson());
  EXPECT_EQ(r.surname, "LA REGALERIA S A");
  // The column stays in the line although it is empty, which gives the two commas in a row after
  // the company name.
  EXPECT_EQ(r.first_name, "");
  EXPECT_EQ(RecordLine(r, "20111111112"),
            "CUIT,30123456784,JURIDICA,LA REGALERIA S A,,AV SIEMPRE VIVA 123,RAFAELA,12,S,SANTA FE,2300,I,"
            "IVA INSCRIPTO,ACTIVO,20111111112");

  // Only the exact type (after the trim) makes a legal person.
  PairList padded = LegalPerson();
  // Differs from the real type by one letter at the end, so a comparison of the beginning alone
  // would still take RAZONSOCIAL.
  Set(padded, "TIPOPERSONA", "JURIDICAS");
  EXPECT_EQ(RecordOf(padded).surname, "IGNORADO");
}

TEST(InterpretAnswerTest, VatCategoryFromTheTaxIds) {
  const struct {
    std::vector<std::string> ids;
    const char* letter;
    const char* description;
  } kCases[] = {
      {{}, "F", "CONSUMIDOR FINAL"}, {{"30"}, "I", "IVA INSCRIPTO"},     {{"11", "25", "30"}, "I", "IVA INSCRIPTO"},
      {{"32"}, "E", "IVA EXENTO"},   {{"10", "217"}, "E", "IVA EXENTO"}, {{"30", "20"}, "M", "MONOTRIBUTO"},
      {{"21"}, "M", "MONOTRIBUTO"},  {{"30", "22"}, "M", "MONOTRIBUTO"}, {{" 30"}, "I", "IVA INSCRIPTO"},
  };
  for (const auto& c : kCases) {
    PairList pairs = NaturalPerson();
    Remove(pairs, "IDIMPUESTO");
    for (const std::string& id : c.ids) pairs.push_back({"IDIMPUESTO", id});
    TaxpayerRecord r = RecordOf(pairs);
    EXPECT_EQ(r.vat_letter, c.letter) << ::testing::PrintToString(c.ids);
    EXPECT_EQ(r.vat_description, c.description) << ::testing::PrintToString(c.ids);
    // Each id is kept, also one that does not decide the category.
    EXPECT_EQ(r.taxes.size(), c.ids.size());
  }
}

TEST(InterpretAnswerTest, ProvinceIdGivesLetterNameAndSometimesTheLocality) {
  // The id is read as a number: 01 finds province 1, and an empty one counts as 0. Number 15 has
  // no province although it lies between ids that have one, and it gives INEXISTENTE with no
  // letter, as 25 does.
  const struct {
    const char* id;  // nullptr: the answer has no IDPROVINCIA
    const char* letter;
    const char* name;
    // Only province 0 replaces the locality of the answer, and with a final dot that the province
    // name does not have.
    const char* locality;
  } kCases[] = {
      {"0", "C", "C.A.B.A", "C.A.B.A."},
      {"01", "B", "BUENOS AIRES", "LA PLATA"},
      {"24", "V", "TIERRA DEL FUEGO", "LA PLATA"},
      {"15", "", "INEXISTENTE", "LA PLATA"},
      {"25", "", "INEXISTENTE", "LA PLATA"},
      {"", "C", "C.A.B.A", "C.A.B.A."},  // present but empty: its number is 0
      {nullptr, "", "INEXISTENTE", "LA PLATA"},
  };
  for (const auto& c : kCases) {
    PairList pairs = NaturalPerson();
    // Missing and empty are different cases: without the pair the province is INEXISTENTE, with an
    // empty value it is C.A.B.A.
    if (c.id)
      Set(pairs, "IDPROVINCIA", c.id);
    else
      Remove(pairs, "IDPROVINCIA");
    TaxpayerRecord r = RecordOf(pairs);
    const char* shown = c.id ? c.id : "(none)";
    // The id keeps its text as it came, so 01 stays 01 although it was looked up as 1.
    EXPECT_EQ(r.province_id, c.id ? c.id : "") << shown;
    EXPECT_EQ(r.province_letter, c.letter) << shown;
    EXPECT_EQ(r.province_name, c.name) << shown;
    EXPECT_EQ(r.locality, c.locality) << shown;
  }
}

TEST(InterpretAnswerTest, CommasGoFromNamesAddressAndLocalityOnly) {
  PairList pairs = NaturalPerson();
  // Only the comma goes and no blank is put in its place: this becomes GARCIA LOPEZ because the
  // blank was already there, while JUAN,,PABLO becomes JUANPABLO.
  Set(pairs, "APELLIDO", "GARCIA, LOPEZ");
  Set(pairs, "NOMBRE", "JUAN,,PABLO");
  Set(pairs, "DIRECCION", "CALLE 1,2");
  Set(pairs, "LOCALIDAD", "VILLA,SUR");
  Set(pairs, "CODPOSTAL", "1900,A");
  Set(pairs, "ESTADOCLAVE", "ACTIVO,X");
  TaxpayerRecord r = RecordOf(pairs);
  EXPECT_EQ(r.surname, "GARCIA LOPEZ");
  EXPECT_EQ(r.first_name, "JUANPABLO");
  EXPECT_EQ(r.address, "CALLE 12");
  EXPECT_EQ(r.locality, "VILLASUR");
  EXPECT_EQ(RecordLine(r, "20111111112"),
            "CUIT,20221124643,FISICA,GARCIA LOPEZ,JUANPABLO,CALLE 12,VILLASUR,1,B,BUENOS AIRES,1900,A,M,MONOTRIBUTO,"
            "ACTIVO,X,20111111112");
}

TEST(InterpretAnswerTest, CodePageBytesPassThroughAndTheBrokenEnyeIsRepairedInTheOutputs) {
  PairList pairs = NaturalPerson();
  Set(pairs, "APELLIDO",
      "IBA\245EZ ARG\232ELLO");      // Ñ and Ü in code page 437
  Set(pairs, "NOMBRE", "\xC1NGEL");  // Á is not in code page 437
  // The bytes 2B E6 stand where the Ñ belongs, and RecordLine writes the single byte A5 for them.
  // The second byte is in octal because an octal escape ends after three digits; a hexadecimal one
  // would also swallow the letters ADA.
  Set(pairs, "DIRECCION", "CA\x2B\346ADA 5");
  TaxpayerRecord r = RecordOf(pairs);
  EXPECT_EQ(r.address,
            "CA\x2B\346ADA 5");  // as the answer had it, and so in the data box
  EXPECT_EQ(RecordLine(r, "20111111112"),
            "CUIT,20221124643,FISICA,IBA\245EZ ARG\232ELLO,\xC1NGEL,CA\245ADA 5,LA PLATA,1,B,BUENOS AIRES,1900,"
            "M,MONOTRIBUTO,ACTIVO,20111111112");
}

// Two addresses follow each other under the same names, and only the marker between them tells
// which one is fiscal. The first belongs to province 3 and the second to province 0, so a mix of
// both would show in the fields.
TEST(InterpretAnswerTest, TheFiscalAddressWinsOverTheAfipOfficeAddress) {
  PairList pairs = {
      {"APELLIDO", "ALEXA"},
      {"CODPOSTAL", "5000"},
      {"DIRECCION", "BOULEVARD SAN JUAN 325 PB"},
      {"IDPROVINCIA", "3"},
      {"LOCALIDAD", "CORDOBA"},
      {"DOMICILIOFISCAL", ""},
      {"CODPOSTAL", "5152"},
      {"DIRECCION", "SAN MARTIN 256"},
      {"IDPROVINCIA", "0"},
      {"LOCALIDAD", "VILLA CARLOS PAZ"},
      {"TIPOPERSONA", "FISICA"},
  };
  TaxpayerRecord r = RecordOf(pairs);
  EXPECT_EQ(r.address, "SAN MARTIN 256");
  EXPECT_EQ(r.postal_code, "5152");
  EXPECT_EQ(r.province_id, "0");
  // The answer says VILLA CARLOS PAZ, but province 0 puts its own locality in place of it.
  EXPECT_EQ(r.locality, "C.A.B.A.");

  // Without the marker, the first address of the answer is taken.
  Remove(pairs, "DOMICILIOFISCAL");
  // Only the marker was removed, so both addresses are still in the list and the first of each
  // name is taken: 5000 and not 5152.
  r = RecordOf(pairs);
  EXPECT_EQ(r.address, "BOULEVARD SAN JUAN 325 PB");
  EXPECT_EQ(r.postal_code, "5000");
  EXPECT_EQ(r.province_name, "CORDOBA");
  EXPECT_EQ(r.locality, "CORDOBA");
}

TEST(InterpretAnswerTest, MissingPairsGiveEmptyFields) {
  // TIPOPERSONA alone is enough for a record. Fields without a pair stay empty, but the province
  // still becomes INEXISTENTE and the lack of taxes still gives F.
  TaxpayerRecord r = RecordOf({{"TIPOPERSONA", "FISICA"}});
  EXPECT_EQ(RecordLine(r, "20111111112"), ",,FISICA,,,,,,,INEXISTENTE,,F,CONSUMIDOR FINAL,,20111111112");
  EXPECT_TRUE(r.taxes.empty());
}

// A report has two texts, the one for the box and then the one for the error file; this builds a
// report where both are the same.
AnswerReport Same(const std::string& text) { return {text, text}; }

TEST(InterpretAnswerTest, ErrorsAreReportedByTheFirstSectionPresent) {
  // The order of the search is fixed: fault, constancia, regimen general, monotributo, and last a
  // missing person type. Where a section stands in the answer does not change it: with monotributo
  // first and an empty regimen general after its errors, the latter is chosen and nothing is
  // reported.
  const struct {
    const char* what;
    PairList pairs;
    // Where an ERROR is joined to its MENSAJE, the box has a line break between them and the file
    // line a blank, which keeps the entry on one line. In the regimen general case e1 is dropped
    // because another ERROR follows it, and last because nothing does.
    std::vector<AnswerReport> reports;
  } kCases[] = {
      {"soap fault, even with sections and a person",
       {{"FAULTCODE", "soap:Server"},
        {"FAULTSTRING", "No existe persona con ese Id"},
        {"ERRORCONSTANCIA", ""},
        {"ERROR", "x"},
        {"TIPOPERSONA", "FISICA"}},
       {{"ERROR: \r\nNo existe persona con ese Id", "ERROR FAULTSTRING: No existe persona con ese Id"}}},
      {"constancia, every ERROR after it trimmed",
       {{"APELLIDO", "A"},
        {"ERROR", "before"},
        {"ERRORCONSTANCIA", ""},
        {"ERROR", "  Estado erroneo del domicilio  "},
        {"IDPERSONA", "20201797064"},
        {"ERROR", "second"}},
       {Same("ERROR CONSTANCIA: Estado erroneo del domicilio"), Same("ERROR CONSTANCIA: second")}},
      {"constancia then regimen general: all under constancia",
       {{"ERRORCONSTANCIA", ""}, {"ERROR", "a"}, {"ERRORREGIMENGENERAL", ""}, {"ERROR", "b"}, {"MENSAJE", "m"}},
       {Same("ERROR CONSTANCIA: a"), Same("ERROR CONSTANCIA: b")}},
      {"regimen general: only an ERROR right before a MENSAJE",
       {{"TIPOPERSONA", "FISICA"},
        {"ERRORREGIMENGENERAL", ""},
        {"ERROR", "e1"},
        {"ERROR", " e2"},
        {"MENSAJE", " m2"},
        {"ERROR", "last"}},
       {{"ERROR REGIMEN GENERAL: e2\r\nm2", "ERROR REGIMEN GENERAL: e2 m2"}}},
      // The answer's letters in the box's code page (ó, Á, Í) and in code page 437 in the line.
      {"accented fault",
       {{"FAULTSTRING", "Inscripci\xA2n \xC1MBITO"}},
       {{"ERROR: \r\nInscripci\xF3n \xC1MBITO", "ERROR FAULTSTRING: Inscripci\xA2n \xC1MBITO"}}},
      {"accented constancia error",
       {{"ERRORCONSTANCIA", ""}, {"ERROR", "Domicilio inv\xA0lido"}},
       {{"ERROR CONSTANCIA: Domicilio inv\xE1lido", "ERROR CONSTANCIA: Domicilio inv\xA0lido"}}},
      {"accented monotributo error",
       {{"ERRORMONOTRIBUTO", ""}, {"ERROR", "Categor\315a"}, {"MENSAJE", "Se\xA4or"}},
       {{"ERROR MONOTRIBUTO: Categor\315a\r\nSe\xF1or", "ERROR MONOTRIBUTO: Categor\315a Se\xA4or"}}},
      {"monotributo",
       {{"ERRORMONOTRIBUTO", ""}, {"ERROR", "e"}, {"MENSAJE", "m"}, {"ERROR", "f"}, {"MENSAJE", "n"}},
       {{"ERROR MONOTRIBUTO: e\r\nm", "ERROR MONOTRIBUTO: e m"},
        {"ERROR MONOTRIBUTO: f\r\nn", "ERROR MONOTRIBUTO: f n"}}},
      {"regimen general is looked for before monotributo",
       {{"ERRORMONOTRIBUTO", ""}, {"ERROR", "e"}, {"MENSAJE", "m"}, {"ERRORREGIMENGENERAL", ""}},
       {}},
      {"a section without ERROR ends the query silently", {{"ERRORCONSTANCIA", ""}, {"TIPOPERSONA", "FISICA"}}, {}},
      {"no person type",
       {{"APELLIDO", "GARCIA"}, {"ERROR", "not in a section"}},
       {{"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}}},
      {"empty answer",
       {},
       {{"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}}},
  };
  for (const auto& c : kCases) {
    AnswerMeaning meaning = InterpretAnswer(c.pairs);
    // Holds for the cases with no reports too, so an empty list of reports must not be read as
    // success.
    EXPECT_EQ(meaning.kind, AnswerMeaning::Kind::kRejected) << c.what;
    EXPECT_EQ(meaning.reports, c.reports) << c.what;
  }
}

// The answer to the question about one CUIT: a record is data for that CUIT only when it names
// it; an answer that reports an error reports it whoever it names.
// The kind of a failure is decided where the answer is read: a fault by its text, an error
// section by whether it says that the person does not exist.
TEST(InterpretAnswerTest, ARejectionCarriesItsKind) {
  const struct {
    const char* name;
    PairList pairs;
    // For a section, an ERROR after the first can decide as well, and in capitals too: Otra cosa
    // followed by NO EXISTE PERSONA CON ESE ID gives kNotFound. A section with no ERROR still has
    // a kind, kAfipError, though it reports nothing.
    FailureKind kind;
  } kCases[] = {
      {"no such person", {{"FAULTSTRING", "No existe persona con ese Id"}}, FailureKind::kNotFound},
      {"not represented",
       {{"FAULTSTRING", "Este token no le permite actuar en representacion de la CUIT 2011"}},
       FailureKind::kNotAuthorized},
      {"not authorized", {{"FAULTSTRING", "Computador no autorizado"}}, FailureKind::kNotAuthorized},
      {"token", {{"FAULTSTRING", "Token malformado"}}, FailureKind::kTicket},
      {"other fault", {{"FAULTSTRING", "Error interno"}}, FailureKind::kAfipError},
      {"section naming no such person",
       {{"ERRORCONSTANCIA", ""}, {"ERROR", "Otra cosa"}, {"ERROR", "NO EXISTE PERSONA CON ESE ID"}},
       FailureKind::kNotFound},
      {"section", {{"ERRORREGIMENGENERAL", ""}, {"ERROR", "x"}, {"MENSAJE", "y"}}, FailureKind::kAfipError},
      {"empty section", {{"ERRORMONOTRIBUTO", ""}}, FailureKind::kAfipError},
      {"no person type", {{"IDPERSONA", "20221124643"}}, FailureKind::kInvalidAnswer},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const AnswerMeaning meaning = InterpretAnswer(c.pairs);
    EXPECT_EQ(meaning.kind, AnswerMeaning::Kind::kRejected);
    EXPECT_EQ(meaning.failure, c.kind);
  }
  // The same pairs make a record in InterpretAnswer; they fail here only because they name
  // 20221124643.
  EXPECT_EQ(InterpretAnswerTo(NaturalPerson(), "20000000001").failure, FailureKind::kInvalidAnswer);
}

TEST(InterpretAnswerTest, ARecordOfAnotherPersonIsNoAnswerToTheCuitAsked) {
  PairList without_id;
  for (const Pair& pair : NaturalPerson())
    if (pair.name != "IDPERSONA") without_id.push_back(pair);
  // Names the CUIT that was asked, not the one found in the answer, so one text serves both
  // another person and no person named.
  const AnswerReport other = Same("LA RESPUESTA ES DE OTRA CUIT, NO DE 20111111112");
  const struct {
    const char* what;
    PairList pairs;
    const char* asked;
    AnswerMeaning::Kind kind;
    std::vector<AnswerReport> reports;
  } kCases[] = {
      {"the person asked", NaturalPerson(), "20221124643", AnswerMeaning::Kind::kRecord, {}},
      {"another person", NaturalPerson(), "20111111112", AnswerMeaning::Kind::kRejected, {other}},
      {"no person named", without_id, "20111111112", AnswerMeaning::Kind::kRejected, {other}},
      {"an error section about another person",
       {{"ERRORCONSTANCIA", ""}, {"ERROR", "Estado erroneo del domicilio"}, {"IDPERSONA", "20201797064"}},
       "20111111112",
       AnswerMeaning::Kind::kRejected,
       {Same("ERROR CONSTANCIA: Estado erroneo del domicilio")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const AnswerMeaning meaning = InterpretAnswerTo(c.pairs, c.asked);
    EXPECT_EQ(meaning.kind, c.kind);
    EXPECT_EQ(meaning.reports, c.reports);
    // RecordOf expects a record and would fail the test on a rejected answer. For an accepted one
    // the check on the CUIT must leave the record just as InterpretAnswer gives it.
    if (c.kind == AnswerMeaning::Kind::kRecord) {
      EXPECT_EQ(meaning.record, RecordOf(c.pairs));
    }
  }
}

}  // namespace
}  // namespace vorn
