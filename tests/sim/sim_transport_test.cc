// The simulator as a server: the constancia service, injected faults, the record of requests,
// TLS on loopback, its command line and its stop; and the harness's time limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "sim/sim_client.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// The registration certificate request exactly as vornpadron sends it.
std::string ConstanciaRequest(int port, const std::string& cuit) {
  // The blank line ends the request, since a GET has no body. The text is built in one place
  // because a later test compares the recorded bytes with it.
  return "GET /sr-padron/v1/constancia/" + cuit + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUser-agent: Mozilla/3.0 compatible\r\nConnection: close\r\n\r\n";
}

// Needs no ticket, unlike the padron fixtures: the constancia request carries no credentials.
class SimServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim().ok()) GTEST_SKIP() << sim().error();
    ASSERT_TRUE(sim().Reset());
  }
  static SimHarness& sim() { return SimHarness::Shared(); }
  HttpsReply Constancia(const std::string& cuit) {
    return HttpsExchange(sim().port(), sim().ca_file(), ConstanciaRequest(sim().port(), cuit));
  }
};

TEST_F(SimServer, ConstanciaIsAPdfForAKnownCuitAndAShortPageOtherwise) {
  const HttpsReply pdf = Constancia("20111111112");
  ASSERT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.Header("Content-Type"), "application/pdf");
  EXPECT_GT(pdf.body.size(), 1000u);
  EXPECT_EQ(pdf.body.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_EQ(pdf.body.substr(pdf.body.size() - 6), "%%EOF\n");
  EXPECT_NE(pdf.body.find("(CUIT: 20111111112)"), std::string::npos);
  // Every offset of the cross-reference table points at its object.
  const size_t startxref = pdf.body.rfind("startxref\n");
  ASSERT_NE(startxref, std::string::npos);
  const size_t xref = std::stoul(pdf.body.substr(startxref + 10));
  ASSERT_EQ(pdf.body.compare(xref, 5, "xref\n"), 0);
  int object = 1;
  // An entry in use is a ten-digit offset followed by " 00000 n ", so the offset starts 10
  // characters before the match. An entry of 0000000015 for object 1 means that byte 15 must begin
  // "1 0 obj". Object 0 is marked f, not n, and isn't matched, hence the count from 1.
  for (size_t at = pdf.body.find(" 00000 n \n", xref); at != std::string::npos;
       at = pdf.body.find(" 00000 n \n", at + 1), ++object) {
    const std::string label = std::to_string(object) + " 0 obj\n";
    EXPECT_EQ(pdf.body.compare(std::stoul(pdf.body.substr(at - 10, 10)), label.size(), label), 0) << object;
  }
  // The counter ends one past the last object, so 7 stands for six objects; an empty table would
  // leave it at 1.
  EXPECT_EQ(object, 7);

  const HttpsReply missing = Constancia("20999999990");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.Header("Content-Type"), "text/html");
  EXPECT_LT(missing.body.size(), 1000u);
  EXPECT_NE(missing.body.find("404"), std::string::npos);
}

TEST_F(SimServer, KeepsTheLastRequestOfEachEndpointByteForByte) {
  const std::string request = ConstanciaRequest(sim().port(), "20111111112");
  ASSERT_EQ(HttpsExchange(sim().port(), sim().ca_file(), request).status, 200);
  const SimRequest got = sim().LastRequest("constancia");
  ASSERT_TRUE(got.present);
  // With no body, the head is the whole request, including the closing blank line.
  EXPECT_EQ(got.head, request);
  EXPECT_EQ(got.method, "GET");
  EXPECT_EQ(got.target, "/sr-padron/v1/constancia/20111111112");
  // Host is header 0. The name keeps the spelling it was sent with.
  EXPECT_EQ(got.headers.at(1), (std::pair<std::string, std::string>{"User-agent", "Mozilla/3.0 compatible"}));
  EXPECT_EQ(sim().Count("constancia"), 1);
  EXPECT_EQ(sim().Count("wsaa"), 0);
  // Requests are kept per endpoint, so one to constancia leaves no trace under wsaa.
  EXPECT_FALSE(sim().LastRequest("wsaa").present);

  // The body is no envelope and holds a byte that is not valid UTF-8. It earns a 500, yet must be
  // recorded unchanged.
  const HttpsReply posted = HttpsPost(sim().port(), sim().ca_file(), "/sr-padron/webservices/personaServiceA5",
                                      "<body>\r\n\xD1</body>", {{"SOAPAction", "NONE"}, {"X-b", "2"}, {"X-a", "1"}});
  EXPECT_EQ(posted.status, 500);
  const SimRequest padron = sim().LastRequest("padron");
  EXPECT_EQ(padron.body, "<body>\r\n\xD1</body>");
  // The three headers given here plus Host in front and Content-Length and Connection from
  // HttpsPost make six. Host is 0 and SOAPAction 1, which puts X-b at 2.
  ASSERT_EQ(padron.headers.size(), 6u);
  EXPECT_EQ(padron.headers[2].first, "X-b");  // order as sent, not sorted
  // Lookup by name ignores case, although the stored name keeps it.
  EXPECT_EQ(padron.Header("x-a"), "1");
  const std::string stats = sim().Stats();
  EXPECT_NE(stats.find("\"padron\":{\"requests\":1,\"fault\":\"none\",\"last\":{\"method\":\"POST\""),
            std::string::npos)
      << stats;
  EXPECT_NE(stats.find("[\"X-b\",\"2\"],[\"X-a\",\"1\"]"), std::string::npos) << stats;
  // In the JSON, line breaks are escaped and byte 0xD1 becomes the code point of the same number,
  // so the text stays valid JSON whatever bytes were sent.
  EXPECT_NE(stats.find("\"body\":\"<body>\\r\\n\\u00d1</body>\""), std::string::npos) << stats;

  ASSERT_TRUE(sim().Reset());
  EXPECT_EQ(sim().Count("constancia"), 0);
  EXPECT_FALSE(sim().LastRequest("constancia").present);
}

TEST_F(SimServer, InjectsFaultsIntoTheNextAnswers) {
  // Taken before any fault is set, as the yardstick for the cut and delayed answers below.
  const HttpsReply normal = Constancia("20111111112");
  ASSERT_EQ(normal.status, 200);
  struct Case {
    const char* kind;
    const char* arg;
    std::function<void(const HttpsReply&)> check;
  } cases[] = {
      {"html500", "",
       [](const HttpsReply& r) {
         EXPECT_EQ(r.status, 500);
         EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=iso-8859-1");
         EXPECT_NE(r.body.find("<title>500 Internal Server Error</title>"), std::string::npos);
       }},
      {"empty", "",
       [](const HttpsReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(r.complete);
         EXPECT_EQ(r.body, "");
       }},
      {"truncated", "",
       [&](const HttpsReply& r) {
         // Here Content-Length fits the half that is sent, so the client sees a complete answer
         // and only its content tells that something is gone.
         EXPECT_EQ(r.status, 200);
         EXPECT_TRUE(r.complete);
         EXPECT_EQ(r.body, normal.body.substr(0, normal.body.size() / 2));
       }},
      {"drop", "",
       [&](const HttpsReply& r) {
         // The same half, but the header announces the full size and the connection ends early, so
         // the client can notice the loss.
         EXPECT_EQ(r.status, 200);
         EXPECT_FALSE(r.complete);
         EXPECT_EQ(r.Header("Content-Length"), std::to_string(normal.body.size()));
         EXPECT_EQ(r.body, normal.body.substr(0, normal.body.size() / 2));
       }},
      {"oversize", "100000",
       [](const HttpsReply& r) {
         EXPECT_TRUE(r.complete);
         EXPECT_EQ(r.body.size(), 100000u);
       }},
      {"delay", "0.3", [&](const HttpsReply& r) { EXPECT_EQ(r.body, normal.body); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(sim().SetFault("constancia", c.kind, c.arg, 1));
    // Started after the fault is set, so only the exchange is timed. The check is a lower bound,
    // which a slow machine can't break.
    const auto start = std::chrono::steady_clock::now();
    c.check(Constancia("20111111112"));
    if (std::string(c.kind) == "delay") {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
    // count=1: the answer after it is the usual one again.
    EXPECT_EQ(Constancia("20111111112").body, normal.body);
  }

  // A given answer: status, content type and bytes as set, until cleared.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xD1\xE1</a>";
  ASSERT_TRUE(sim().SetAnswer("padron", latin1, "text/xml;charset=ISO-8859-1", 200));
  // Asked twice because a given answer stays in force, unlike the faults above with their count of
  // 1. The body "x" would otherwise get a 500, as it does once the answer is cleared.
  for (int i = 0; i < 2; ++i) {
    const HttpsReply r = HttpsPost(sim().port(), sim().ca_file(), "/sr-padron/webservices/personaServiceA5", "x", {});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Type"), "text/xml;charset=ISO-8859-1");
    EXPECT_EQ(r.body, latin1);
  }
  ASSERT_TRUE(sim().SetFault("padron", "none"));
  EXPECT_EQ(HttpsPost(sim().port(), sim().ca_file(), "/sr-padron/webservices/personaServiceA5", "x", {}).status, 500);

  // In turn: an unknown endpoint, an unknown kind, a kind that padron doesn't take, a delay
  // without its length, and a ticket lifetime of zero.
  for (const char* bad : {"/_control/fault?endpoint=other&kind=drop", "/_control/fault?endpoint=wsaa&kind=explode",
                          "/_control/fault?endpoint=padron&kind=already", "/_control/fault?endpoint=wsaa&kind=delay",
                          "/_control/config?ticket_lifetime=0"}) {
    EXPECT_EQ(sim().Control("POST", bad).status, 400) << bad;
  }
}

TEST(SimProcess, ServesTlsOnLoopbackTakesFaultsFromItsCommandLineAndStopsOnSigterm) {
  const DemoCerts& certs = GetDemoCerts();
  ASSERT_TRUE(certs.error.empty()) << certs.error;
  // A simulator of its own, since the test changes the certificate and stops the process, which
  // the shared one could not bear.
  SimHarness other({"--cert", certs.other_server_cert, "--key", certs.other_server_key, "--fault",
                    "constancia=html500@1", "--ticket-lifetime", "600"});
  if (!other.ok()) GTEST_SKIP() << other.error();
  const std::string request = ConstanciaRequest(other.port(), "20111111112");
  // The client gives up in the handshake, so no request is served and the single fault stays
  // unspent. The next exchange, with the right CA, gets the 500 and the one after it a normal
  // answer.
  EXPECT_FALSE(HttpsExchange(other.port(), certs.ca, request).connected);  // a certificate of another CA
  EXPECT_EQ(HttpsExchange(other.port(), certs.other_ca, request).status, 500);
  EXPECT_EQ(HttpsExchange(other.port(), certs.other_ca, request).status, 200);
  EXPECT_NE(other.Stats().find("\"ticket_lifetime\":600"), std::string::npos);

  const auto start = std::chrono::steady_clock::now();
  // Stop returns the exit status; 0 means that the process ended in good order.
  EXPECT_EQ(other.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(SimProcess, StopsPromptlyWhileAnAnswerIsDelayedAndAClientSaysNothing) {
  // The 30 second delay is far above the 3 second limit below, so stopping in time requires the
  // wait to be cut short.
  SimHarness sim({"--fault", "constancia=delay:30"});
  if (!sim.ok()) GTEST_SKIP() << sim.error();
  // The exchange blocks for as long as the answer is delayed, hence a thread. Waiting for the
  // count makes sure that the request has arrived before the stop is tried.
  std::thread client([&] { HttpsExchange(sim.port(), sim.ca_file(), ConstanciaRequest(sim.port(), "20111111112")); });
  while (sim.Count("constancia") < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Connected, but no TLS handshake.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(sim.port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Gives the server a moment to take up the silent connection, so that Stop finds it waiting for
  // a handshake.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  // Comes before the join: the client's exchange ends when the server goes away, and joining first
  // would sit out the delay.
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  client.join();
  ::close(silent);
}

TEST(SimProcess, RefusesABadCommandLine) {
  // Without an executable simulator there is nothing to run, so the test is skipped and not
  // failed.
  if (::access(SimulatorPath().c_str(), X_OK) != 0) GTEST_SKIP() << "no simulator";
  const DemoCerts& certs = GetDemoCerts();
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--certs", certs.dir, "--fault", "padron=already"}, "already is for wsaa only"},
      {{"--certs", certs.dir, "--fault", "wsaa=delay"}, "needs an argument"},
      {{"--certs", certs.dir, "--port", "70000"}, "--port needs a port number"},
      {{"--port", "0"}, "the server certificate"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {SimulatorPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string output;
    // Exit status 2 marks a command line that can't be used, and the output must say why. The
    // limit of 10 matters because a simulator that accepted the options would go on serving.
    EXPECT_EQ(RunCommand(argv, "", &output, 10), 2) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
  }
  std::string output;
  // These options are well-formed, so the failure comes later, when the directory is used, and has
  // its own status 1. The message must name the path.
  EXPECT_EQ(RunCommand({SimulatorPath(), "--certs", "/nonexistent"}, "", &output, 10), 1);
  EXPECT_NE(output.find("/nonexistent"), std::string::npos) << output;
}

}  // namespace
}  // namespace vorn::test
