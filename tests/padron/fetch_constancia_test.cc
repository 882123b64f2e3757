/*
 * Checks FetchConstancia against the fake HTTP client: the exchange it sends, the value and status
 * it returns, and what it reports. An answer comes back as its body with its status, whatever that
 * status is. A failure gives either an empty string after a report, or nullopt with no report when
 * no status line came. Each test queues the outcome before the call and then reads the transcript
 * and vorncuiterro.txt.
 */
#include "padron/fetch_constancia.h"

#include <gtest/gtest.h>

#include "common/fault.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace vorn {
namespace {

using test::Slurp;

constexpr char kCuit[] = "20111111112";

struct Download {
  test::TempDir dir;
  test::TestRun test_run;

  Download() {
    // Goes into both the URL and the Host header, port included.
    test_run.settings.constancia_host = "127.0.0.1:8443";
    test_run.params.silent = true;  // the download's boxes ignore it
  }

  const std::string& transcript() const { return test_run.transcript(); }
};

// Hands each exchange on, keeping it whole: the fake client records only what goes on the wire,
// not the time limits.
class KeepingExchanges final : public HttpClient {
 public:
  explicit KeepingExchanges(HttpClient& next) : next_(next) {}
  HttpOutcome Exchange(const HttpExchange& exchange) override {
    // Copied before the exchange is passed on, so it is kept even if the next client throws.
    sent.push_back(exchange);
    return next_.Exchange(exchange);
  }
  std::vector<HttpExchange> sent;

 private:
  // Not owned: the wrapped client has to outlive this one.
  HttpClient& next_;
};

HttpOutcome Answer(long status, const std::string& body) {
  HttpOutcome outcome;
  outcome.status = status;
  outcome.body = body;
  return outcome;
}

// The default status of 0 means that no status line was read; failures in the body pass 200.
HttpOutcome Failure(HttpFailure phase, long code, const std::string& text, long status = 0) {
  HttpOutcome outcome;
  outcome.failure = phase;
  outcome.code = code;
  outcome.detail = text;
  outcome.status = status;
  return outcome;
}

TEST(FetchConstanciaTest, SendsExactlyTheGetAndReturnsAnyBody) {
  Download d;
  KeepingExchanges keeper(d.test_run.http);
  // A copy, so that pointing http at the keeper leaves the services of the test run unchanged.
  Services services = d.test_run.run().services;
  services.http = &keeper;
  // Qualified because a test body is a member of a class derived from testing::Test, whose own Run
  // would be found first.
  const vorn::Run run{d.test_run.params, services, d.test_run.run().report};
  d.test_run.http.ReplyOutcome(Answer(404, "<html>Not Found</html>"));

  long status = 0;
  // A 404 is no failure here: the page is returned and nothing is reported, and the caller judges
  // by the status.
  EXPECT_EQ(FetchConstancia(run, kCuit, &status), "<html>Not Found</html>");
  EXPECT_EQ(status, 404);
  ASSERT_EQ(keeper.sent.size(), 1u);
  const HttpExchange& e = keeper.sent[0];
  EXPECT_EQ(e.method, "GET");
  EXPECT_EQ(e.url, "https://127.0.0.1:8443/sr-padron/v1/constancia/20111111112");
  const std::vector<std::pair<std::string, std::string>> kHeaders = {
      {"Host", "127.0.0.1:8443"}, {"User-agent", "Mozilla/3.0 compatible"}, {"Connection", "close"}};
  // Compares the whole list, so an added, missing or reordered header fails the test.
  EXPECT_EQ(e.headers, kHeaders);
  EXPECT_EQ(e.body, "");
  EXPECT_EQ(e.connect_timeout_ms, 5000);
  EXPECT_EQ(e.idle_timeout_ms, 5000);
  EXPECT_EQ(e.timeout_ms, 0);  // the timeout setting caps the whole download
  EXPECT_FALSE(e.probe);
  EXPECT_EQ(d.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST(FetchConstanciaTest, BlankCuitAsksNothing) {
  for (const char* cuit : {"", " \t\r\n"}) {
    Download d;
    // Starts at 1 so that the 0 expected below proves the call wrote it.
    long status = 1;
    EXPECT_EQ(FetchConstancia(d.test_run.run(), cuit, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(d.test_run.http.requests().empty());
    EXPECT_EQ(d.transcript(), "");
  }
}

// The phases are those the libcurl client gives for the codes noted.
TEST(FetchConstanciaTest, FailuresAreReportedByWhereTheyHappened) {
  // The box has no title, hence the two tabs in a row.
  const std::string kAlert = "alert\t\tERROR AL RECUPERAR DATOS;20111111112\n";
  const std::string kAlertLine = "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS 20111111112\r\n";
  const std::string kRefused = "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
  const std::string kTimedOut = "Connection timed out after 5001 milliseconds";
  const struct {
    const char* what;
    HttpOutcome outcome;
    // nullopt and the empty string are different results: nullopt comes with no report, so the
    // caller can still tell that there was no answer, while the empty string here follows an
    // alert.
    std::optional<std::string> result;
    // Failures to resolve, to connect or to agree on TLS show the connection error first and then
    // the alert. The other reported failures show the alert alone.
    std::string boxes;
    std::string lines;
  } kCases[] = {
      {"refused", Failure(HttpFailure::kConnect, 7, kRefused), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\n" + kRefused + "\n" + kAlert,
       "ERROR EN PDF: " + kRefused + "\r\n" + kAlertLine},
      {"unknown host", Failure(HttpFailure::kResolve, 6, "Could not resolve host: nowhere"), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\nCould not resolve host: nowhere\n" + kAlert,
       "ERROR EN PDF: Could not resolve host: nowhere\r\n" + kAlertLine},
      {"connect timeout", Failure(HttpFailure::kConnect, 28, kTimedOut), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\n" + kTimedOut + "\n" + kAlert,
       "ERROR EN PDF: " + kTimedOut + "\r\n" + kAlertLine},
      {"untrusted server", Failure(HttpFailure::kTls, 60, "SSL certificate problem"), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\nSSL certificate problem\n" + kAlert,
       "ERROR EN PDF: SSL certificate problem\r\n" + kAlertLine},
      {"no status line", Failure(HttpFailure::kNoAnswer, 52, "Empty reply from server"), std::nullopt, "", ""},
      {"request not sent", Failure(HttpFailure::kNoAnswer, 55, "Send failure: Broken pipe"), std::nullopt, "", ""},
      {"dropped before the status line", Failure(HttpFailure::kNoAnswer, 56, "Recv failure"), std::nullopt, "", ""},
      {"waiting for the status line",
       Failure(HttpFailure::kTimeout, 28, "Operation timed out after 5000 milliseconds with 0 bytes received"),
       std::nullopt, "", ""},
      {"timed out in the body",
       Failure(HttpFailure::kTimeout, 28, "Operation timed out after 5000 milliseconds with 100 bytes received", 200),
       "", kAlert, kAlertLine},
      {"dropped in the body", Failure(HttpFailure::kOther, 56, "Recv failure", 200), "", kAlert, kAlertLine},
      {"body cut short", Failure(HttpFailure::kOther, 18, "transfer closed", 200), "", kAlert, kAlertLine},
      {"scheme not accepted", Failure(HttpFailure::kSetup, 1, "Protocol not supported"), "", kAlert, kAlertLine},
  };
  // Code 28 shows that the code does not decide. In the connect phase it gives two boxes; as a
  // timeout with status 0 it gives nullopt and no box; as a timeout with status 200 it gives the
  // alert only.
  for (const auto& c : kCases) {
    Download d;
    long status = 1;
    d.test_run.http.ReplyOutcome(c.outcome);
    EXPECT_EQ(FetchConstancia(d.test_run.run(), kCuit, &status), c.result) << c.what;
    // Holds even where the outcome carries 200: a body that broke off must not look like a
    // complete answer.
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(d.transcript(), c.boxes) << c.what;
    EXPECT_EQ(Slurp("vorncuiterro.txt"), c.lines) << c.what;
  }
}

TEST(FetchConstanciaTest, AFaultInsideEndsInTheRecoveryReport) {
  Download d;
  // The return type is written out because the lambda has no return statement, from which void
  // would be deduced.
  d.test_run.http.ReplyWith([](const test::RecordedRequest&) -> std::string {
    RaiseFault({"HTTP", 27, "Out of memory", "GET"});
  });
  // Also covers the call without a status pointer. The fault does not leave the function: it ends
  // as an empty string with the general alert, and its own text, Out of memory, appears in neither
  // report.
  std::optional<std::string> result = FetchConstancia(d.test_run.run(), kCuit);
  EXPECT_EQ(result, "");
  EXPECT_EQ(d.transcript(), "alert\t\tERROR AL RECUPERAR DATOS;20111111112\n");
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS 20111111112\r\n");
}

}  // namespace
}  // namespace vorn
