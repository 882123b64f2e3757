// WSAA's loginCms on the running simulator: tickets in AFIP's shape, one ticket at a time, and
// AFIP's faults for what WSAA refuses.
#include <gtest/gtest.h>

#include <cctype>

#include "sim/codec.h"
#include "sim/sim_client.h"
#include "sim/sim_time.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// The tests share one running simulator, which remembers granted tickets and settings between
// calls. SetUp resets it so that a ticket granted in one test does not turn a login in the next
// into alreadyAuthenticated. Without a simulator the tests are skipped, not failed.
class SimWsaa : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim().ok()) GTEST_SKIP() << sim().error();
    ASSERT_TRUE(sim().Reset());
  }
  static SimHarness& sim() { return SimHarness::Shared(); }
  const DemoCerts& certs() { return GetDemoCerts(); }
  HttpsReply Login(const std::string& cms) { return PostLoginCms(sim().port(), sim().ca_file(), cms); }
  // By default this is a request WSAA grants: generated an hour ago, expiring in an hour and
  // signed with the demo user's certificate. The offsets given to ArgentinaTime are seconds from
  // now.
  std::string SignedTra(const std::string& destination = kHomoDestination,
                        const std::string& service = "ws_sr_padron_a5") {
    return SignWithOpenssl(MakeTra(destination, ArgentinaTime(-3600), ArgentinaTime(3600), service), certs().user_cert,
                           certs().user_key);
  }
};

std::string Field(const std::string& text, const std::string& name) { return ElementText(text, name); }

// The answer with its variable values blanked, for comparing shapes.
std::string Shape(std::string answer) {
  // The ticket sits escaped inside the SOAP answer, so the tags are looked for in escaped form,
  // and a value runs up to the next escaped end tag. A name that is not there leaves the answer as
  // it is. The source is not in the list, so it has to equal the fixture's.
  for (const char* name : {"destination", "uniqueId", "generationTime", "expirationTime", "token", "sign"}) {
    const std::string open = std::string("&lt;") + name + "&gt;";
    const size_t start = answer.find(open);
    const size_t end = answer.find("&lt;/", start);
    if (start != std::string::npos && end != std::string::npos) {
      answer.replace(start + open.size(), end - start - open.size(), "...");
    }
  }
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

std::string FaultCode(const HttpsReply& r) { return ElementText(r.body, "faultcode"); }

// "YYYY-MM-DDTHH:MM:SS.mmm-03:00"
bool AfipTime(const std::string& s) {
  const std::string pattern = "dddd-dd-ddTdd:dd:dd.ddd-03:00";
  // Equal lengths make the index below valid for both strings.
  if (s.size() != pattern.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only d in the pattern stands for a digit; the offset at its end must match literally, so a
    // time in another zone fails. isdigit needs the cast because a negative char is undefined
    // behaviour for it.
    if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != pattern[i]) return false;
  }
  return true;
}

TEST_F(SimWsaa, GrantsATicketShapedLikeAfips) {
  const std::int64_t before = sim::SystemNowMs();
  const HttpsReply r = Login(SignedTra());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Header("Content-Type"), "text/xml;charset=utf-8");
  EXPECT_EQ(Shape(r.body), Shape(AfipFixture("wsaa_loginCms_response_homo_2018.xml")));

  // The ticket is a document of its own, carried as escaped text in the answer, so its elements
  // can be found only after unescaping.
  const std::string ticket = Unescape(r.body);
  EXPECT_GT(ticket.size(), 1200u);  // what vornpadron takes for a ticket rather than a fault
  EXPECT_EQ(Field(ticket, "destination"), "SERIALNUMBER=CUIT 20123456786, CN=demo, O=Demo SA, C=AR");
  EXPECT_EQ(Field(ticket, "source"), "CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239");
  EXPECT_GE(Field(ticket, "token").size(), 700u);
  EXPECT_EQ(Field(ticket, "sign").size(), 172u);
  const std::string gen = Field(ticket, "generationTime");
  const std::string exp = Field(ticket, "expirationTime");
  EXPECT_TRUE(AfipTime(gen)) << gen;
  EXPECT_TRUE(AfipTime(exp)) << exp;
  const auto gen_ms = sim::ParseXsdDateTime(gen);
  const auto exp_ms = sim::ParseXsdDateTime(exp);
  ASSERT_TRUE(gen_ms && exp_ms);
  // The generation time must fall between the two clock readings taken here, with one second
  // allowed on either side.
  EXPECT_LE(before - 1000, *gen_ms);
  EXPECT_LE(*gen_ms, sim::SystemNowMs() + 1000);
  EXPECT_EQ(*exp_ms - *gen_ms, 12 * 3600 * 1000);
}

TEST_F(SimWsaa, GrantsOneTicketAtATimePerSignerServiceAndEnvironment) {
  ASSERT_EQ(Login(SignedTra()).status, 200);
  // The first ticket still has nearly its whole life ahead, so this request gets none, although it
  // is signed afresh.
  const HttpsReply again = Login(SignedTra());
  EXPECT_EQ(again.status, 500);
  EXPECT_EQ(FaultCode(again), "ns1:coe.alreadyAuthenticated");
  EXPECT_EQ(Field(again.body, "faultstring"), "El CEE ya posee un TA valido para el acceso al WSN solicitado");

  // Production is another WSAA; the other granted service is another ticket.
  const HttpsReply prod = Login(SignedTra(kProdDestination));
  ASSERT_EQ(prod.status, 200) << prod.body;
  EXPECT_EQ(Field(Unescape(prod.body), "source"), "CN=wsaa, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239");
  EXPECT_EQ(Login(SignedTra(kHomoDestination, "ws_sr_constancia_inscripcion")).status, 200);

  // A ticket with no more than the window left may be replaced.
  ASSERT_TRUE(sim().Reset());
  // A life of 100 lies within that window from the start, so the second login right after the
  // first gets a ticket too.
  ASSERT_TRUE(sim().Configure("ticket_lifetime=100"));
  ASSERT_EQ(Login(SignedTra()).status, 200);
  EXPECT_EQ(Login(SignedTra()).status, 200);

  // On demand, even for a signer without a ticket.
  ASSERT_TRUE(sim().Reset());
  // The count of 1 uses the fault up on the next login. The one after it succeeds, which also
  // shows that the forced refusal left no ticket behind.
  ASSERT_TRUE(sim().SetFault("wsaa", "already", "", 1));
  EXPECT_EQ(FaultCode(Login(SignedTra())), "ns1:coe.alreadyAuthenticated");
  EXPECT_EQ(Login(SignedTra()).status, 200);
}

// Certificates linked to one service id only: AFIP grants new access under
// ws_sr_constancia_inscripcion, older installations hold ws_sr_padron_a5.
TEST_F(SimWsaa, GrantsOnlyTheAuthorizedServices) {
  const std::string a5 = "ws_sr_padron_a5";
  const std::string newer = "ws_sr_constancia_inscripcion";
  struct Case {
    std::string authorized;
    bool a5_granted, newer_granted;
  };
  // An empty list grants nothing rather than everything. ws_sr_padron is a prefix of
  // ws_sr_padron_a5 and must not match it.
  const Case cases[] = {
      {newer, false, true},           {a5, true, false}, {a5 + "," + newer, true, true}, {"", false, false},
      {"ws_sr_padron", false, false},  // whole ids only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authorized);
    // Without the reset a service granted in an earlier row would answer alreadyAuthenticated
    // instead of giving a ticket.
    ASSERT_TRUE(sim().Reset());
    ASSERT_TRUE(sim().Configure("authorized_services=" + c.authorized));
    for (const auto& [service, granted] : {std::pair{a5, c.a5_granted}, std::pair{newer, c.newer_granted}}) {
      const HttpsReply reply = Login(SignedTra(kHomoDestination, service));
      EXPECT_EQ(reply.status, granted ? 200 : 500) << service;
      EXPECT_EQ(FaultCode(reply), granted ? "" : "ns1:coe.notAuthorized") << service;
    }
    // The statistics repeat the list exactly as configured, comma included.
    EXPECT_NE(sim().Stats().find("\"authorized_services\":\"" + c.authorized + "\""), std::string::npos);
  }

  // The same from the command line; a reset keeps it.
  SimHarness own({"--authorized-services", newer});
  ASSERT_TRUE(own.ok()) << own.error();
  ASSERT_TRUE(own.Reset());
  // Login posts to the shared simulator, so calls to this second one have to pass its own port and
  // CA file.
  EXPECT_EQ(FaultCode(PostLoginCms(own.port(), own.ca_file(), SignedTra(kHomoDestination, a5))),
            "ns1:coe.notAuthorized");
  EXPECT_EQ(PostLoginCms(own.port(), own.ca_file(), SignedTra(kHomoDestination, newer)).status, 200);
}

TEST_F(SimWsaa, RefusesWhatWsaaRefusesWithItsFaults) {
  std::string detached;
  {
    TempDir dir(false);
    Spit(dir.file("tra.xml"), MakeTra(kHomoDestination, ArgentinaTime(-3600), ArgentinaTime(3600)));
    std::string out;
    // Without -nodetach openssl signs the content but leaves it out of the output, so this CMS has
    // a proper signature and no request to read.
    ASSERT_EQ(RunCommand({"/usr/bin/openssl", "cms", "-sign", "-outform", "DER", "-md", "sha1", "-binary", "-in",
                          dir.file("tra.xml"), "-signer", certs().user_cert, "-inkey", certs().user_key, "-out",
                          dir.file("tra.der")},
                         dir.path(), &out),
              0)
        << out;
    detached = sim::Base64Encode(Slurp(dir.file("tra.der")));
  }
  const std::string homo = kHomoDestination;
  // The codes tell how far a request gets. Text that is not base64, the empty text included, fails
  // as cms.bad.base64; base64 that is no CMS, or a CMS without its content, as cms.bad; signed XML
  // of another kind as xml.bad. The time cases keep the other time acceptable so that only the
  // named one is at fault: with expiry in two days the generation is a minute old, and with
  // generation two days ago the expiry is an hour ahead.
  struct Case {
    const char* what;
    std::string cms;
    const char* code;
  } cases[] = {
      {"signer of another CA",
       SignWithOpenssl(MakeTra(homo, ArgentinaTime(-3600), ArgentinaTime(3600)), certs().untrusted_cert,
                       certs().untrusted_key),
       "ns1:cms.cert.untrusted"},
      {"service not granted", SignedTra(homo, "wsfe"), "ns1:coe.notAuthorized"},
      {"other destination", SignedTra("cn=wsfe,o=AFIP,c=AR,serialNumber=CUIT 33693450239"),
       "ns1:xml.destination.invalid"},
      {"generated in the future",
       SignWithOpenssl(MakeTra(homo, ArgentinaTime(3600), ArgentinaTime(7200)), certs().user_cert, certs().user_key),
       "ns1:xml.generationTime.invalid"},
      {"generated two days ago",
       SignWithOpenssl(MakeTra(homo, ArgentinaTime(-48 * 3600), ArgentinaTime(3600)), certs().user_cert,
                       certs().user_key),
       "ns1:xml.generationTime.invalid"},
      {"expires in two days",
       SignWithOpenssl(MakeTra(homo, ArgentinaTime(-60), ArgentinaTime(48 * 3600)), certs().user_cert,
                       certs().user_key),
       "ns1:xml.expirationTime.invalid"},
      {"expired",
       SignWithOpenssl(MakeTra(homo, ArgentinaTime(-7200), ArgentinaTime(-3600)), certs().user_cert, certs().user_key),
       "ns1:xml.expirationTime.invalid"},
      {"not a login ticket request", SignWithOpenssl("<a>b</a>", certs().user_cert, certs().user_key), "ns1:xml.bad"},
      {"detached content", detached, "ns1:cms.bad"},
      {"not a CMS", sim::Base64Encode("not a CMS at all"), "ns1:cms.bad"},
      {"not base64", "M!!!", "ns1:cms.bad.base64"},
      {"empty", "", "ns1:cms.bad.base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HttpsReply r = Login(c.cms);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.Header("Content-Type"), "text/xml;charset=utf-8");
    EXPECT_EQ(FaultCode(r), c.code) << r.body;
    EXPECT_NE(r.body.find("<ns2:exceptionName xmlns:ns2=\"http://xml.apache.org/axis/\">"
                          "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault</ns2:exceptionName>"),
              std::string::npos);
  }
  // Byte for byte as observed from AFIP.
  std::string observed = AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  while (!observed.empty() && observed.back() == '\n') observed.pop_back();
  // The fixture's closing line breaks are dropped first because the answer ends without one.
  EXPECT_EQ(Login("M!!!").body, observed);
  // A base64 text with line breaks, as other clients send it, is read.
  std::string wrapped = SignedTra();
  // Each inserted break shifts the rest by one, so steps of 65 give lines of 64 characters: the
  // breaks land at 64, 129, 194 and so on.
  for (size_t at = 64; at < wrapped.size(); at += 65) wrapped.insert(at, "\n");
  // A grant here also shows that none of the requests refused above left a ticket for this signer
  // and service.
  EXPECT_EQ(Login(wrapped).status, 200);
}

TEST_F(SimWsaa, AnswersSoap12CallsInSoap12) {
  // The base64 text stands between line breaks inside in0, and these must not count as part of it.
  // No SOAPAction is sent: a SOAP 1.2 call is taken without one, while a text/xml call without it
  // is refused.
  auto call = [&](const std::string& cms) {
    return HttpsPost(sim().port(), sim().ca_file(), "/ws/services/LoginCms",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope "
                     "xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
                     "xmlns:ns1=\"http://wsaa.view.sua.dvadac.desein.afip.gov\"><env:Body><ns1:loginCms><ns1:in0>\n" +
                         cms + "\n</ns1:in0></ns1:loginCms></env:Body></env:Envelope>",
                     {{"Content-Type", "application/soap+xml; charset=UTF-8"}});
  };
  std::string observed = AfipFixture("wsaa_fault_soap12_cms_bad_homo_observed.xml");
  while (!observed.empty() && observed.back() == '\n') observed.pop_back();
  const HttpsReply bad = call(sim::Base64Encode("not a CMS"));
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, observed);
  const HttpsReply good = call(SignedTra());
  EXPECT_EQ(good.status, 200) << good.body;
  EXPECT_EQ(good.Header("Content-Type"), "application/soap+xml;charset=utf-8");
  EXPECT_NE(good.body.find("<soapenv:Envelope xmlns:soapenv=\"http://www.w3.org/2003/05/soap-envelope\""),
            std::string::npos);
  EXPECT_EQ(ElementText(Unescape(good.body), "destination"), "SERIALNUMBER=CUIT 20123456786, CN=demo, O=Demo SA, C=AR");
}

TEST_F(SimWsaa, MalformedCallsGetFaultsAndTheSimulatorGoesOn) {
  const int port = sim().port();
  const std::string ca = sim().ca_file();
  const std::string path = "/ws/services/LoginCms";
  const std::string good_envelope =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<loginCms "
      "xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\"><in0>AAAA</in0></loginCms></soap:Body></soap:Envelope>";
  // The first case is a well-formed call that lacks only the header, and its code shows that the
  // header is checked before in0 is read, since AAAA is no CMS either. The value None is enough
  // for SOAPAction. A body that can't be parsed is reported as a server fault, an unknown
  // operation as a client fault, and a missing in0 like an unreadable CMS.
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* code;
  } cases[] = {
      {"no SOAPAction", good_envelope, {{"Content-Type", "text/xml"}}, "ns1:Client.NoSOAPAction"},
      {"not XML", "<soap:Envelope", {{"SOAPAction", "None"}}, "soapenv:Server.userException"},
      {"empty", "", {{"SOAPAction", "None"}}, "soapenv:Server.userException"},
      {"other operation",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><x:login xmlns:x=\"urn:x\"/>"
       "</soap:Body></soap:Envelope>",
       {{"SOAPAction", "None"}},
       "soapenv:Client"},
      {"no in0",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
       "<loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\"/></soap:Body></soap:Envelope>",
       {{"SOAPAction", "None"}},
       "ns1:cms.bad"},
  };
  for (const Case& c : cases) {
    const HttpsReply r = HttpsPost(port, ca, path, c.body, c.headers);
    EXPECT_EQ(r.status, 500) << c.what;
    EXPECT_EQ(FaultCode(r), c.code) << c.what << ": " << r.body;
  }
  // A body beyond the limit is refused without a fault, or the connection is closed.
  const HttpsReply huge = HttpsPost(port, ca, path, std::string(20 * 1024 * 1024, 'A'), {{"SOAPAction", "None"}});
  // The body is 20 MiB. Status 0 stands for the closed connection, which may come while the client
  // is still sending.
  EXPECT_TRUE(huge.status == 413 || huge.status == 0) << huge.status;
  // Garbage instead of HTTP.
  EXPECT_EQ(HttpsExchange(port, ca, std::string("\x16\x03\x01garbage\r\n\r\n", 14)).status, 400);

  // Nothing was granted since the reset, so a simulator that survived the calls above owes this
  // request a ticket.
  EXPECT_EQ(Login(SignedTra()).status, 200);
}

}  // namespace
}  // namespace vorn::test
