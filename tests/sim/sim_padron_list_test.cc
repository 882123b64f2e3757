// getPersonaList_v2 on the simulator, its synthetic population, and the switches the list run's
// tests use: a fault on a chosen answer and the count of TLS connections.
#include <gtest/gtest.h>

#include "common/cuit.h"
#include "padron/persona_list_envelope.h"
#include "sim/padron.h"
#include "sim/padron_list.h"
#include "sim/sim_client.h"
#include "sim/synthetic_taxpayers.h"
#include "sim/xml_doc.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// Builds up to 200 CUITs, a third of them companies, and checks each generated answer for its
// shape and for agreement with the CUIT. The loop also tallies four tax categories, so that a
// population that is all of one kind fails at the end.
TEST(SimSynthetic, EveryValidCuitIsATaxpayerShapedLikeAfipsAnswers) {
  int categories[4] = {};
  for (int i = 0; i < 200; ++i) {
    // The middle part keeps eight digits over the whole loop: the last value is 10000000 + 199 *
    // 7919 = 11575881. For i = 1 the result is "2010007919", still short of its check digit.
    const std::string ten = (i % 3 == 0 ? "30" : "20") + std::to_string(10000000 + i * 7919);
    const std::optional<int> digit = CuitCheckDigit(ten);
    // Some ten-digit stems have no check digit and so can't form a CUIT; they are passed over, not
    // failed.
    if (!digit) continue;
    const std::string cuit = ten + std::to_string(*digit);
    SCOPED_TRACE(cuit);
    const std::optional<std::string> content = sim::SyntheticPersona(cuit);
    ASSERT_TRUE(content);
    EXPECT_EQ(sim::SyntheticPersona(cuit), content);  // the digits decide, nothing else
    const sim::XmlParseResult doc = sim::ParseXml("<personaReturn>" + *content + "</personaReturn>");
    ASSERT_TRUE(doc.root) << doc.error;
    const sim::XmlElement* general = doc.root->Child("datosGenerales");
    // Must be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->Child("idPersona")->text, cuit);
    EXPECT_EQ(general->Child("tipoPersona")->text, i % 3 == 0 ? "JURIDICA" : "FISICA");
    EXPECT_EQ(general->Child(i % 3 == 0 ? "razonSocial" : "apellido") != nullptr, true);
    ASSERT_NE(general->Child("domicilioFiscal"), nullptr);
    EXPECT_NE(general->Child("domicilioFiscal")->Child("idProvincia")->text, "15");
    // The first match wins: an answer with datosMonotributo counts there whatever taxes it lists.
    // The '<' after each number makes the search match the whole value and not just its beginning.
    if (doc.root->Child("datosMonotributo"))
      ++categories[0];
    else if (content->find("<idImpuesto>30<") != std::string::npos)
      ++categories[1];
    else if (content->find("<idImpuesto>32<") != std::string::npos)
      ++categories[2];
    else
      ++categories[3];
    std::string wrong = cuit;
    // Adding one modulo ten gives a different digit in each case, 9 becoming 0, so this CUIT is
    // sure to fail its check.
    wrong[10] = static_cast<char>('0' + (*digit + 1) % 10);
    EXPECT_EQ(sim::SyntheticPersona(wrong), std::nullopt);
  }
  for (int count : categories) EXPECT_GT(count, 10);
}

TEST(SimPadronList, TheMetadataOnceAndEachPersonaWithoutIt) {
  const std::string data = Slurp(std::string(VORN_SOURCE_DIR) + "/sim/data/20201797064.xml");
  ASSERT_NE(data.find("<metadata>"), std::string::npos);
  // The whole element must go, tags and content, while the rest survives, including the error text
  // looked for below.
  const std::string stripped = sim::WithoutMetadata(data);
  EXPECT_EQ(stripped.find("metadata"), std::string::npos);
  EXPECT_NE(stripped.find("<error>Estado erroneo del domicilio</error>"), std::string::npos);

  // Stands in for the server's sources of taxpayers, so the answer can be built without a running
  // simulator; nullopt means an unknown person.
  const sim::PersonaLookup lookup = [&](std::string_view cuit) -> std::optional<std::string> {
    if (cuit == "20201797064") return data;
    return std::nullopt;
  };
  // The unknown id comes first to show that it neither stops the list nor changes the order of the
  // request. Time 0 is midnight UTC on 1 January 1970, which at -03:00 reads 21:00 on the day
  // before, as in fechaHora below.
  const sim::Answer a = sim::PersonaListAnswer({"20999999990", "20201797064"}, lookup, 0);
  EXPECT_EQ(a.status, 200);
  const std::string prefix =
      "<soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns2:getPersonaList_v2Response "
      "xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaListReturn><metadata><fechaHora>"
      "1969-12-31T21:00:00.000-03:00</fechaHora><servidor>localhost</servidor></metadata>";
  EXPECT_EQ(a.body, prefix +
                        "<persona><errorConstancia><error>No existe persona con ese Id</error><idPersona>20999999990"
                        "</idPersona></errorConstancia></persona><persona>" +
                        stripped +
                        "</persona></personaListReturn></ns2:getPersonaList_v2Response></soap:Body></soap:Envelope>");
  EXPECT_EQ(sim::PersonaListAnswer(std::vector<std::string>(250, "20999999990"), lookup, 0).status, 200);
  // The limit counts ids as sent: 251 copies of one CUIT are refused although only one person is
  // asked for.
  const sim::Answer refused = sim::PersonaListAnswer(std::vector<std::string>(251, "20999999990"), lookup, 0);
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("<faultstring>La cantidad de idPersona supera el maximo permitido (250)</faultstring>"),
            std::string::npos);
}

// Runs against the shared simulator, so each test first resets it and then gets its own ticket. An
// ASSERT or a skip in SetUp keeps the test body from running, so the bodies may rely on a ticket
// being there.
class SimPadronListServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim().ok()) GTEST_SKIP() << sim().error();
    ASSERT_TRUE(sim().Reset());
    ticket_ = RequestDemoTicket(sim().port(), sim().ca_file());
    ASSERT_FALSE(ticket_.token.empty());
  }
  static SimHarness& sim() { return SimHarness::Shared(); }
  // Posts to the same path as getPersona; the envelope alone selects the operation. HttpsPost adds
  // Connection: close, so one call makes one connection, which the connection count below depends
  // on.
  HttpsReply List(const std::vector<std::string>& ids) {
    return HttpsPost(sim().port(), sim().ca_file(), "/sr-padron/webservices/personaServiceA5",
                     GetPersonaListEnvelope(ticket_.token, ticket_.sign, kDemoUserCuit, ids),
                     {{"SOAPAction", "NONE"}, {"Content-Type", "text/xml;charset=UTF-8"}});
  }
  IssuedTicket ticket_;
};

TEST_F(SimPadronListServer, AnswersTheListFromFilesAndTheSyntheticPopulationWhenSwitchedOn) {
  const std::string file = Slurp(std::string(VORN_SOURCE_DIR) + "/sim/data/20111111112.xml");
  const std::string synthetic = "20100000009";
  // SyntheticPersona gives nothing for a wrong check digit, and its result is dereferenced further
  // down.
  ASSERT_TRUE(HasValidCheckDigit(synthetic));
  const std::string unknown = "<persona><errorConstancia><error>No existe persona con ese Id</error><idPersona>" +
                              synthetic + "</idPersona></errorConstancia></persona>";

  // With the switch still off, a valid CUIT that has no file is an unknown person like any other.
  HttpsReply off = List({"20111111112", synthetic});
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(off.Header("Content-Type"), "text/xml;charset=UTF-8");
  EXPECT_NE(off.body.find("<persona>" + sim::WithoutMetadata(file) + "</persona>" + unknown), std::string::npos)
      << off.body;

  ASSERT_TRUE(sim().Configure("synthetic=1"));
  // Three sources in one list: a generated person, a person whose file is used even with the
  // switch on, and a number with a wrong check digit, which stays unknown.
  HttpsReply on = List({synthetic, "20111111112", "20100000008"});
  EXPECT_NE(on.body.find("<persona>" + *sim::SyntheticPersona(synthetic) + "</persona><persona>" +
                         sim::WithoutMetadata(file) + "</persona><persona><errorConstancia>"),
            std::string::npos)
      << on.body;
  // getPersona sees the same population.
  HttpsReply single =
      PostGetPersona(sim().port(), sim().ca_file(), ticket_.token, ticket_.sign, kDemoUserCuit, synthetic);
  EXPECT_EQ(single.body, sim::PersonaResponse("getPersona", *sim::SyntheticPersona(synthetic)));

  // Each id could be answered on its own here, so the refusal can come only from their number.
  HttpsReply too_many = List(std::vector<std::string>(251, synthetic));
  EXPECT_EQ(too_many.status, 500);
  EXPECT_EQ(ElementText(too_many.body, "faultstring"), "La cantidad de idPersona supera el maximo permitido (250)");
}

TEST_F(SimPadronListServer, AFaultAfterTheFirstAnswersAndTheConnectionsCounted) {
  // atol yields 0 for text that is no number, so the check below also catches an unusable reply.
  const long connections = std::atol(sim().Control("GET", "/_control/connections").body.c_str());
  EXPECT_GE(connections, 1);  // the ticket's request
  // after=1 lets one answer through and count=1 spoils the next, hence 200, 500, 200 for the three
  // lists. The count then rises by exactly 3, so the control requests made in between are not part
  // of it.
  ASSERT_EQ(sim().Control("POST", "/_control/fault?endpoint=padron&kind=html500&count=1&after=1").status, 200);
  EXPECT_EQ(List({"20111111112"}).status, 200);
  EXPECT_EQ(List({"20111111112"}).status, 500);
  EXPECT_EQ(List({"20111111112"}).status, 200);
  // Each of these requests closed its connection.
  EXPECT_EQ(std::atol(sim().Control("GET", "/_control/connections").body.c_str()), connections + 3);
  EXPECT_NE(sim().Stats().find("\"connections\":"), std::string::npos);
}

}  // namespace
}  // namespace vorn::test
