/*
 * Checks what the login call and the business call send and what they make of the answer, with a
 * scripted HTTP client in place of the network. A test first queues an answer or a failure in
 * test_run_, then makes the call, and last reads the recorded request, the SoapReply or the
 * transcript. The login call wraps its argument in an envelope and removes one level of escaping
 * from the answer; the business call sends the caller's envelope as given and keeps the entities.
 * Both put a line break between adjoining tags. Failures and blank answers are reported through
 * the SoapReply alone, so the transcript must stay empty.
 */
#include "soap/soap_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using test::RecordedRequest;

constexpr char kWsaaUrl[] = "https://wsaa.afip.gov.ar/ws/services/LoginCms?WSDL";
constexpr char kPadronUrl[] = "https://aws.afip.gov.ar/sr-padron/webservices/personaServiceA5";

class SoapCallsTest : public ::testing::Test {
 protected:
  // The answer has to be queued before the call, because the exchange takes place inside it.
  std::string Wsaa(std::string answer) {
    test_run_.http.Reply(std::move(answer));
    return Answer(CallLoginCms(test_run_.run(), kWsaaUrl, "MIIB"));
  }
  std::string Neg(std::string answer) {
    test_run_.http.Reply(std::move(answer));
    return Answer(CallPadron(test_run_.run(), kPadronUrl, "<e/>"));
  }
  // Only for calls that should get through; a test that expects a failure reads the SoapReply
  // itself.
  static std::string Answer(const SoapReply& reply) {
    EXPECT_FALSE(reply.failure);
    return reply.answer;
  }
  const std::vector<RecordedRequest>& requests() const { return test_run_.http.requests(); }

  test::TestRun test_run_;
};

TEST_F(SoapCallsTest, LoginCmsPostsItsEnvelopeToTheWsaaUrlAsItStands) {
  Wsaa("<r/>");
  ASSERT_EQ(requests().size(), 1u);
  const RecordedRequest& sent = requests()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, kWsaaUrl);
  // Unlike the business call, the login call asks for no Connection header.
  EXPECT_EQ(sent.headers, (Headers{{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}}));
  EXPECT_EQ(
      sent.body,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
      "<soap:Body>\r\n"
      "    <loginCms xmlns=\"http://wsaa.view.sua.dvadac.desein.afip.gov\">\r\n"
      "    <in0>MIIB</in0>\r\n"
      "    </loginCms>\r\n"
      "</soap:Body>\r\n"
      "</soap:Envelope>\r\n");
}

TEST_F(SoapCallsTest, BusinessCallSendsTheEnvelopeUnchangedWithItsAction) {
  // An empty action goes out as NONE in capitals, while the login call sends None; any change of
  // case fails one of the two tests.
  const std::pair<const char*, const char*> actions[] = {{"", "NONE"}, {"urn:getPersona", "urn:getPersona"}};
  for (const auto& [given, sent_action] : actions) {
    test_run_.http.Reply("<r/>");
    CallPadron(test_run_.run(), kPadronUrl, "<soapenv:Envelope>\xA4</soapenv:Envelope>", given);
    // Requests pile up over the loop, so the latest one is at the back.
    const RecordedRequest& sent = requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, kPadronUrl);
    EXPECT_EQ(sent.headers, (Headers{{"SOAPAction", sent_action},
                                     {"Content-Type", "text/xml;charset=UTF-8"},
                                     {"Connection", "Keep-Alive"}}));
    // The byte 0xA4 is recorded as it was given, so at this point the envelope has not been
    // converted to UTF-8.
    EXPECT_EQ(sent.body, "<soapenv:Envelope>\xA4</soapenv:Envelope>");
  }
}

TEST_F(SoapCallsTest, LoginAnswerLosesOneLevelOfEscapingAndTagPairsAreSplit) {
  // Unescaping makes a single pass: &amp;lt; ends as &lt; and not as a bare bracket. Only the five
  // XML entities are replaced; numeric references and &nbsp; stay. The fourth case shows the
  // order, since its tags adjoin only once they are unescaped and are still split. The last shows
  // that the split looks just for the two characters, even where one of them is text.
  const std::pair<std::string, std::string> cases[] = {
      {"<a>it&apos;s &quot;x&quot;</a>", "<a>it's \"x\"</a>"},
      {"<a>&amp;lt;b&amp;gt; &amp;amp;</a>", "<a>&lt;b&gt; &amp;</a>"},
      {"<a>&#233;&#x41;&nbsp;</a>", "<a>&#233;&#x41;&nbsp;</a>"},
      {"&lt;a&gt;&lt;b&gt;", "<a>\r\n<b>"},
      {"<a><b/><c/></a>", "<a>\r\n<b/>\r\n<c/>\r\n</a>"},
      {"<a>x><y</a>", "<a>x>\r\n<y</a>"},
  };
  for (const auto& [answer, result] : cases) EXPECT_EQ(Wsaa(answer), result) << answer;
  EXPECT_EQ(test_run_.transcript(), "");
}

TEST_F(SoapCallsTest, RealLoginAnswerCarriesTheTicketAsElements) {
  const std::string result = Wsaa(test::AfipFixture("wsaa_loginCms_response_homo_2018.xml"));
  // The break after loginCmsReturn is an inserted \r\n, while the ticket's own line ends stay
  // plain \n.
  EXPECT_NE(result.find("<loginCmsReturn>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<loginTicketResponse version=\"1\">\n"),
            std::string::npos);
  EXPECT_NE(result.find("<uniqueId>1861493915</uniqueId>"), std::string::npos);
  EXPECT_EQ(result.find("&lt;"), std::string::npos);
  EXPECT_EQ(result.find("><"), std::string::npos);
}

TEST_F(SoapCallsTest, BusinessAnswerKeepsItsEntities) {
  EXPECT_EQ(Neg("<a>&amp;&lt;</a><b/>"), "<a>&amp;&lt;</a>\r\n<b/>");
  EXPECT_EQ(test_run_.transcript(), "");
}

// Telling the user is the callers' (a box, or a line for each CUIT of a list request).
TEST_F(SoapCallsTest, BlankAnswerComesBackUnchangedAndSaysSo) {
  for (const std::string answer : {"", "\r\n", " \t\r\n "}) {
    SCOPED_TRACE(answer);
    test_run_.http.Reply(answer);
    const SoapReply login = CallLoginCms(test_run_.run(), kWsaaUrl, "MIIB");
    EXPECT_EQ(login.answer, answer);
    EXPECT_TRUE(login.empty);
    test_run_.http.Reply(answer);
    const SoapReply padron = CallPadron(test_run_.run(), kPadronUrl, "<e/>");
    EXPECT_EQ(padron.answer, answer);
    EXPECT_TRUE(padron.empty);
  }
  EXPECT_EQ(test_run_.transcript(), "");
  // The counterpart: an answer with content must not be marked empty.
  test_run_.http.Reply("<a/>");
  EXPECT_FALSE(CallPadron(test_run_.run(), kPadronUrl, "<e/>").empty);
}

TEST_F(SoapCallsTest, DebugModeCollectsRawBusinessAnswers) {
  test::TempDir dir;
  Neg("<not-debug/>");
  test_run_.params.debug = true;
  Wsaa("<wsaa/>");
  EXPECT_EQ(Neg("<a><b/></a>"), "<a>\r\n<b/>\r\n</a>");
  Neg("");
  Neg("<c/>");
  // Neither the answer fetched before debug was set nor the login answer is here. Each business
  // answer is stored before its tags are split and is followed by \r\n, so the blank one leaves
  // just an empty line.
  EXPECT_EQ(test::Slurp("rawresponse.txt"), "<a><b/></a>\r\n\r\n<c/>\r\n");
}

TEST_F(SoapCallsTest, NoRequestAtAllIsToldToTheCaller) {
  test_run_.http.set_create_fails(true);
  const SoapReply login = CallLoginCms(test_run_.run(), kWsaaUrl, "MIIB");
  const SoapReply padron = CallPadron(test_run_.run(), kPadronUrl, "<e/>");
  for (const SoapReply* reply : {&login, &padron}) {
    EXPECT_TRUE(reply->no_request);
    // The assertion guards the dereference on the next line.
    ASSERT_TRUE(reply->failure);
    EXPECT_FALSE(reply->failure->reported);
  }
  // With no request made, the operation is the bare call name; a transport failure adds the method
  // and the URL.
  EXPECT_EQ(login.failure->operation, "LLAMARALWSAA");
  EXPECT_EQ(padron.failure->operation, "LLAMARALWSNEG");
  EXPECT_EQ(test_run_.transcript(), "");
  EXPECT_TRUE(requests().empty());
}

TEST_F(SoapCallsTest, TransportFailureNamesTheCallAndLeavesNoTrace) {
  test::TempDir dir;
  // Debug is on so that the missing file at the end proves that a failed exchange stores nothing,
  // not even an empty line.
  test_run_.params.debug = true;
  test_run_.http.FailSend(7, "Failed to connect to aws.afip.gov.ar port 443");
  const SoapReply reply = CallPadron(test_run_.run(), kPadronUrl, "<e/>");
  ASSERT_TRUE(reply.failure);
  EXPECT_EQ(reply.failure->subsystem, "HTTP");
  EXPECT_EQ(reply.failure->code, 7);
  EXPECT_EQ(reply.failure->description, "Failed to connect to aws.afip.gov.ar port 443");
  EXPECT_EQ(reply.failure->operation, std::string("LLAMARALWSNEG: POST ") + kPadronUrl);
  EXPECT_FALSE(reply.failure->reported);
  EXPECT_EQ(reply.answer, "");
  EXPECT_EQ(test_run_.transcript(), "");
  EXPECT_FALSE(FileExists("rawresponse.txt"));
}

}  // namespace
}  // namespace vorn
