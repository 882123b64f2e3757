// getPersonaList_v2 answers, flattened as the list run flattens them: each taxpayer's part means
// what the same content means in a getPersona answer.
#include "padron/persona_list_answer.h"

#include <gtest/gtest.h>

#include "common/answer_charset.h"
#include "common/text.h"
#include "padron/records.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

// Checks how one list answer is split into a meaning for each CUIT asked. Answers pass through
// FlattenAnswer with the list filter and then InterpretListAnswer, which also gets the CUITs of
// the request. The manual's fixture is read twice: once against the same content interpreted as
// single answers, once with the CUITs asked in another order. The last test covers answers with no
// persona to match, where the one report has to be given to both CUITs.
constexpr char kManual[] = "padron_a5_getPersonaList_v2_manual.xml";

class PersonaListAnswerTest : public ::testing::Test {
 protected:
  std::vector<AnswerMeaning> Interpret(const std::string& answer, const std::vector<std::string>& cuits) {
    return InterpretListAnswer(FlattenAnswer(answer, AnswerFilter::kPersonaList), cuits);
  }
  static std::string Narrowed(const std::string& fixture) {
    return NarrowAnswer(test::AfipFixture(fixture), "text/xml;charset=utf-8");
  }

  test::TempDir dir_;  // the flattening removes valores.txt from the current folder
};

// The manual's three personas, each cut out and sent as the content of a getPersona answer.
TEST_F(PersonaListAnswerTest, EachPersonaMeansWhatItMeansInAGetPersonaAnswer) {
  const std::string list = Narrowed(kManual);
  const std::vector<std::string> cuits = {"20224107030", "27015942210", "12345678901"};
  const std::vector<AnswerMeaning> meanings = Interpret(list, cuits);
  ASSERT_EQ(meanings.size(), 3u);

  // The search only moves forward, so cuits must list the personas in the fixture's order;
  // otherwise meanings[i] would be compared with another taxpayer's part.
  size_t from = 0;
  for (size_t i = 0; i < cuits.size(); ++i) {
    SCOPED_TRACE(cuits[i]);
    // The 9 is the length of the opening tag, so begin is the first character of the content. The
    // closing bracket in the pattern keeps it from matching personaListReturn.
    const size_t begin = list.find("<persona>", from) + 9;
    const size_t end = list.find("</persona>", begin);
    from = end;
    const std::string single =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<ns2:getPersonaResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>" +
        list.substr(begin, end - begin) + "</personaReturn></ns2:getPersonaResponse></soap:Body></soap:Envelope>";
    // The rebuilt envelope is a getPersona answer, so it is flattened with that filter and not
    // with the one of Interpret.
    const AnswerMeaning alone = InterpretAnswer(FlattenAnswer(single, AnswerFilter::kPersona));
    EXPECT_EQ(meanings[i].kind, alone.kind);
    EXPECT_EQ(meanings[i].record, alone.record);
    EXPECT_EQ(meanings[i].reports, alone.reports);
  }
  // Comparing the two paths would not notice a mistake they share, so the expected values are also
  // written out.
  EXPECT_EQ(RecordLine(meanings[0].record, "20111111112"),
            "CUIT,20224107030,FISICA,FRANCO AGUSTIN,SEVERINO,ALEM 5982,BANFIELD,1,B,BUENOS AIRES,1828,I,IVA INSCRIPTO,"
            "ACTIVO,20111111112");
  EXPECT_EQ(meanings[0].record.taxes, (std::vector<long long>{11, 30, 308}));
  // Monotributo 20 with employer 301: monotributo.
  EXPECT_EQ(RecordLine(meanings[1].record, "20111111112"),
            "CUIT,27015942210,FISICA,INTENTAR,JAZMIN,AV LOS INCAS 4137,MERLO,11,D,SAN LUIS,5881,M,MONOTRIBUTO,ACTIVO,"
            "20111111112");
  EXPECT_EQ(meanings[2].kind, AnswerMeaning::Kind::kRejected);
  EXPECT_EQ(meanings[2].reports, (std::vector<AnswerReport>{{"ERROR CONSTANCIA: No existe persona con ese Id",
                                                             "ERROR CONSTANCIA: No existe persona con ese Id"}}));
}

// The CUITs are asked in another order than the fixture has them, and 20111111112 is not in it.
// The fixture's third persona must come out first, so matching by position would fail here.
TEST_F(PersonaListAnswerTest, MeaningsFollowTheRequestAndCuitsWithoutPersonaHaveNoPersonType) {
  // The first text is the one for the box, the second the line for the error file; here they
  // differ by one word.
  const AnswerReport indeterminate = {"ERROR INDETERMINADO... REVISAR XML RESPUESTA",
                                      "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"};
  const std::vector<AnswerMeaning> meanings =
      Interpret(Narrowed(kManual), {"12345678901", "20111111112", "27015942210", "20224107030"});
  ASSERT_EQ(meanings.size(), 4u);
  // An empty list of reports makes at() throw, which fails the test instead of reading past the
  // end.
  EXPECT_EQ(meanings[0].reports.at(0).line, "ERROR CONSTANCIA: No existe persona con ese Id");
  EXPECT_EQ(meanings[1].kind, AnswerMeaning::Kind::kRejected);
  EXPECT_EQ(meanings[1].reports, std::vector<AnswerReport>{indeterminate});
  EXPECT_EQ(meanings[2].record.cuit, "27015942210");
  EXPECT_EQ(meanings[3].record.cuit, "20224107030");
}

// A fault or an error section is about the whole request; anything else without persona
// elements, one taxpayer's getPersona answer included, names none of the CUITs asked.
TEST_F(PersonaListAnswerTest, AnAnswerWithoutPersonasMeansTheSameForEveryCuit) {
  // In the getPersona case the fixture's CUIT is replaced by 20224107030, the first one asked. The
  // answer is therefore refused for having no persona element, not for naming a stranger.
  const struct {
    const char* what;
    std::string answer;
    AnswerReport report;
  } kCases[] = {
      {"SOAP fault",
       Narrowed("padron_a5_fault_token_malformado_homo_observed.xml"),
       {"ERROR: \r\nToken malformado", "ERROR FAULTSTRING: Token malformado"}},
      {"HTML error page",
       "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head><title>500 Internal Server Error</title>"
       "</head><body><h1>Internal Server Error</h1></body></html>",
       {"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
      {"empty",
       "",
       {"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
      {"one taxpayer's getPersona answer, of a CUIT asked",
       ReplaceAll(Narrowed("padron_a5_getPersona_fisica_monotributo_homo.xml"), "20221124643", "20224107030"),
       {"ERROR INDETERMINADO... REVISAR XML RESPUESTA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
      {"an error section for the whole request",
       Narrowed("padron_a5_getPersona_errorConstancia_homo.xml"),
       {"ERROR CONSTANCIA: Estado erroneo del domicilio", "ERROR CONSTANCIA: Estado erroneo del domicilio"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Two CUITs are asked so that the report has to be repeated, not given to the first one alone.
    const std::vector<AnswerMeaning> meanings = Interpret(c.answer, {"20224107030", "27015942210"});
    ASSERT_EQ(meanings.size(), 2u);
    for (const AnswerMeaning& m : meanings) {
      EXPECT_EQ(m.kind, AnswerMeaning::Kind::kRejected);
      EXPECT_EQ(m.reports, std::vector<AnswerReport>{c.report});
    }
  }
}

}  // namespace
}  // namespace vorn
