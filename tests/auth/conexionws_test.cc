/*
 * Checks how a stored access ticket is reused, renewed or rejected, against a scripted WSAA, a
 * settable clock and recorded dialog boxes. A case writes a ticket file or lets the fake server
 * issue one, moves the clock, calls CONEXIONWS or LEERULTIMOTKT, and compares the token and sign
 * in the run context, the request count, the file's bytes and the box transcript. Context, clock,
 * server and file live through a whole test, so a later step can start from what an earlier one
 * left. Issued tokens are told apart by an 8-character tag.
 */
#include "auth/conexionws.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "common/files.h"
#include "common/run_context.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using testing::AfipFixture;
using testing::FakeClock;
using testing::FakeHttp;
using testing::LocalMillis;
using testing::RecordedRequest;
using testing::Slurp;
using testing::Spit;
using testing::TempDir;
using testing::TestPki;

constexpr char kVersion[] = "VORNPADRON 2.0 20200922";
constexpr char kCuit[] = "20123456786";
constexpr char kTicket[] = "vorna5_20123456786_test.tkt";
// The literal is split after \xBF because D and e are hex digits too: written as one piece, the
// escape would swallow them.
constexpr char kRetry[] = "\r\n\r\n\xBF" "Desea Reintentar?";

// The expiration as WSAA writes it: milliseconds and Argentina's offset.
std::string XsdDateTime(std::int64_t unix_millis) {
  // ToLocal follows the process time zone while the -03:00 suffix is fixed text, so the result
  // names the right instant only after SetProcessTimeZone has chosen Buenos Aires.
  LocalDateTime t = ToLocal(unix_millis);
  // A four-digit year gives 29 characters, as in 2018-04-07T03:09:37.563-03:00, plus the
  // terminator.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d-03:00", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return text;
}

// A real loginCms answer with its expiration moved, and its token marked with an 8-character tag.
std::string WsaaTicket(std::int64_t expires_at, const std::string& tag) {
  std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // The date is matched as literal text. A fixture with another date would keep its own
  // expiration, and every case that counts on expires_at would judge the wrong time.
  answer = ReplaceAll(answer, "2018-04-07T03:09:37.563-03:00", XsdDateTime(expires_at));
  return ReplaceAll(answer, "PD94bWwg", tag);
}

// Computes the token the code should extract, from the untouched fixture: the tag stands in for
// the first 8 characters, as WsaaTicket does in the answer. A tag of another length would still
// match there but shift the token's size.
std::string FixtureToken(const std::string& tag) {
  const std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // The inner document is escaped inside the SOAP answer, so the opening tag is &lt;token&gt;, 13
  // characters, and the value starts right behind it.
  size_t begin = answer.find("&lt;token&gt;") + 13;
  return tag + answer.substr(begin + 8, answer.find("&lt;/token&gt;") - begin - 8);
}

std::string FixtureSign() {
  const std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // &lt;sign&gt; is 12 characters long. The sign carries no tag, so it is the same for every
  // issued ticket and cannot tell two of them apart.
  size_t begin = answer.find("&lt;sign&gt;") + 12;
  return answer.substr(begin, answer.find("&lt;/sign&gt;") - begin);
}

// WSAA's answer while the previous ticket of the same signer and service is still valid.
std::string AlreadyAuthenticated() {
  std::string fault = AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  // Only the code and the text are swapped, so the envelope around them keeps the shape of the
  // recorded fault.
  fault = ReplaceAll(fault, "ns1:cms.bad.base64", "ns1:coe.alreadyAuthenticated");
  return ReplaceAll(fault, "No se puede decodificar el BASE64",
                    "El CEE ya posee un TA valido para el acceso al WSN solicitado");
}

// A stored ticket as the un-escaping of the loginCms answer leaves it, padded with blanks after
// the document to exactly length bytes.
std::string StoredTicket(const std::string& credentials, const std::string& expiration, size_t length) {
  // An empty expiration leaves the whole element out, instead of writing an empty one, to build
  // the ticket that has no expirationTime.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketResponse version=\"1\">\r\n<header>\r\n" +
                     (expiration.empty() ? "" : "<expirationTime>" + expiration + "</expirationTime>\r\n") +
                     "</header>\r\n<credentials>\r\n" + credentials + "</credentials>\r\n</loginTicketResponse>\r\n";
  // Text already longer than length is left as it is, so a test that needs an exact size has to
  // check it.
  if (text.size() < length) text.append(length - text.size(), ' ');
  return text;
}

// Builds one transcript line: kind, title and text separated by tabs, with line breaks inside them
// escaped. The answer is a fourth field, present only for boxes that ask something.
std::string Box(const std::string& kind, const std::string& title, const std::string& text,
                const char* answer = nullptr) {
  std::string line = kind + "\t" + EscapeForLog(title) + "\t" + EscapeForLog(text);
  if (answer) line += std::string("\t") + answer;
  return line + "\n";
}

// The time left is the difference of two numbers made of the date's digits, not a duration. From
// 10:20:00.000 to 10:30:00.000 it is 103000000 - 102000000 = 1000000, and that value is the last
// one that still renews.
TEST(TicketExpiryTest, PackedDifferenceDecidesRenewal) {
  ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
  struct Case {
    const char* expiration;  // as flattened
    std::int64_t now;
    std::int64_t time_left;  // -1: not checked
    bool renew;
  };
  // Crossing an hour or a day inflates the difference. From 10:52 to 11:01 are nine minutes but
  // 110100000 - 105200000 = 4900000, so no renewal; one millisecond before midnight the difference
  // is 764040001. These rows pin that behaviour at its edges.
  const Case cases[] = {
      {"2024-05-10 10:30:00.000", LocalMillis(2024, 5, 10, 10, 20, 0, 0), 1000000, true},
      {"2024-05-10 10:30:00.001", LocalMillis(2024, 5, 10, 10, 20, 0, 0), 1000001, false},
      {"2024-05-10 10:30:00.000", LocalMillis(2024, 5, 10, 10, 19, 59, 999), 1040001, false},
      {"2024-05-10 10:59:59.999", LocalMillis(2024, 5, 10, 10, 50, 0, 0), 959999, true},
      {"2024-05-10 11:01:00.000", LocalMillis(2024, 5, 10, 10, 52, 0, 0), 4900000, false},
      {"2024-05-10 11:01:00.000", LocalMillis(2024, 5, 10, 11, 0, 30, 0), 70000, true},
      {"2024-05-10 11:01:00.000", LocalMillis(2024, 5, 10, 11, 1, 0, 0), 0, true},
      {"2024-05-10 11:01:00.000", LocalMillis(2024, 5, 10, 11, 1, 0, 1), -1, true},
      {"2024-05-11 00:00:00.000", LocalMillis(2024, 5, 10, 23, 59, 59, 999), -1, false},
      // Without milliseconds the offset digits remain and the number falls far short.
      {"2024-05-10 10:30:00-03:", LocalMillis(2024, 5, 9, 10, 0, 0, 0), -1, true},
      {"", LocalMillis(2024, 5, 10, 10, 0, 0, 0), -1, true},
      {"mañana", LocalMillis(2024, 5, 10, 10, 0, 0, 0), -1, true},
  };
  for (const Case& c : cases) {
    FakeClock clock(c.now);
    std::int64_t left = TicketTimeLeft(c.expiration, clock);
    // -1 doubles as the marker for unchecked rows, so the row one millisecond past its expiration
    // is judged by the renewal verdict alone.
    if (c.time_left != -1) {
      EXPECT_EQ(left, c.time_left) << c.expiration;
    }
    EXPECT_EQ(TicketNeedsRenewal(left), c.renew) << c.expiration << " left " << left;
  }
  // Separators do not matter, only the digits count: 2024/05/10 packs like 2024-05-10. A run of 26
  // nines stops at 18 nines instead of overflowing 64 bits.
  EXPECT_EQ(PackedExpiration("2024/05/10 10:30:00.123"), 20240510103000123);
  EXPECT_EQ(PackedExpiration("99999999999999999999999999"), 999999999999999999);  // saturates
}

TEST(TicketFileNameTest, EnvironmentAndServiceNameTheFile) {
  struct Case {
    const char* folder;
    const char* environment;
    const char* service;
    const char* name;
  };
  // Only a capital P selects production; the lowercase p row lands on the test file. An empty
  // service gives the same name as ws_sr_padron_a5, while the other service id is written into the
  // name and so gets a file of its own.
  const Case cases[] = {
      {"", "P", "ws_sr_padron_a5", "vorna5_20123456786_prod.tkt"},
      {"", "H", "ws_sr_padron_a5", "vorna5_20123456786_test.tkt"},
      {"", "p", "ws_sr_padron_a5", "vorna5_20123456786_test.tkt"},
      {"out/", "P", "", "out/vorna5_20123456786_prod.tkt"},
      {"out/", "H", "ws_sr_constancia_inscripcion", "out/vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt"},
  };
  for (const Case& c : cases) EXPECT_EQ(TicketFileName(c.folder, kCuit, c.environment, c.service), c.name);
}

// Gives each test its own directory, certificates, clock, fake server and run context. Tests drive
// it through Answers, WsaaIssues and Connect, and read the boxes with transcript.
class TicketCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
    ::unsetenv("SOLICITARTKT");
    // Certificate and key are found by CUIT and environment in their names, so both pairs are
    // written and a test can switch environment without further setup.
    const auto& pki = TestPki();
    for (const char* env : {"_test", "_prod"}) {
      Spit(std::string(kCuit) + env + ".crt", Slurp(pki.user_cert));
      Spit(std::string(kCuit) + env + ".key", Slurp(pki.user_key_encrypted));
    }
    // Test times are chosen around this start: 09:00 on 10 May 2024, local time.
    clock_.Set(LocalMillis(2024, 5, 10, 9, 0));
    ctx_.CVERSION = kVersion;
    ctx_.CTIPOSERVIDOR = "H";
    ctx_.CFILEERROR = "vorncuiterro.txt";
    ctx_.CCERTIFICADO = "absent.p12";  // no time: the PEM files above are never older
    ctx_.CCERTIFICADOPASSWORD = testing::kPkiPassword;
    ctx_.represented_cuit = kCuit;
    // The dialogs slot stays null here and Answers fills it. This assignment replaces all the
    // services, so calling Answers before it would lose the dialogs.
    ctx_.services = {nullptr, &clock_, &http_, &settings_};
    Answers("");
  }

  // Installs a fresh dialog script, which also empties the transcript. The old dialogs are
  // destroyed by the first line, so the context has to be pointed at the new ones before the next
  // call.
  void Answers(const std::string& answers) {
    dialogs_ = std::make_unique<ScriptDialogs>(answers, "");
    ctx_.services.dialogs = dialogs_.get();
  }

  bool Connect() {
    // Cleared first, so a token or sign seen afterwards was set by this call and is no leftover of
    // an earlier one.
    ctx_.CTOKEN.clear();
    ctx_.CSIGN.clear();
    return CONEXIONWS(ctx_, kCuit, ctx_.CTIPOSERVIDOR);
  }

  // WSAA answers every request with a ticket valid for hours from the clock's present.
  void WsaaIssues(const std::string& tag, std::int64_t valid_for = 12 * 3600000LL) {
    // The expiration is computed when a request arrives, not when this is set up, so moving the
    // clock in between moves it too. An answer queued with Reply is used before this fallback.
    http_.set_fallback([this, tag, valid_for](const RecordedRequest&) {
      return WsaaTicket(clock_.NowMillis() + valid_for, tag);
    });
  }

  const std::string& transcript() const { return dialogs_->transcript(); }

  // Declared first, so the directory exists before the other members are built and outlives them
  // on teardown.
  TempDir dir_;
  FakeClock clock_;
  FakeHttp http_;
  Settings settings_;
  std::unique_ptr<ScriptDialogs> dialogs_;
  RunContext ctx_;
};

// The second call, three hours later, must be served from disk: the ticket issued at 09:00 lasts
// until 21:00, so neither a request nor a changed byte is expected.
TEST_F(TicketCacheTest, FirstCallFetchesAndStoresTheTicketLaterCallsReuseIt) {
  WsaaIssues("AAAAAAAA");
  ASSERT_TRUE(Connect()) << transcript();
  EXPECT_EQ(ctx_.CTOKEN, FixtureToken("AAAAAAAA"));
  EXPECT_EQ(ctx_.CSIGN, FixtureSign());
  ASSERT_EQ(http_.requests().size(), 1u);

  const std::string stored = Slurp(kTicket);
  ASSERT_FALSE(stored.empty());
  // The stored file ends with the byte 0x1A after the document, and the token in it is already
  // un-escaped, in plain <token> tags.
  EXPECT_EQ(stored.back(), '\x1A');
  EXPECT_NE(stored.find("<token>" + FixtureToken("AAAAAAAA") + "</token>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(kTicket, &st), 0);
  // Only the owner may read or write the ticket, since the token and sign in it are credentials.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The request and its signed form are working files and must be gone once a ticket is obtained
  // without LDEBUG.
  EXPECT_FALSE(FileExists("pedido_ticket.xml"));
  EXPECT_FALSE(FileExists("firmado.tmp"));

  clock_.Advance(3 * 3600000LL);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(ctx_.CTOKEN, FixtureToken("AAAAAAAA"));
  EXPECT_EQ(http_.requests().size(), 1u);
  EXPECT_EQ(Slurp(kTicket), stored);
  EXPECT_EQ(transcript(), "");
}

TEST_F(TicketCacheTest, EnvironmentSetsEndpointsAndIdentifiers) {
  settings_.wsaa_host_prod = "wsaa.example:8443";
  settings_.wsaa_host_homo = "wsaahomo.example";
  settings_.padron_host_prod = "aws.example";
  settings_.padron_host_homo = "awshomo.example:9443";
  struct Case {
    const char* environment;
    const char* service;
    const char* wsaa_url;
    const char* padron_url;
    const char* destination;
    const char* ticket;
  };
  // Each row leads to another ticket file, so no row finds the ticket of an earlier one and each
  // costs exactly one request. The service id changes the file name and the request, but not the
  // padron address.
  const Case cases[] = {
      {"P", "ws_sr_padron_a5", "https://wsaa.example:8443/ws/services/LoginCms?WSDL",
       "https://aws.example/sr-padron/webservices/personaServiceA5",
       "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239", "vorna5_20123456786_prod.tkt"},
      {"H", "ws_sr_padron_a5", "https://wsaahomo.example/ws/services/LoginCms",
       "https://awshomo.example:9443/sr-padron/webservices/personaServiceA5",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239", "vorna5_20123456786_test.tkt"},
      {"H", "ws_sr_constancia_inscripcion", "https://wsaahomo.example/ws/services/LoginCms",
       "https://awshomo.example:9443/sr-padron/webservices/personaServiceA5",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239",
       "vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt"},
  };
  WsaaIssues("AAAAAAAA");
  ctx_.LDEBUG = true;  // keeps the TRA
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticket);
    ctx_.CTIPOSERVIDOR = c.environment;
    settings_.service = c.service;
    ASSERT_TRUE(Connect()) << transcript();
    EXPECT_EQ(ctx_.CWSAAURL, c.wsaa_url);
    EXPECT_EQ(ctx_.CWSNEGURL, c.padron_url);
    EXPECT_EQ(ctx_.CDESTINATIONDN, c.destination);
    EXPECT_EQ(ctx_.CSERVICIOWEB, c.service);
    EXPECT_EQ(ctx_.CIDUNICO, "1416875199");
    ASSERT_EQ(http_.requests().size(), ++calls);
    EXPECT_EQ(http_.requests().back().url, c.wsaa_url);
    EXPECT_TRUE(FileExists(c.ticket));
    // The file is rewritten by each request, so it holds the destination and service of the
    // current row.
    const std::string tra = Slurp("pedido_ticket.xml");
    EXPECT_NE(tra.find(std::string("<destination>") + c.destination + "</destination>"), std::string::npos);
    EXPECT_NE(tra.find(std::string("<service>") + c.service + "</service>"), std::string::npos);
  }
}

// A renewal inside the last ten minutes is refused by AFIP while the old ticket is valid.
TEST_F(TicketCacheTest, StillValidTicketIsKeptWhenRenewalBringsNoTicket) {
  WsaaIssues("AAAAAAAA", 85 * 60000LL);  // at 09:00, valid until 10:25
  ASSERT_TRUE(Connect());
  const std::string stored = Slurp(kTicket);

  struct Case {
    std::string answer;
    bool replaced;
  };
  // At 10:20 the 10:25 ticket has 102500000 - 102000000 = 500000 left, below the limit, so each
  // row does ask WSAA. Only the last answer carries a ticket and may replace the file.
  const Case cases[] = {
      {AlreadyAuthenticated(), false},
      {"", false},
      {WsaaTicket(LocalMillis(2024, 5, 10, 22, 20), "BBBBBBBB"), true},
  };
  for (const Case& c : cases) {
    // Puts the first ticket back, so a row does not start from what the one before it left.
    Spit(kTicket, stored);
    clock_.Set(LocalMillis(2024, 5, 10, 10, 20));  // five minutes left
    http_.Reply(c.answer);
    size_t calls = http_.requests().size();
    ASSERT_TRUE(Connect()) << transcript();
    EXPECT_EQ(http_.requests().size(), calls + 1);
    if (c.replaced) {
      EXPECT_EQ(ctx_.CTOKEN, FixtureToken("BBBBBBBB"));
      EXPECT_NE(Slurp(kTicket), stored);
    } else {
      EXPECT_EQ(ctx_.CTOKEN, FixtureToken("AAAAAAAA"));
      EXPECT_EQ(ctx_.CSIGN, FixtureSign());
      EXPECT_EQ(Slurp(kTicket), stored);
    }
  }
  // The empty answer has its own box in the SOAP call; nothing else is shown.
  EXPECT_EQ(transcript(), Box("info", "", "Error;Respuesta esta VACIA"));
}

TEST_F(TicketCacheTest, ExpiredTicketIsRenewedWithoutAsking) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    RemoveFile(kTicket);
    Answers("");
    ctx_.LDEBUG = debug;
    clock_.Set(LocalMillis(2024, 5, 10, 9, 0));
    WsaaIssues("AAAAAAAA", 85 * 60000LL);
    ASSERT_TRUE(Connect());
    // One millisecond past the 10:25 expiration, the first instant at which the old ticket can no
    // longer be kept.
    clock_.Set(LocalMillis(2024, 5, 10, 10, 25, 0, 1));
    WsaaIssues("BBBBBBBB");
    size_t calls = http_.requests().size();
    ASSERT_TRUE(Connect()) << transcript();
    EXPECT_EQ(ctx_.CTOKEN, FixtureToken("BBBBBBBB"));
    EXPECT_EQ(http_.requests().size(), calls + 1);
    // The notice of the expired ticket is shown only in debug mode; the renewal itself happens in
    // both.
    EXPECT_EQ(transcript(), debug ? Box("info", "", "TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET") : "");
  }
}

TEST_F(TicketCacheTest, RefusedRenewalOfExpiredTicketIsOfferedForRetry) {
  WsaaIssues("AAAAAAAA", 85 * 60000LL);
  ASSERT_TRUE(Connect());
  clock_.Set(LocalMillis(2024, 5, 10, 10, 26));

  // No: the fault stays as the ticket and the run cannot go on.
  http_.Reply(AlreadyAuthenticated());
  Answers("no");
  EXPECT_FALSE(Connect());
  // The refusal was written to the ticket file. Being under 1200 bytes it is treated as a short
  // ticket, which puts its fault text, in capitals, and the whole answer into the question.
  const std::string fault_text = MEMOREAD(kTicket);
  ASSERT_LT(fault_text.size(), 1200u);
  EXPECT_EQ(transcript(), Box("yesno", kVersion,
                              "TICKET DE ACCESO INCORRECTO\r\nEL CEE YA POSEE UN TA VALIDO PARA EL ACCESO AL WSN "
                              "SOLICITADO\r\n\r\n" + fault_text + kRetry,
                              "no") +
                              Box("exclamation", kVersion,
                                  "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");

  // Yes: the fault ticket is deleted and a new ticket is asked for.
  Answers("yes");
  WsaaIssues("CCCCCCCC");
  ASSERT_TRUE(Connect()) << transcript();
  EXPECT_EQ(ctx_.CTOKEN, FixtureToken("CCCCCCCC"));
  EXPECT_EQ(http_.requests().size(), 3u);
}

TEST_F(TicketCacheTest, TicketShorterThan1200BytesIsOfferedForRetry) {
  const std::string credentials = "<token>T</token>\r\n<sign>S</sign>\r\n";
  // The final 0x1A does not count towards the limit: with 1199 characters the file is 1200 bytes
  // long and is still refused.
  for (size_t length : {1199u, 1200u}) {
    SCOPED_TRACE(length);
    Answers("no");
    const std::string text = StoredTicket(credentials, "2024-05-11T00:00:00.000-03:00", length);
    ASSERT_EQ(text.size(), length);
    Spit(kTicket, text + "\x1A");
    bool usable = LEERULTIMOTKT(ctx_, kTicket, kCuit);
    EXPECT_EQ(usable, length == 1200);
    EXPECT_EQ(transcript(),
              length == 1200 ? "" : Box("yesno", kVersion, "TICKET DE ACCESO INCORRECTO\r\n\r\n\r\n" + text + kRetry, "no"));
  }
  // Set by the second pass, the only one that accepted the ticket.
  EXPECT_EQ(ctx_.CTOKEN, "T");
  EXPECT_EQ(ctx_.CSIGN, "S");
  EXPECT_EQ(http_.requests().size(), 0u);
}

TEST_F(TicketCacheTest, LongTicketWithoutItsPartsIsOfferedForRetry) {
  const std::string later = "2024-05-11T00:00:00.000-03:00";
  struct Case {
    const char* name;
    std::string text;
    std::string detail;
  };
  // Each text is at least 1300 characters long and so gets past the length check. With both parts
  // missing the sign is the one reported, and a fault's own text is shown instead of a missing
  // part.
  const Case cases[] = {
      {"no sign", StoredTicket("<token>T</token>\r\n", later, 1300), "NO HAY SIGN..."},
      {"no token", StoredTicket("<sign>S</sign>\r\n", later, 1300), "NO HAY TOKEN..."},
      {"nothing", std::string(1300, 'x'), "NO HAY SIGN..."},
      {"fault", "<soapenv:Fault><faultcode>ns1:xml.bad</faultcode><faultstring>Xml Mal Formado</faultstring>"
                "</soapenv:Fault>" + std::string(1300, ' '),
       "Xml Mal Formado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answers("no");
    Spit(kTicket, c.text + "\x1A");
    EXPECT_FALSE(LEERULTIMOTKT(ctx_, kTicket, kCuit));
    EXPECT_EQ(transcript(), Box("yesno", kVersion, "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\n" + c.detail + kRetry, "no"));
  }
  EXPECT_EQ(http_.requests().size(), 0u);
}

TEST_F(TicketCacheTest, TicketWithoutExpirationFailsWithoutRetry) {
  // Yes is scripted so that a retry question, if one were asked, would lead to a request; the
  // single info box and the count of zero show there was none.
  Answers("yes");
  Spit(kTicket, StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", "", 1300) + "\x1A");
  EXPECT_FALSE(LEERULTIMOTKT(ctx_, kTicket, kCuit));
  EXPECT_EQ(transcript(), Box("info", kVersion, "PROBLEMAS AL OBTENER TICKET DE ACCESO..."));
  EXPECT_EQ(http_.requests().size(), 0u);
}

// Three blanks count as a token when the stored ticket is read, and it is CONEXIONWS that refuses
// them afterwards, with a box but no error file. The file here has no 0x1A at its end, so the
// ticket is read without it too.
TEST_F(TicketCacheTest, BlankTokenPassesTheCacheAndStopsTheConnection) {
  Spit(kTicket, StoredTicket("<token>   </token>\r\n<sign>S</sign>\r\n", "2024-05-11T00:00:00.000-03:00", 1300));
  EXPECT_FALSE(Connect());
  EXPECT_EQ(transcript(), Box("exclamation", kVersion, "ERROR EN TOKEN O SIGN"));
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST_F(TicketCacheTest, FailedRequestEndsTheConnectionWithoutAskingAgain) {
  // The certificate stays and only its key is exchanged, so the pair no longer matches. Signing
  // comes before sending, which is why no request is counted at the end.
  Spit(std::string(kCuit) + "_test.key", Slurp(TestPki().other_key));  // signing fails with code 5
  WsaaIssues("AAAAAAAA");
  struct Case {
    const char* name;
    std::string ticket;  // empty: no file
  };
  const Case cases[] = {
      {"no ticket", ""},
      {"expired ticket", StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", "2024-05-10T08:00:00.000-03:00", 1300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A scripted yes would let an unwanted question through to a second attempt, which would show
    // in the transcript.
    Answers("yes");
    RemoveFile("vorncuiterro.txt");
    RemoveFile(kTicket);
    if (!c.ticket.empty()) Spit(kTicket, c.ticket);
    EXPECT_FALSE(Connect());
    EXPECT_EQ(transcript(),
              Box("exclamation", kVersion, "SIGNFILE: Clave privada no se corresponde con el certificado") +
                  Box("exclamation", kVersion, "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
    EXPECT_EQ(Slurp("vorncuiterro.txt"), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
    // A failed request leaves the ticket file untouched, expired or absent; Slurp gives an empty
    // string for an absent file.
    EXPECT_EQ(Slurp(kTicket), c.ticket);
  }
  EXPECT_EQ(http_.requests().size(), 0u);
}

}  // namespace
}  // namespace vorn
