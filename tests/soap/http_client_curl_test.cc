// The libcurl client against a real HTTPS server on loopback.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/answer_charset.h"
#include "common/codepage.h"
#include "common/settings.h"
#include "soap/http_client_curl.h"
#include "support/tls_test_server.h"

namespace vorn {
namespace {

using test::HttpAnswer;
using test::TestTlsCerts;
using test::TlsReply;
using test::TlsTestServer;

// Each test gets its own fixture, so the scripted reply and any change to settings_ end with that
// test.
class HttpClientCurlTest : public ::testing::Test {
 protected:
  HttpClientCurlTest() : server_(TestTlsCerts().server_cert, TestTlsCerts().server_key) {
    // Verification rests on this line: the failure test clears ca_file and the same server's
    // certificate is then refused.
    settings_.ca_file = TestTlsCerts().ca;
    settings_.connect_timeout = 5;
    settings_.timeout = 10;
  }

  // One SOAP-style exchange, the body widened and the answer narrowed as the SOAP calls do.
  HttpOutcome PostOutcome(const std::string& url, const std::string& body) {
    HttpExchange post;
    post.method = "POST";
    post.url = url;
    post.headers = {{"SOAPAction", "None"}, {"Content-Type", "text/xml;charset=UTF-8"}, {"Connection", "Keep-Alive"}};
    post.body = Cp437ToUtf8(body);
    // The client is built anew from settings_ on every call, so a test can change settings_
    // between two exchanges.
    return MakeCurlHttpClient(settings_)->Exchange(post);
  }
  // For exchanges that must succeed. The check does not stop the test, so after a failure the
  // caller also sees its own comparison fail.
  std::string Post(const std::string& url, const std::string& body) {
    const HttpOutcome outcome = PostOutcome(url, body);
    EXPECT_TRUE(outcome.ok()) << outcome.detail;
    return NarrowAnswer(outcome.body, outcome.content_type);
  }

  Settings settings_;
  TlsTestServer server_;
};

// The whole request is compared byte for byte, so a header that libcurl adds by itself, such as
// Accept, fails the test just as a missing one does.
TEST_F(HttpClientCurlTest, SendsExactlyTheGivenHeadersAndTheBodyWidenedToUtf8) {
  // Past one megabyte libcurl would otherwise ask for "100 Continue".
  for (std::size_t size : {0, 64, 1200000}) {
    // \245 is octal for 0xA5, the one CP437 byte for Ñ, which takes two bytes in UTF-8. With size
    // 64 the body has 75 bytes and 76 are sent, so Content-Length must be counted after widening.
    const std::string body = "<a>PE\245A</a>" + std::string(size, 'x');
    const std::string sent = "<a>PEÑA</a>" + std::string(size, 'x');
    server_.SetReply({HttpAnswer("<ok/>")});
    EXPECT_EQ(Post(server_.Url("/ws/services/LoginCms?WSDL"), body), "<ok/>");
    EXPECT_EQ(server_.last_request(),
              "POST /ws/services/LoginCms?WSDL HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server_.port()) +
                  "\r\n"
                  "SOAPAction: None\r\n"
                  "Content-Type: text/xml;charset=UTF-8\r\n"
                  "Connection: Keep-Alive\r\n"
                  "Content-Length: " +
                  std::to_string(sent.size()) +
                  "\r\n"
                  "\r\n" +
                  sent)
        << size;
  }
}

TEST_F(HttpClientCurlTest, AnswerIsNarrowedByItsCharsetWhateverItsStatus) {
  struct Case {
    std::string answer;
    std::string text;
  };
  // In the first case ñ becomes its CP437 byte 0xA4 (\244 in octal). Ú has no place in CP437 and
  // keeps its Latin-1 value 0xDA, while € has neither and becomes a question mark. The charset
  // comes from the content type, quoted or not, or else from the XML declaration; with neither,
  // the bytes are read as UTF-8. A status of 500 changes nothing, since a SOAP fault travels in
  // such an answer.
  const Case cases[] = {
      {HttpAnswer("<n>Peña Ú €</n>", "text/xml;charset=utf-8"), "<n>Pe\244a \xDA ?</n>"},
      {HttpAnswer("<n>Pe\361a \xDA</n>", "text/xml; charset=\"ISO-8859-1\""), "<n>Pe\244a \xDA</n>"},
      {HttpAnswer("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><n>\xF1</n>", "text/xml"),
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><n>\xA4</n>"},
      {HttpAnswer("<n>ñ</n>", ""), "<n>\xA4</n>"},
      {HttpAnswer("<faultstring>Token malformado</faultstring>", "text/xml", 500),
       "<faultstring>Token malformado</faultstring>"},
      {HttpAnswer("", "text/xml"), ""},
  };
  for (const Case& c : cases) {
    server_.SetReply({c.answer});
    EXPECT_EQ(Post(server_.Url("/sr-padron/webservices/personaServiceA5"), "<e/>"), c.text) << c.answer;
  }
}

// Calling Exchange directly shows what the client does alone: 0xF1 comes back unconverted, and a
// 404 is still a completed exchange whose status the caller must look at.
TEST_F(HttpClientCurlTest, PlainExchangeReportsStatusAndRawBody) {
  server_.SetReply({HttpAnswer("%PDF-1.4 \xF1", "application/pdf", 404)});
  // The method is left at its default, which has to go out as GET with no body headers.
  HttpExchange get;
  get.url = server_.Url("/sr-padron/v1/constancia/20123456786");
  get.headers = {{"User-agent", "Mozilla/3.0 compatible"}};
  const HttpOutcome outcome = MakeCurlHttpClient(settings_)->Exchange(get);
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(outcome.status, 404);
  EXPECT_EQ(outcome.content_type, "application/pdf");
  EXPECT_EQ(outcome.body, "%PDF-1.4 \xF1");
  EXPECT_EQ(server_.last_request(),
            "GET /sr-padron/v1/constancia/20123456786 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server_.port()) +
                "\r\n"
                "User-agent: Mozilla/3.0 compatible\r\n\r\n");
}

// Every transport failure ends the exchange promptly, with the phase it happened in, libcurl's
// code and a useful text, and never hands on part of an answer.
TEST_F(HttpClientCurlTest, TransportFailuresGivePhaseCodeAndText) {
  const test::TlsCerts& certs = TestTlsCerts();
  TlsTestServer foreign(certs.foreign_cert, certs.foreign_key);
  TlsTestServer localhost_only(certs.localhost_cert, certs.localhost_key);
  // The loop below scripts only server_, so these two servers get their replies here and their
  // cases leave the reply empty.
  foreign.SetReply({HttpAnswer("<x/>")});
  localhost_only.SetReply({HttpAnswer("<x/>")});
  const std::string big(5000, 'b');

  struct Case {
    const char* name;
    std::string url;
    TlsReply reply;
    Settings settings;
    int code;
    HttpFailure phase;
    const char* text_part;
  };
  // The reply is held back for 2500 ms against a limit of 1 second, so the client must give up
  // before the answer comes.
  Settings fast = settings_;
  fast.timeout = 1;
  // With 5000 bytes against a limit of 1000, an announced length is refused as
  // CURLE_FILESIZE_EXCEEDED. Without a length the excess shows only while the body arrives, and
  // stopping the transfer gives CURLE_WRITE_ERROR. Both must come out as kTooLarge.
  Settings small = settings_;
  small.max_answer = 1000;
  Settings no_ca = settings_;
  no_ca.ca_file.clear();
  // A ca_file that cannot be read has to fail the exchange and name the path, not fall back to
  // other certificates.
  Settings missing_ca = settings_;
  missing_ca.ca_file = "/nonexistent/ca.pem";
  const Case cases[] = {
      {"refused",
       "https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/",
       {},
       settings_,
       CURLE_COULDNT_CONNECT,
       HttpFailure::kConnect,
       "127.0.0.1"},
      {"other CA", foreign.Url(), {}, settings_, CURLE_PEER_FAILED_VERIFICATION, HttpFailure::kTls, "certificate"},
      {"test CA only through ca_file",
       server_.Url(),
       {HttpAnswer("<x/>")},
       no_ca,
       CURLE_PEER_FAILED_VERIFICATION,
       HttpFailure::kTls,
       "certificate"},
      {"wrong host name",
       localhost_only.Url(),
       {},
       settings_,
       CURLE_PEER_FAILED_VERIFICATION,
       HttpFailure::kTls,
       "127.0.0.1"},
      {"unreadable ca_file",
       server_.Url(),
       {HttpAnswer("<x/>")},
       missing_ca,
       CURLE_SSL_CACERT_BADFILE,
       HttpFailure::kTls,
       "/nonexistent/ca.pem"},
      {"timeout",
       server_.Url(),
       {HttpAnswer("<x/>"), 2500},
       fast,
       CURLE_OPERATION_TIMEDOUT,
       HttpFailure::kTimeout,
       "timed out"},
      {"closed mid-answer",
       server_.Url(),
       {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<partial", 0, true},
       settings_,
       CURLE_PARTIAL_FILE,
       HttpFailure::kOther,
       "bytes"},
      {"closed without an answer",
       server_.Url(),
       {"", 0, true},
       settings_,
       CURLE_GOT_NOTHING,
       HttpFailure::kNoAnswer,
       "Empty reply"},
      {"announced too large",
       server_.Url(),
       {HttpAnswer(big)},
       small,
       CURLE_FILESIZE_EXCEEDED,
       HttpFailure::kTooLarge,
       "max_answer"},
      {"grows too large",
       server_.Url(),
       {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big},
       small,
       CURLE_WRITE_ERROR,
       HttpFailure::kTooLarge,
       "max_answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.SetReply(c.reply);
    // This must come before PostOutcome, which builds its client from settings_.
    settings_ = c.settings;
    const auto start = std::chrono::steady_clock::now();
    const HttpOutcome outcome = PostOutcome(c.url, "<e/>");
    // The bound lies between the 1 second limit of the timeout case and its 2500 ms delay, so
    // waiting for the late answer would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(outcome.failure, c.phase);
    EXPECT_EQ(outcome.code, c.code) << outcome.detail;
    EXPECT_NE(outcome.detail.find(c.text_part), std::string::npos) << outcome.detail;
    // In the mid-answer case 8 of the 1000 announced bytes have arrived, and even those must be
    // dropped.
    EXPECT_EQ(outcome.body, "");
  }
}

}  // namespace
}  // namespace vorn
