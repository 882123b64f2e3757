// The constancia download over real HTTPS on loopback, through the libcurl client.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/settings.h"
#include "padron/fetch_constancia.h"
#include "platform/files.h"
#include "soap/http_client_curl.h"
#include "support/temp_dir.h"
#include "support/test_run.h"
#include "support/tls_test_server.h"

namespace vorn {
namespace {

using test::Slurp;
using test::TestTlsCerts;
using test::TlsTestServer;

// A test run whose HTTP client is the real one.
struct Download {
  // Declared ahead of the client and the run, so that these are destroyed first.
  test::TempDir dir;
  test::TestRun test_run;
  // Owns the client that services.http points to with a raw pointer, so it must live as long as
  // the run is used.
  std::unique_ptr<HttpClient> curl;
  Services services;
  // Optional because a Run can be made only in the constructor body, once services.http points to
  // the real client.
  std::optional<Run> run;

  explicit Download(const std::string& host) {
    test_run.settings.constancia_host = host;
    // Set before the client is made from these settings; this is the authority against which the
    // server's certificate is checked.
    test_run.settings.ca_file = TestTlsCerts().ca;
    curl = MakeCurlHttpClient(test_run.settings);
    services = test_run.run().services;
    services.http = curl.get();
    run.emplace(Run{test_run.params, services, test_run.run().report});
  }

  const std::string& transcript() const { return test_run.transcript(); }
};

TEST(FetchConstanciaTlsTest, ReturnsTheCertificateForTheExactRequest) {
  TlsTestServer server(TestTlsCerts().server_cert, TestTlsCerts().server_key);
  // 3016 bytes, 3000 of them 0xE2, so a conversion of 8-bit text or a body cut short would show in
  // the comparison.
  const std::string pdf = "%PDF-1.4\n" + std::string(3000, '\xE2') + "\n%%EOF\n";
  server.SetReply({test::HttpAnswer(pdf, "application/pdf")});
  // The port is known only once the server exists, so the host text is built here and used again
  // for the expected Host header.
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  Download d(host);

  long status = 0;
  EXPECT_EQ(FetchConstancia(*d.run, "20111111112", &status), pdf);
  EXPECT_EQ(status, 200);
  // The request is compared byte for byte, so a header that libcurl adds of its own accord, such
  // as Accept, would fail the test.
  EXPECT_EQ(server.last_request(),
            "GET /sr-padron/v1/constancia/20111111112 HTTP/1.1\r\n"
            "Host: " +
                host +
                "\r\n"
                "User-agent: Mozilla/3.0 compatible\r\n"
                "Connection: close\r\n"
                "\r\n");
  EXPECT_EQ(d.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST(FetchConstanciaTlsTest, ReturnsAnErrorPageAsItCame) {
  TlsTestServer server(TestTlsCerts().server_cert, TestTlsCerts().server_key);
  server.SetReply({test::HttpAnswer("<html><body>404 Not Found</body></html>", "text/html", 404)});
  Download d("127.0.0.1:" + std::to_string(server.port()));
  long status = 0;
  EXPECT_EQ(FetchConstancia(*d.run, "20111111112", &status), "<html><body>404 Not Found</body></html>");
  EXPECT_EQ(status, 404);  // the caller tells a certificate from an error page by it
  EXPECT_EQ(d.transcript(), "");
}

TEST(FetchConstanciaTlsTest, RefusedConnectionShowsTheConnectionErrorThenTheAlert) {
  Download d("127.0.0.1:" + std::to_string(test::ClosedPort()));
  EXPECT_EQ(FetchConstancia(*d.run, "20111111112"), "");
  const std::string log = d.transcript();
  const std::string box = "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\n";
  // Must stop the test on failure: the offsets below count from the end of this prefix.
  ASSERT_TRUE(log.starts_with(box)) << log;
  // The wording of the connection error depends on libcurl and the system, so it is taken from the
  // box and then expected in the error file. The line break inside the box is escaped in the
  // transcript, so the first real line feed ends the entry.
  std::string message = log.substr(box.size(), log.find('\n') - box.size());
  EXPECT_NE(message, "");
  EXPECT_EQ(log.substr(log.find('\n') + 1), "alert\t\tERROR AL RECUPERAR DATOS;20111111112\n");
  EXPECT_EQ(Slurp("vorncuiterro.txt"),
            "ERROR EN PDF: " + message + "\r\nERROR INDETERMINADO EN PDF AL RECUPERAR DATOS 20111111112\r\n");
}

TEST(FetchConstanciaTlsTest, ServerWithoutTrustedCertificateIsAConnectionFailure) {
  TlsTestServer server(TestTlsCerts().foreign_cert, TestTlsCerts().foreign_key);
  // A PDF is ready to be sent, so the empty result below shows that it was not accepted from this
  // server.
  server.SetReply({test::HttpAnswer("%PDF-1.4\n", "application/pdf")});
  Download d("127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(FetchConstancia(*d.run, "20111111112"), "");
  EXPECT_TRUE(d.transcript().starts_with("exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:"));
  EXPECT_TRUE(d.transcript().ends_with("alert\t\tERROR AL RECUPERAR DATOS;20111111112\n"));
}

TEST(FetchConstanciaTlsTest, ServerThatClosesWithoutAnswerGivesNoValue) {
  TlsTestServer server(TestTlsCerts().server_cert, TestTlsCerts().server_key);
  server.SetReply({"", 0, true});
  Download d("127.0.0.1:" + std::to_string(server.port()));
  // Unlike the refused connection this is nullopt and not an empty string, and it leaves neither
  // box nor error line: the connection stood, but no status line came.
  EXPECT_EQ(FetchConstancia(*d.run, "20111111112"), std::nullopt);
  EXPECT_EQ(d.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

}  // namespace
}  // namespace vorn
