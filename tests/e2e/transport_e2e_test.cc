// The SOAP exchanges end to end: the bytes the simulator received, what the program kept of its
// answers, and how every transport failure ends the run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/pki.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// The file in which a run keeps its access ticket, in the folder it runs in. Tests read it back,
// delete it to force a new login, or edit it to make it look expired.
constexpr char kTicket[] = "vorna5_20123456786_test.tkt";
// Passed to the program as one single argument, commas included. certif.pfx must already be in the
// run's folder, which SetUp sees to; 20111111112 is the CUIT queried, and it comes back in the
// name of the answer dump.
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112";
constexpr char kWsaaNamespace[] = "http://wsaa.view.sua.dvadac.desein.afip.gov";

using Seconds = std::chrono::duration<double>;

// Takes the first open and the first close after it, so the delimiters may carry layout such as
// leading blanks or a line end. Between("<a>x</a>", "<a>", "</a>") gives "x"; a missing delimiter
// gives the empty string, the same as an empty element does.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t begin = text.find(open);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(close, begin + open.size());
  if (end == std::string::npos) return {};
  return text.substr(begin + open.size(), end - begin - open.size());
}

// The separator goes in only once out has text: {"<a>", "<b>"} with "\r\n" gives "<a>\r\n<b>". A
// leading empty piece would therefore get no separator after it.
std::string Join(const std::vector<std::string>& pieces, const std::string& separator) {
  std::string out;
  for (const std::string& piece : pieces) out += (out.empty() ? "" : separator) + piece;
  return out;
}

// Local time in Argentina (UTC-3 all year) shifted by hours, in the form of the login request.
std::string ArgentinaTime(std::chrono::system_clock::time_point when, int hours, const char* format) {
  // The offset is added by hand and the result broken down as UTC, so the time zone of the test
  // machine plays no part. With hours = 1 the shift is -2 h: 15:00 UTC gives 13:00, one hour past
  // the 12:00 of Argentina.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when) + (hours - 3) * 3600;
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  // The longest format used here yields 29 characters plus the terminator. strftime leaves the
  // buffer undefined when the result does not fit, so a longer format needs a larger one.
  char text[40];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

// A loopback port with nobody listening on it.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // sin_port stays zero from the initialization, which makes bind pick a free port; getsockname
  // then tells which one. The socket never listens, so a connection to that port is refused.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  // Zero when bind or getsockname failed.
  return port;
}

// Every test gets a new folder, because gtest builds a new fixture object for each, while the
// simulator is one for the whole process and has to be reset between tests.
class TransportE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program that is not built or a simulator that did not start skips the test instead of
    // failing it: neither says anything about the exchanges.
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    // Request counts and faults would otherwise carry over from the previous test; the absolute
    // counts expected below rely on starting at zero.
    ASSERT_TRUE(sim_.Reset());
    Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
  }

  // Settings in extra are laid over the simulator's environment, so a test can redirect one host
  // or set one limit and keep the rest.
  ProgramRun Run(const std::string& line = kLine, const EnvList& extra = {}) {
    return RunProgram({line}, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }

  // A first run that leaves a valid ticket in the folder.
  std::string GetTicket() {
    // This is a complete run, so it queries the padron as well as WSAA: a test that counts
    // requests must allow for one of each. The checks are EXPECT because gtest's ASSERT cannot be
    // used in a function that returns a value.
    const ProgramRun run = Run();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.ui_log, "");
    return Slurp(dir_.file(kTicket));
  }

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

// Heads and bodies are compared byte for byte, header order and letter case included. What varies
// between runs (host, lengths, in0 and the two times) is taken from the request or the harness and
// put into the expected text, then checked separately where it matters.
TEST_F(TransportE2eTest, RequestsCarryExactlyTheirEnvelopesAndHeaders) {
  // The two clock readings enclose the run, so that the times inside the login request can be
  // checked against a range without knowing the exact second.
  const auto before = std::chrono::system_clock::now();
  const ProgramRun run = Run();
  const auto after = std::chrono::system_clock::now();
  ASSERT_EQ(run.exit_status, 0) << run.ui_log << run.output;
  const std::string host = sim_.host();

  const SimRequest login = sim_.LastRequest("wsaa");
  ASSERT_TRUE(login.present);
  EXPECT_EQ(login.head, "POST /ws/services/LoginCms HTTP/1.1\r\nHost: " + host +
                            "\r\nSOAPAction: None\r\nContent-Type: text/xml;charset=UTF-8\r\nContent-Length: " +
                            std::to_string(login.body.size()) + "\r\n\r\n");
  // The indentation and the line end belong to the delimiters, which leaves in0 as pure base64.
  const std::string in0 = Between(login.body, "    <in0>", "</in0>\r\n");
  // Guards the next check, which an empty in0 would pass. A line break inside the base64 fails
  // that check too, since it is not in the alphabet listed.
  ASSERT_GT(in0.size(), 1000u);
  EXPECT_EQ(in0.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  // in0 is put back into the expected text, so this proves only what surrounds it; its content is
  // decoded and verified next.
  EXPECT_EQ(login.body, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") +
                            "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n" +
                            "<soap:Body>\r\n" + "    <loginCms xmlns=\"" + kWsaaNamespace + "\">\r\n" + "    <in0>" +
                            in0 + "</in0>\r\n" + "    </loginCms>\r\n" + "</soap:Body>\r\n" + "</soap:Envelope>\r\n");

  // in0 is a CMS signed by the user's certificate that carries the login ticket request.
  Spit(dir_.file("in0.b64"), in0);
  std::string output;
  // The relative names resolve in the test's folder, given as the working directory. -A makes
  // openssl read the base64 as one line, the form in which in0 travels.
  ASSERT_EQ(RunCommand({"/usr/bin/env", "openssl", "base64", "-d", "-A", "-in", "in0.b64", "-out", "in0.der"},
                       dir_.path(), &output),
            0)
      << output;
  // Checks the signature against the simulator's CA and leaves the signed content in tra.xml,
  // which the rest of the test reads; hence ASSERT.
  ASSERT_EQ(VerifyCms(dir_.file("in0.der"), sim_.ca_file(), dir_.file("tra.xml")), 0);
  const std::string tra = Slurp(dir_.file("tra.xml"));
  const char* kTime = "%Y-%m-%dT%H:%M:%S";
  const std::string generation = Between(tra, "<generationTime>", "</generationTime>");
  const std::string expiration = Between(tra, "<expirationTime>", "</expirationTime>");
  // The format has fixed width and runs from year to second, so comparing strings compares times.
  // For a run at 12:00:00 in Argentina the request is valid from 11:00:00 to 13:00:00, one hour
  // either side.
  EXPECT_GE(generation, ArgentinaTime(before, -1, kTime));
  EXPECT_LE(generation, ArgentinaTime(after, -1, kTime));
  EXPECT_GE(expiration, ArgentinaTime(before, 1, kTime));
  EXPECT_LE(expiration, ArgentinaTime(after, 1, kTime));
  // Only the two times come from the request itself. The uniqueId is expected to be this same
  // number in every run, and the service is the one asked for when no setting names another.
  EXPECT_EQ(tra,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<loginTicketRequest version=\"1.0\">\r\n"
            "  <header>\r\n"
            "    <destination>cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239</destination>\r\n"
            "    <uniqueId>1416875199</uniqueId>\r\n"
            "    <generationTime>" +
                generation +
                "</generationTime>\r\n"
                "    <expirationTime>" +
                expiration +
                "</expirationTime>\r\n"
                "  </header>\r\n"
                "  <service>ws_sr_padron_a5</service>\r\n"
                "</loginTicketRequest>\r\n");

  const SimRequest query = sim_.LastRequest("padron");
  ASSERT_TRUE(query.present);
  // Differs from the login head in more than the path: SOAPAction is NONE in capitals, and
  // Connection: Keep-Alive is sent.
  EXPECT_EQ(query.head, "POST /sr-padron/webservices/personaServiceA5 HTTP/1.1\r\nHost: " + host +
                            "\r\nSOAPAction: NONE\r\nContent-Type: text/xml;charset=UTF-8\r\n"
                            "Connection: Keep-Alive\r\nContent-Length: " +
                            std::to_string(query.body.size()) + "\r\n\r\n");
  // Headers that an HTTP library may add on its own, such as libcurl's Accept and Expect. The
  // exact heads above exclude them already; this loop names the one that slipped in.
  for (const SimRequest* request : {&login, &query}) {
    for (const char* absent : {"Expect", "Accept", "User-Agent", "Transfer-Encoding"}) {
      EXPECT_EQ(request->Header(absent), "") << absent;
    }
  }
}

// Checks the stored ticket twice: first as made from the simulator's own answer, then from a
// crafted one in which each kind of entity has a known result.
TEST_F(TransportE2eTest, LoginAnswerIsStoredUnescapedWithItsTagsSplit) {
  // The simulator's own answer: the ticket it escaped inside loginCmsReturn is plain elements,
  // its XML declaration on a line of its own.
  const std::string issued = GetTicket();
  // A CRLF is inserted only where one tag touched the next. The bare \n after the XML declaration
  // and after the loginTicketResponse tag came inside the answer and stays as it was.
  EXPECT_NE(issued.find("<loginCmsReturn>\r\n<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<loginTicketResponse version=\"1\">\n"),
            std::string::npos)
      << issued;
  EXPECT_EQ(issued.find("&lt;"), std::string::npos);
  // rfind with position 0 matches at the very start or not at all, which makes it a prefix test.
  // The same idiom is used on the dialog log below.
  EXPECT_EQ(issued.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<soapenv:Envelope ", 0), 0u);

  // A crafted answer with the entities that matter, around the real token and sign.
  const std::string token = Between(issued, "<token>", "</token>");
  const std::string sign = Between(issued, "<sign>", "</sign>");
  const auto now = std::chrono::system_clock::now();
  const char* kXsd = "%Y-%m-%dT%H:%M:%S.000-03:00";
  // Valid from now and for six hours, so the run that receives the crafted ticket can use it at
  // once.
  const std::string generation = ArgentinaTime(now, 0, kXsd);
  const std::string expiration = ArgentinaTime(now, 6, kXsd);
  // The destination separates one level of unescaping from two: &amp;lt; must end as &lt; and not
  // as <, which is what decoding &amp; before the others would give. &apos; becomes a plain quote,
  // while the numeric &#241; and &#237; stay as they are.
  const std::string answer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><loginCmsResponse xmlns=\"" +
      std::string(kWsaaNamespace) +
      "\"><loginCmsReturn>&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot; "
      "standalone=&quot;yes&quot;?&gt;\n&lt;loginTicketResponse version=&quot;1&quot;&gt;&lt;header&gt;"
      "&lt;source&gt;CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239&lt;/source&gt;"
      "&lt;destination&gt;SERIALNUMBER=CUIT 20123456786, CN=demo, O=D&apos;Alessandro &amp;lt;Demo&amp;gt; "
      "y Compa&#241;&#237;a, C=AR&lt;/destination&gt;&lt;uniqueId&gt;4242424242&lt;/uniqueId&gt;"
      "&lt;generationTime&gt;" +
      generation + "&lt;/generationTime&gt;&lt;expirationTime&gt;" + expiration +
      "&lt;/expirationTime&gt;&lt;/header&gt;&lt;credentials&gt;&lt;token&gt;" + token + "&lt;/token&gt;&lt;sign&gt;" +
      sign +
      "&lt;/sign&gt;&lt;/credentials&gt;&lt;/loginTicketResponse&gt;\n</loginCmsReturn></loginCmsResponse>"
      "</soapenv:Body></soapenv:Envelope>";
  // The whole file as it must be on disk: a CRLF between tags that touched, the two bare \n of the
  // answer untouched, and a closing 0x1A byte.
  const std::string stored =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n"
      "<soapenv:Body>\r\n"
      "<loginCmsResponse xmlns=\"" +
      std::string(kWsaaNamespace) +
      "\">\r\n"
      "<loginCmsReturn>\r\n"
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<loginTicketResponse version=\"1\">\r\n"
      "<header>\r\n"
      "<source>CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239</source>\r\n"
      "<destination>SERIALNUMBER=CUIT 20123456786, CN=demo, O=D'Alessandro &lt;Demo&gt; y Compa&#241;&#237;a, "
      "C=AR</destination>\r\n"
      "<uniqueId>4242424242</uniqueId>\r\n"
      "<generationTime>" +
      generation +
      "</generationTime>\r\n"
      "<expirationTime>" +
      expiration +
      "</expirationTime>\r\n"
      "</header>\r\n"
      "<credentials>\r\n"
      "<token>" +
      token +
      "</token>\r\n"
      "<sign>" +
      sign +
      "</sign>\r\n"
      "</credentials>\r\n"
      "</loginTicketResponse>\n"
      "</loginCmsReturn>\r\n"
      "</loginCmsResponse>\r\n"
      "</soapenv:Body>\r\n"
      "</soapenv:Envelope>\x1A";

  // With the valid ticket still in place the run would use it and never ask WSAA for the crafted
  // one.
  std::remove(dir_.file(kTicket).c_str());
  ASSERT_TRUE(sim_.SetAnswer("wsaa", answer, "text/xml;charset=utf-8", 200, 1));
  const ProgramRun run = Run();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.ui_log, "");  // the crafted ticket was usable as it stands
  EXPECT_EQ(Slurp(dir_.file(kTicket)), stored);
  // One login from GetTicket and one for the crafted answer: canned answers are counted like any
  // other.
  EXPECT_EQ(sim_.Count("wsaa"), 2);
  EXPECT_NE(sim_.LastRequest("padron").body.find("<token>" + token + "</token>"), std::string::npos);
}

// A getPersona answer with entities, as its pieces between adjacent tags.
std::vector<std::string> BusinessAnswerPieces() {
  // Joined with nothing this is the answer as sent, joined with CRLF it is the dump as stored. So
  // no piece may contain one tag directly followed by another: an empty element would have to be
  // split in two.
  return {"<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">",
          "<soap:Body>",
          "<ns2:getPersonaResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\">",
          "<personaReturn>",
          "<datosGenerales>",
          "<apellido>PEREZ &amp; HIJOS</apellido>",
          "<domicilioFiscal>",
          "<codPostal>1900</codPostal>",
          "<descripcionProvincia>BUENOS AIRES</descripcionProvincia>",
          "<direccion>CALLE &lt;7&gt; 1234</direccion>",
          "<idProvincia>1</idProvincia>",
          "<localidad>LA PLATA</localidad>",
          "<tipoDomicilio>FISCAL</tipoDomicilio>",
          "</domicilioFiscal>",
          "<estadoClave>ACTIVO</estadoClave>",
          "<idPersona>20111111112</idPersona>",
          "<nombre>JUAN</nombre>",
          "<tipoClave>CUIT</tipoClave>",
          "<tipoPersona>FISICA</tipoPersona>",
          "</datosGenerales>",
          "</personaReturn>",
          "</ns2:getPersonaResponse>",
          "</soap:Body>",
          "</soap:Envelope>"};
}

// Unlike the login answer, this one is not unescaped as a whole: the dump keeps &amp; and &lt;,
// and the entity is decoded only in the value written to the CSV, where PEREZ &amp; HIJOS reads
// PEREZ & HIJOS.
TEST_F(TransportE2eTest, BusinessAnswerKeepsItsEntitiesAndOnlyLosesTagAdjacency) {
  GetTicket();
  ASSERT_TRUE(sim_.SetAnswer("padron", Join(BusinessAnswerPieces(), ""), "text/xml;charset=UTF-8"));
  const ProgramRun run = Run(std::string(kLine) + ",,,,S");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.ui_log, "");
  EXPECT_EQ(Slurp(dir_.file("respuestaa5_20111111112.xml")), Join(BusinessAnswerPieces(), "\r\n") + "\x1A");
  EXPECT_NE(Slurp(dir_.file("vorncuit.csv")).find("PEREZ & HIJOS"), std::string::npos)
      << Slurp(dir_.file("vorncuit.csv"));
}

TEST_F(TransportE2eTest, DebugRunsCollectTheRawBusinessAnswers) {
  GetTicket();
  // Taken after GetTicket, whose run has already queried the padron.
  const long queried = sim_.Count("padron");
  const std::string raw = Join(BusinessAnswerPieces(), "");
  ASSERT_TRUE(sim_.SetAnswer("padron", raw, "text/xml;charset=UTF-8"));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // Debug mode asks whether to go on, and the scripted "yes" lets the run continue to the query.
    const ProgramRun result = Run(kLine, {{"DEBUG", "si"}, {"VORNPADRON_UI_ANSWERS", "yes"}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.ui_log.rfind("info\tVORNPADRON 2.0 20200922\tMODO DEBUG\nyesno\tDEBUG... \\xbfCONTINUA?\t", 0), 0u)
        << result.ui_log;
    std::string expected;
    // The file grows: after the second run it holds two copies, each followed by a CRLF. They are
    // the bytes as received, without the line ends that the dump puts between tags.
    for (int i = 0; i < run; ++i) expected += raw + "\r\n";
    EXPECT_EQ(Slurp(dir_.file("rawresponse.txt")), expected);
  }
  EXPECT_EQ(sim_.Count("padron"), queried + 2);
}

TEST_F(TransportE2eTest, AnswerOfOnlyALineEndIsEmpty) {
  // WSAA: the box, then the line end is a ticket too short to use (and not stored), shown as
  // blanks.
  ASSERT_TRUE(sim_.SetAnswer("wsaa", "\r\n", "text/xml;charset=utf-8", 200, 1));
  ProgramRun run = Run();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_NE(::access(dir_.file(kTicket).c_str(), F_OK), 0);
  // Only the start of the log is compared, up to the declined retry. Line ends and \xbf appear as
  // literal escapes because the log keeps each dialog on one line; the two spaces stand for the CR
  // and LF of the answer.
  EXPECT_EQ(run.ui_log.rfind("info\t\tError;Respuesta esta VACIA\n"
                             "yesno\tVORNPADRON 2.0 20200922\tTICKET DE ACCESO INCORRECTO\\r\\n\\r\\n\\r\\n  "
                             "\\r\\n\\r\\n\\xbfDesea Reintentar?\tno\n",
                             0),
            0u)
      << run.ui_log;

  // Padron: the box, and the line end reaches the answer dump as it came.
  std::remove(dir_.file(kTicket).c_str());
  // The canned WSAA answer was good for one request, so this run gets a real ticket, and GetTicket
  // checks that no dialog came up.
  GetTicket();
  ASSERT_TRUE(sim_.SetAnswer("padron", "\r\n", "text/xml;charset=UTF-8", 200, 1));
  run = Run(std::string(kLine) + ",,,,S");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.ui_log.rfind("info\t\tError;Respuesta VACIA\n", 0), 0u) << run.ui_log;
  EXPECT_EQ(Slurp(dir_.file("respuestaa5_20111111112.xml")), "\r\n\x1A");
  // Holds even though the run inside GetTicket was a successful query in this same folder: no
  // earlier record may pass for the result of this one.
  EXPECT_FALSE(Exists(dir_.file("vorncuit.csv")));
}

// A simulator whose TLS certificate comes from the trusted CA but names another host.
class WrongHostSimulator {
 public:
  // A constructor cannot return a failure, so it goes into error_ and sim_ may stay null. The test
  // must see an empty error() before it uses sim().
  WrongHostSimulator() {
    const DemoCerts& certs = GetDemoCerts();
    const std::string key = dir_.file("wrong.key");
    const std::string csr = dir_.file("wrong.csr");
    const std::string cert = dir_.file("wrong.pem");
    std::string output;
    // Two steps: a request with its own key and the foreign name, then a signature by the demo CA.
    // Without -copy_extensions, openssl x509 would drop the subjectAltName of the request, and the
    // certificate would not carry the other name there.
    if (RunCommand({"/usr/bin/env", "openssl", "req", "-new", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-subj", "/CN=afip.example", "-addext",
                    "subjectAltName=DNS:afip.example", "-out", csr},
                   "", &output) != 0 ||
        RunCommand({"/usr/bin/env", "openssl", "x509", "-req", "-in", csr, "-CA", certs.ca, "-CAkey", certs.ca_key,
                    "-set_serial", "4242", "-days", "2", "-copy_extensions", "copy", "-out", cert},
                   "", &output) != 0) {
      error_ = "cannot make the certificate: " + output;
      return;
    }
    sim_ = std::make_unique<SimHarness>(std::vector<std::string>{"--cert", cert, "--key", key});
    if (!sim_->ok()) error_ = sim_->error();
  }
  const std::string& error() const { return error_; }
  // Precondition: error() is empty. After a failed openssl step there is no simulator to refer to.
  SimHarness& sim() { return *sim_; }

 private:
  // Declared before sim_ and so destroyed after it: the key and certificate files outlast the
  // simulator that was started with them.
  TempDir dir_{false};
  std::string error_;
  std::unique_ptr<SimHarness> sim_;
};

// Each case makes one good run in a folder of its own, then breaks one exchange and runs again.
// The second run must end with a single error box and exit status 1, leaving the ticket as it was
// and no output files.
TEST_F(TransportE2eTest, TransportFailuresEndInTheFaultHandlerLeavingFilesAlone) {
  WrongHostSimulator wrong_host;
  ASSERT_EQ(wrong_host.error(), "");
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  struct Case {
    const char* name;
    const char* call;  // the exchange that fails
    long code;         // libcurl's
    // Called after the good run, since a fault set earlier would break that run or be cleared by
    // Reset. Returns the settings to lay over the environment of the failing run.
    std::function<EnvList()> arrange;
    double at_least_s, at_most_s;
  };
  // Code 60 serves both certificate cases, an unknown CA and a name that does not match; 18 is a
  // transfer cut before its end. Only the timeout has a real lower bound: with a limit of 2 s
  // against a delay of 8 s, ending between 1.9 and 6 s shows that the limit, not the late answer,
  // ended the run.
  const Case cases[] = {
      {"refused", "LLAMARALWSAA", 7,
       [&] {
         return EnvList{{"VORNPADRON_WSAA_HOST_HOMO", closed}};
       },
       0, 10},
      {"untrusted", "LLAMARALWSAA", 60,
       [&] {
         return EnvList{{"VORNPADRON_CA_FILE", sim_.certs().other_ca}};
       },
       0, 10},
      {"wrong host", "LLAMARALWSAA", 60,
       [&] {
         return EnvList{{"VORNPADRON_WSAA_HOST_HOMO", wrong_host.sim().host()}};
       },
       0, 10},
      {"timeout", "LLAMARALWSNEG", 28,
       [&] {
         sim_.SetFault("padron", "delay", "8");
         return EnvList{{"VORNPADRON_TIMEOUT", "2"}};
       },
       1.9, 6},
      {"dropped", "LLAMARALWSNEG", 18,
       [&] {
         sim_.SetFault("padron", "drop");
         return EnvList{};
       },
       0, 10},
      {"oversized", "LLAMARALWSNEG", 63,
       [&] {
         // The answer is three times the limit set on the next line, so it must be cut off for its
         // size.
         sim_.SetFault("padron", "oversize", "300000");
         return EnvList{{"VORNPADRON_MAX_ANSWER", "100000"}};
       },
       0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim_.Reset());
    TempDir own(false);
    Spit(own.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
    // Leaves a valid ticket, so that the padron cases reach the padron without a login.
    ASSERT_EQ(RunProgram({kLine}, own.path(), sim_.ProgramEnvironment()).exit_status, 0);
    std::string ticket = Slurp(own.file(kTicket));
    // The call expected to fail decides the state of the ticket: expired for the WSAA cases, still
    // valid for the padron ones.
    const bool login = std::string(c.call) == "LLAMARALWSAA";
    if (login) {
      // An expired ticket, so that the run must ask WSAA for a new one.
      const std::string old = Between(ticket, "<expirationTime>", "</expirationTime>");
      ticket.replace(ticket.find(old), old.size(), "2001-01-01T00:00:00.000-03:00");
      Spit(own.file(kTicket), ticket);
    }
    // A difference is needed here, because the good run has already queried the padron.
    const long padron_before = sim_.Count("padron");

    const EnvList env = Override(sim_.ProgramEnvironment(), c.arrange());
    // A steady clock, so that an adjustment of the system time during the run cannot spoil the
    // bounds.
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram({kLine}, own.path(), env, 30);
    const double took = Seconds(std::chrono::steady_clock::now() - start).count();

    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_GE(took, c.at_least_s);
    EXPECT_LT(took, c.at_most_s);
    EXPECT_EQ(run.output, "");
    // For the timeout this reads "Error HTTP/28": the number is libcurl's code and not an HTTP
    // status. The doubled backslashes match the escapes that the log writes for line ends.
    const std::string box = "stop\tProgram Error\tError HTTP/" + std::to_string(c.code) + "\\r\\n";
    EXPECT_EQ(run.ui_log.rfind(box, 0), 0u) << run.ui_log;
    EXPECT_NE(run.ui_log.find(std::string("\\r\\n") + c.call + ": POST https://"), std::string::npos) << run.ui_log;
    // One line in the log is one dialog: nothing else is shown or asked after the error box.
    EXPECT_EQ(std::count(run.ui_log.begin(), run.ui_log.end(), '\n'), 1) << run.ui_log;
    const std::string fault_log = Slurp(own.file("ErrorLog.htm"));
    EXPECT_NE(fault_log.find("code " + std::to_string(c.code)), std::string::npos) << fault_log;
    EXPECT_NE(fault_log.find(c.call), std::string::npos) << fault_log;

    // In the WSAA cases this is the expired ticket: a renewal that fails must not overwrite or
    // delete it.
    EXPECT_EQ(Slurp(own.file(kTicket)), ticket);
    // The good run worked in this same folder, so a record it left must be gone too and cannot be
    // taken for the answer of the failed run.
    for (const char* output : {"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"}) {
      EXPECT_FALSE(Exists(own.file(output))) << output;
    }
    if (!login) {
      EXPECT_EQ(sim_.Count("padron"), padron_before + 1);  // tried once, not again
    }
  }
}

}  // namespace
}  // namespace vorn::test
