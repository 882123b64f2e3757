#include "padron/fetch_constancia.h"

#include <gtest/gtest.h>

#include "common/fault.h"
#include "platform/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "platform/dialogs_script.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using test::Slurp;

constexpr char kCuit[] = "20111111112";

struct Download {
  test::TempDir dir;
  ScriptDialogs dialogs{"", ""};
  Settings settings;
  RunContext ctx;
  std::vector<HttpExchange> sent;

  Download() {
    settings.constancia_host = "127.0.0.1:8443";
    ctx.services.dialogs = &dialogs;
    ctx.services.settings = &settings;
    ctx.CVERSION = "VORNPADRON 2.0 20200922";
    ctx.CFILEERROR = "vorncuiterro.txt";
    ctx.LSILENCIOSO = true;  // the download's boxes ignore it
  }

  std::optional<std::string> Run(const std::string& cuit, HttpOutcome outcome) {
    return FetchConstancia(ctx, cuit, [this, outcome](const HttpExchange& exchange) {
      sent.push_back(exchange);
      return outcome;
    });
  }
};

HttpOutcome Answer(long status, const std::string& body) {
  HttpOutcome outcome;
  outcome.ok = true;
  outcome.status = status;
  outcome.body = body;
  return outcome;
}

HttpOutcome Failure(int code, const std::string& text, long status = 0) {
  HttpOutcome outcome;
  outcome.error_code = code;
  outcome.error_text = text;
  outcome.status = status;
  return outcome;
}

TEST(TraerConstanciaTest, SendsExactlyTheGetAndReturnsAnyBody) {
  Download d;
  EXPECT_EQ(d.Run(kCuit, Answer(404, "<html>Not Found</html>")), "<html>Not Found</html>");
  ASSERT_EQ(d.sent.size(), 1u);
  const HttpExchange& e = d.sent[0];
  EXPECT_EQ(e.method, "GET");
  EXPECT_EQ(e.url, "https://127.0.0.1:8443/sr-padron/v1/constancia/20111111112");
  const std::vector<std::pair<std::string, std::string>> kHeaders = {
      {"Host", "127.0.0.1:8443"}, {"User-agent", "Mozilla/3.0 compatible"}, {"Connection", "close"}};
  EXPECT_EQ(e.headers, kHeaders);
  EXPECT_EQ(e.body, "");
  EXPECT_EQ(e.connect_timeout_ms, 5000);
  EXPECT_EQ(e.idle_timeout_ms, 5000);
  EXPECT_EQ(e.timeout_ms, 0);  // the timeout setting caps the whole download
  EXPECT_EQ(d.dialogs.transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST(TraerConstanciaTest, BlankCuitAsksNothing) {
  for (const char* cuit : {"", " \t\r\n"}) {
    Download d;
    EXPECT_EQ(d.Run(cuit, Answer(200, "x")), "");
    EXPECT_TRUE(d.sent.empty());
    EXPECT_EQ(d.dialogs.transcript(), "");
  }
}

TEST(TraerConstanciaTest, FailuresAreReportedByWhereTheyHappened) {
  const std::string kAlert = "alert\t\tERROR AL RECUPERAR DATOS;20111111112\n";
  const std::string kAlertLine = "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS 20111111112\r\n";
  const std::string kRefused = "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server";
  const std::string kTimedOut = "Connection timed out after 5001 milliseconds";
  const struct {
    const char* what;
    HttpOutcome outcome;
    std::optional<std::string> result;
    std::string boxes;
    std::string lines;
  } kCases[] = {
      {"refused", Failure(7, kRefused), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\n" + kRefused + "\n" + kAlert,
       "ERROR EN PDF: " + kRefused + "\r\n" + kAlertLine},
      {"unknown host", Failure(6, "Could not resolve host: nowhere"), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\nCould not resolve host: nowhere\n" + kAlert,
       "ERROR EN PDF: Could not resolve host: nowhere\r\n" + kAlertLine},
      {"connect timeout", Failure(28, kTimedOut), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\n" + kTimedOut + "\n" + kAlert,
       "ERROR EN PDF: " + kTimedOut + "\r\n" + kAlertLine},
      {"untrusted server", Failure(60, "SSL certificate problem"), "",
       "exclamation\tVORNPADRON 2.0 20200922\tError de conexi\\xf3n:\\r\\nSSL certificate problem\n" + kAlert,
       "ERROR EN PDF: SSL certificate problem\r\n" + kAlertLine},
      {"no status line", Failure(52, "Empty reply from server"), std::nullopt, "", ""},
      {"request not sent", Failure(55, "Send failure: Broken pipe"), std::nullopt, "", ""},
      {"dropped before the status line", Failure(56, "Recv failure"), std::nullopt, "", ""},
      {"waiting for the status line", Failure(28, "Operation timed out after 5000 milliseconds with 0 bytes received"),
       std::nullopt, "", ""},
      {"dropped in the body", Failure(56, "Recv failure", 200), "", kAlert, kAlertLine},
      {"body cut short", Failure(18, "transfer closed", 200), "", kAlert, kAlertLine},
      {"scheme not accepted", Failure(1, "Protocol not supported"), "", kAlert, kAlertLine},
  };
  for (const auto& c : kCases) {
    Download d;
    EXPECT_EQ(d.Run(kCuit, c.outcome), c.result) << c.what;
    EXPECT_EQ(d.dialogs.transcript(), c.boxes) << c.what;
    EXPECT_EQ(Slurp("vorncuiterro.txt"), c.lines) << c.what;
  }
}

TEST(TraerConstanciaTest, AFaultInsideEndsInTheRecoveryReport) {
  Download d;
  std::optional<std::string> result = FetchConstancia(d.ctx, kCuit, [](const HttpExchange&) -> HttpOutcome {
    RaiseFault({false, "HTTP", 27, "Out of memory", "GET"});
  });
  EXPECT_EQ(result, "");
  EXPECT_EQ(d.dialogs.transcript(), "alert\t\tERROR AL RECUPERAR DATOS;20111111112\n");
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS 20111111112\r\n");
}

}  // namespace
}  // namespace vorn
