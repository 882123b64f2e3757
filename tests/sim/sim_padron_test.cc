// The padron service on the running simulator: taxpayers for a valid ticket, AFIP's faults
// for everything else.
#include <gtest/gtest.h>

#include "sim/padron.h"
#include "sim/sim_client.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// Each test starts from a reset simulator and a fresh ticket for the demo user. Query sends a
// well-formed call with that ticket, while Post sends whatever text it is given, for envelopes
// that a proper client would not write.
class SimPadron : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim().ok()) GTEST_SKIP() << sim().error();
    ASSERT_TRUE(sim().Reset());
    ticket_ = RequestDemoTicket(sim().port(), sim().ca_file());
    ASSERT_FALSE(ticket_.token.empty());
  }
  static SimHarness& sim() { return SimHarness::Shared(); }
  HttpsReply Query(const std::string& id, const std::string& operation = "getPersona") {
    return PostGetPersona(sim().port(), sim().ca_file(), ticket_.token, ticket_.sign, kDemoUserCuit, id, operation);
  }
  HttpsReply Post(const std::string& envelope) {
    return HttpsPost(sim().port(), sim().ca_file(), "/sr-padron/webservices/personaServiceA5", envelope,
                     {{"SOAPAction", "NONE"}, {"Content-Type", "text/xml;charset=UTF-8"}});
  }
  IssuedTicket ticket_;
};

std::string Observed(const std::string& fixture) {
  // The stored file may end in newlines that the answer doesn't have, and the comparison is exact.
  std::string s = AfipFixture(fixture);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// The text comes back still escaped, which is why an expected fault below reads "&lt;sign>".
std::string FaultString(const std::string& body) { return ElementText(body, "faultstring"); }

TEST_F(SimPadron, AnswersWithTheTaxpayersFile) {
  const std::string data = std::string(VORN_SOURCE_DIR) + "/sim/data/";
  // The last of these files has a metadata element; getPersona passes it on unchanged, unlike the
  // list operation, which strips it from each person.
  for (const char* cuit : {"20111111112", "20221124643", "27555555550", "20201797064"}) {
    SCOPED_TRACE(cuit);
    const HttpsReply r = Query(cuit);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), "text/xml;charset=UTF-8");
    // The expected envelope comes from PersonaResponse itself, so this checks which content and
    // operation were served. The envelope's opening is compared with real answers in
    // sim_data_test.cc.
    EXPECT_EQ(r.body, sim::PersonaResponse("getPersona", Slurp(data + cuit + ".xml")));
  }
  const HttpsReply v2 = Query("20164755100", "getPersona_v2");
  EXPECT_EQ(v2.status, 200);
  EXPECT_EQ(v2.body, sim::PersonaResponse("getPersona_v2", Slurp(data + "20164755100.xml")));
  EXPECT_NE(v2.body.find("<ns2:getPersona_v2Response xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>"),
            std::string::npos);
}

TEST_F(SimPadron, RefusesCredentialsAsAfipDoes) {
  std::string forged = ticket_.sign;
  // Swaps one character for another of the base64 alphabet: the sign keeps its length and still
  // decodes, but no longer fits the token. The choice between Q and R makes sure that the
  // character really changes.
  forged[20] = forged[20] == 'Q' ? 'R' : 'Q';
  const int port = sim().port();
  const std::string& ca = sim().ca_file();
  // The requests are sent while this array is being filled, in the order written; the loop below
  // only examines the stored replies.
  struct Case {
    const char* what;
    HttpsReply reply;
    std::string expected_body;  // exact, when AFIP's bytes are known
    std::string fault;
  } cases[] = {
      {"no token or sign", PostGetPersona(port, ca, "", "", kDemoUserCuit, "20111111112"),
       Observed("padron_a5_fault_falta_token_homo_observed.xml"), "Falta token y/o sign."},
      {"token abc", PostGetPersona(port, ca, "abc", ticket_.sign, kDemoUserCuit, "20111111112"),
       Observed("padron_a5_fault_token_malformado_homo_observed.xml"), "Token malformado"},
      {"forged sign", PostGetPersona(port, ca, ticket_.token, forged, kDemoUserCuit, "20111111112"),
       Observed("padron_a100_fault_firma_invalida_homo_observed.xml"),
       "No se pudo verificar que &lt;sign> contenga una firma valida de &lt;token>"},
      {"other represented CUIT", PostGetPersona(port, ca, ticket_.token, ticket_.sign, "20111111112", "20111111112"),
       "", "Este token no le permite actuar en representacion de la CUIT 20111111112"},
      {"unknown CUIT", Query("20999999990"), "", "No existe persona con ese Id"},
      {"not a CUIT", Query("abc"), "", "No existe persona con ese Id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.status, 500);
    EXPECT_EQ(c.reply.Header("Content-Type"), "text/xml;charset=UTF-8");
    EXPECT_EQ(FaultString(c.reply.body), c.fault);
    // An empty expected_body means that only the fault text is compared.
    if (!c.expected_body.empty()) {
      EXPECT_EQ(c.reply.body, c.expected_body);
    }
  }
  // The unknown CUIT's fault is AFIP's answer without its indentation.
  const std::string no_person = CollapseBetweenTags(AfipFixture("padron_a5_fault_no_existe_persona.xml"));
  // The fixture is indented and the simulator's answer is not, so the blanks between tags are
  // dropped before comparing.
  EXPECT_EQ(Query("20999999990").body, no_person);

  // Thirteen hours on, the twelve-hour ticket has expired.
  ASSERT_TRUE(sim().Configure("clock_offset=46800"));
  EXPECT_EQ(FaultString(Query("20111111112").body), "Token expirado");
}

TEST_F(SimPadron, MalformedEnvelopesGetClientFaults) {
  // The ticket is valid and only token and sign carry the a5 prefix, so the refusal is due to
  // their names and not to their values.
  const std::string qualified =
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\"><soapenv:Body><a5:getPersona><a5:token>" +
      ticket_.token + "</a5:token><a5:sign>" + ticket_.sign +
      "</a5:sign><cuitRepresentada>20123456786</cuitRepresentada><idPersona>20111111112</idPersona>"
      "</a5:getPersona></soapenv:Body></soapenv:Envelope>";
  const HttpsReply r = Post(qualified);
  EXPECT_EQ(FaultString(r.body), "Falta token y/o sign.");  // parameters are unqualified

  // The namespace is right but the operation is not offered. The fault names it as
  // {namespace}name, and the text is compared exactly, down to the two spaces after "recognized."
  const HttpsReply other = Post(
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
      "<a5:getPersonaList xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\"/></soapenv:Body></soapenv:Envelope>");
  EXPECT_EQ(other.status, 500);
  EXPECT_EQ(FaultString(other.body),
            "Message part {http://a5.soap.ws.server.puc.sr/}getPersonaList was not recognized.  (Does it exist in "
            "service WSDL?)");

  // No body, a tag cut short, plain text and an undefined entity: four ways for parsing to fail,
  // each blamed on the client.
  for (const std::string bad : {"", "<soapenv:Envelope", "garbage", "<a>&x;</a>"}) {
    const HttpsReply b = Post(bad);
    EXPECT_EQ(b.status, 500) << bad;
    EXPECT_NE(b.body.find("<faultcode>soap:Client</faultcode>"), std::string::npos) << bad;
  }
  // The same ticket and server still work after the bad input, so none of it left the service in a
  // broken state.
  EXPECT_EQ(Query("20111111112").status, 200);
}

}  // namespace
}  // namespace vorn::test
