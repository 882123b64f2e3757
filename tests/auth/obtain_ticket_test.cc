#include "auth/obtain_ticket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "auth/ticket_expiry.h"
#include "auth/ticket_file.h"
#include "common/fault.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/dialogs_script.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "soap/endpoints.h"
#include "support/box_line.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"
#include "support/pki.h"
#include "support/signed_tra.h"
#include "support/temp_dir.h"
#include "support/test_run.h"
#include "support/ticket_text.h"

namespace vorn {
namespace {

using test::AfipFixture;
using test::BoxLine;
using test::FakeClock;
using test::LocalMillis;
using test::RecordedRequest;
using test::Slurp;
using test::Spit;
using test::StoredTicket;
using test::TempDir;
using test::TestPki;

constexpr const char* kVersion = test::kTestVersion;
constexpr char kCuit[] = "20123456786";
constexpr char kTicket[] = "vorna5_20123456786_test.tkt";
constexpr char kRetry[] = "\r\n\r\n\277Desea Reintentar?";

// The expiration as WSAA writes it: milliseconds and Argentina's offset.
std::string XsdDateTime(std::int64_t unix_millis) {
  LocalDateTime t = ToLocal(unix_millis);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d-03:00", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

// A real loginCms answer with its expiration moved, and its token marked with an 8-character tag.
std::string WsaaTicket(std::int64_t expires_at, const std::string& tag) {
  std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // Relies on the exact date in the fixture. If that text were not found, the answer would keep
  // its 2018 expiration and count as long expired.
  answer = ReplaceAll(answer, "2018-04-07T03:09:37.563-03:00", XsdDateTime(expires_at));
  return ReplaceAll(answer, "PD94bWwg", tag);
}

std::string FixtureToken(const std::string& tag) {
  const std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // Skips the 13 characters of the escaped opening tag. The next 8 are the ones WsaaTicket
  // overwrites with the tag, so they are left out and the tag is put in front.
  size_t begin = answer.find("&lt;token&gt;") + 13;
  return tag + answer.substr(begin + 8, answer.find("&lt;/token&gt;") - begin - 8);
}

std::string FixtureSign() {
  const std::string answer = AfipFixture("wsaa_loginCms_response_homo_2018.xml");
  // The escaped opening tag takes 12 characters. All issued tickets share this sign, so it shows
  // that a sign was read, not which ticket it came from.
  size_t begin = answer.find("&lt;sign&gt;") + 12;
  return answer.substr(begin, answer.find("&lt;/sign&gt;") - begin);
}

// A WSAA fault in the shape of a real one, with this code and text.
std::string WsaaFault(const std::string& code, const std::string& text) {
  std::string fault = AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  fault = ReplaceAll(fault, "ns1:cms.bad.base64", "ns1:" + code);
  return ReplaceAll(fault, "No se puede decodificar el BASE64", text);
}

// WSAA's answer while the previous ticket of the same signer and service is still valid.
std::string AlreadyAuthenticated() {
  return WsaaFault("coe.alreadyAuthenticated", "El CEE ya posee un TA valido para el acceso al WSN solicitado");
}

// WSAA's answer for a service the certificate is not linked to.
std::string NotAuthorized() { return WsaaFault("coe.notAuthorized", "Computador no autorizado a acceder al servicio"); }

// A short answer as its box shows it: adjacent tags on lines of their own, as the loginCms call
// hands it over, and every other line break or control byte of WSAA's a blank.
std::string AsShown(const std::string& answer) {
  // The order matters: breaks between tags are removed before blanking, or they would turn into
  // blanks and could not be restored. So >CR LF< ends as it began, while a line break inside a
  // text, or after the last tag, becomes blanks.
  return ReplaceAll(BlankControlBytes(ReplaceAll(answer, ">\r\n<", "><")), "><", ">\r\n<");
}

// Both moments are packed into numbers by their digits and subtracted, so the result is no count
// of milliseconds. Ten minutes within one hour give 1000000, which still renews; 1000001 does not.
TEST(TicketExpiryTest, PackedDifferenceDecidesRenewal) {
  ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
  struct Case {
    const char* expiration;  // as flattened
    std::int64_t now;
    std::int64_t time_left;  // -1: not checked
    bool renew;
  };
  // Rows sit on either side of the limit and across an hour and a day. From 10:50:00.000 to
  // 10:59:59.999 the difference is 959999 and renews, yet from 10:52 to 11:01, a shorter time, it
  // is 4900000 and does not.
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
    // The marker -1 is also what one millisecond past the expiration gives by subtraction, so that
    // row checks only whether a renewal follows.
    if (c.time_left != -1) {
      EXPECT_EQ(left, c.time_left) << c.expiration;
    }
    // Unreadable and empty expirations must come out as due for renewal, so a damaged date leads
    // to a new ticket and not to endless use of the old one.
    EXPECT_EQ(TicketNeedsRenewal(left), c.renew) << c.expiration << " left " << left;
  }
  // The packed form is year to millisecond in 17 digits. Longer digit strings are held at 18
  // nines, which fits in 64 bits, so a garbled date cannot wrap around to a negative number.
  EXPECT_EQ(PackedExpiration("2024/05/10 10:30:00.123"), 20240510103000123);
  EXPECT_EQ(PackedExpiration("99999999999999999999999999"), 999999999999999999);  // saturates
}

TEST(TicketFileNameTest, EnvironmentAndServiceNameTheFile) {
  constexpr Environment kProd = Environment::kProduction;
  constexpr Environment kHomo = Environment::kHomologation;
  struct Case {
    const char* folder;
    Environment environment;
    const char* service;
    const char* name;
  };
  // An empty service shares its file with ws_sr_padron_a5. The other id appears in the file name,
  // so tickets of the two services never overwrite each other, and the folder is put in front as
  // given, with its own slash.
  const Case cases[] = {
      {"", kProd, "ws_sr_padron_a5", "vorna5_20123456786_prod.tkt"},
      {"", kHomo, "ws_sr_padron_a5", "vorna5_20123456786_test.tkt"},
      {"out/", kHomo, "", "out/vorna5_20123456786_test.tkt"},
      {"out/", kProd, "", "out/vorna5_20123456786_prod.tkt"},
      {"out/", kHomo, "ws_sr_constancia_inscripcion", "out/vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt"},
  };
  for (const Case& c : cases) EXPECT_EQ(TicketFileName(c.folder, kCuit, c.environment, c.service), c.name);
}

class TicketCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
    const auto& pki = TestPki();
    for (const char* env : {"_test", "_prod"}) {
      Spit(std::string(kCuit) + env + ".crt", Slurp(pki.user_cert));
      Spit(std::string(kCuit) + env + ".key", Slurp(pki.user_key_encrypted));
    }
    run_.clock.Set(LocalMillis(2024, 5, 10, 9, 0));
    run_.params.pfx_file = "absent.p12";  // no time: the PEM files above are never older
    run_.params.pfx_password = test::kPkiPassword;
  }

  void Answers(const std::string& answers) { run_.Answers(answers); }

  // For tests that look at the transport fault too; Connect is the short form for those that need
  // only the ticket.
  TicketOutcome Obtain() { return ObtainTicket(run_.run(), kCuit); }
  // The ticket the check settled on; nullopt when it failed.
  std::optional<AccessTicket> Connect() { return Obtain().ticket; }

  // WSAA answers every request with a ticket valid for hours from the clock's present.
  void WsaaIssues(const std::string& tag, std::int64_t valid_for = 12 * 3600000LL) {
    run_.http.set_fallback(
        [this, tag, valid_for](const RecordedRequest&) { return WsaaTicket(run_.clock.NowMillis() + valid_for, tag); });
  }

  const std::string& transcript() const { return run_.transcript(); }
  const std::vector<RecordedRequest>& requests() const { return run_.http.requests(); }

  TempDir dir_;
  test::TestRun run_;
};

// The ticket issued at 09:00 runs until 21:00, so the call at 12:00 must answer from the file:
// same token, same bytes, still one request and no box.
TEST_F(TicketCacheTest, FirstCallFetchesAndStoresTheTicketLaterCallsReuseIt) {
  WsaaIssues("AAAAAAAA");
  std::optional<AccessTicket> ticket = Connect();
  ASSERT_TRUE(ticket) << transcript();
  // With no service set, the ticket names the id that was actually asked for, so the caller knows
  // which service it belongs to.
  EXPECT_EQ(ticket->service, kDefaultService);
  EXPECT_EQ(ticket->token, FixtureToken("AAAAAAAA"));
  EXPECT_EQ(ticket->sign, FixtureSign());
  ASSERT_EQ(requests().size(), 1u);

  const std::string stored = Slurp(kTicket);
  ASSERT_FALSE(stored.empty());
  // The byte 0x1A closes the stored text. The search that follows uses plain tags because the
  // answer is un-escaped before it is written.
  EXPECT_EQ(stored.back(), '\x1A');
  EXPECT_NE(stored.find("<token>" + FixtureToken("AAAAAAAA") + "</token>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(kTicket, &st), 0);
  // Readable by the owner alone, because whoever holds the token and sign can use the service.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Neither the request nor its signed copy may stay behind when debug is off.
  EXPECT_FALSE(FileExists("pedido_ticket.xml"));
  EXPECT_FALSE(FileExists("firmado.tmp"));

  run_.clock.Advance(3 * 3600000LL);
  ticket = Connect();
  ASSERT_TRUE(ticket);
  EXPECT_EQ(ticket->token, FixtureToken("AAAAAAAA"));
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(Slurp(kTicket), stored);
  EXPECT_EQ(transcript(), "");
}

TEST_F(TicketCacheTest, EnvironmentSetsEndpointsAndIdentifiers) {
  run_.settings.wsaa_host_prod = "wsaa.example:8443";
  run_.settings.wsaa_host_homo = "wsaahomo.example";
  run_.settings.padron_host_prod = "aws.example";
  run_.settings.padron_host_homo = "awshomo.example:9443";
  struct Case {
    Environment environment;
    const char* service;
    const char* wsaa_url;
    const char* padron_url;
    const char* destination;
    const char* ticket;
  };
  // The three rows differ in ticket file, so each starts without a ticket and sends one request.
  // Production and homologation differ in host, destination and the ?WSDL ending; the service id
  // leaves the addresses alone.
  const Case cases[] = {
      {Environment::kProduction, "ws_sr_padron_a5", "https://wsaa.example:8443/ws/services/LoginCms?WSDL",
       "https://aws.example/sr-padron/webservices/personaServiceA5",
       "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239", "vorna5_20123456786_prod.tkt"},
      {Environment::kHomologation, "ws_sr_padron_a5", "https://wsaahomo.example/ws/services/LoginCms",
       "https://awshomo.example:9443/sr-padron/webservices/personaServiceA5",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239", "vorna5_20123456786_test.tkt"},
      {Environment::kHomologation, "ws_sr_constancia_inscripcion", "https://wsaahomo.example/ws/services/LoginCms",
       "https://awshomo.example:9443/sr-padron/webservices/personaServiceA5",
       "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239",
       "vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt"},
  };
  WsaaIssues("AAAAAAAA");
  run_.params.debug = true;  // keeps the TRA
  size_t calls = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticket);
    run_.params.environment = c.environment;
    run_.settings.service = c.service;
    const std::optional<AccessTicket> ticket = Connect();
    ASSERT_TRUE(ticket) << transcript();
    EXPECT_EQ(ticket->service, c.service);
    // A ticket carries no address, so the padron address is asked for directly, with the same
    // environment and settings the run has just used.
    EXPECT_EQ(EndpointsFor(c.environment, run_.settings).padron_url, c.padron_url);
    ASSERT_EQ(requests().size(), ++calls);
    EXPECT_EQ(requests().back().url, c.wsaa_url);
    EXPECT_TRUE(FileExists(c.ticket));
    // Debug mode keeps this file and each request overwrites it, so it describes the row in hand.
    const std::string tra = Slurp("pedido_ticket.xml");
    EXPECT_NE(tra.find(std::string("<destination>") + c.destination + "</destination>"), std::string::npos);
    EXPECT_NE(tra.find(std::string("<service>") + c.service + "</service>"), std::string::npos);
    EXPECT_NE(tra.find("<uniqueId>1416875199</uniqueId>"), std::string::npos);
  }
}

// A renewal inside the last ten minutes is refused by AFIP while the old ticket is valid, and
// WSAA out of reach is no reason to give up a ticket that is still good.
TEST_F(TicketCacheTest, StillValidTicketIsKeptWhenRenewalBringsNoTicket) {
  WsaaIssues("AAAAAAAA", 85 * 60000LL);  // at 09:00, valid until 10:25
  ASSERT_TRUE(Connect());
  const std::string stored = Slurp(kTicket);

  struct Case {
    std::string answer;
    bool replaced;
    bool unreachable = false;
  };
  // All rows start with 500000 left at 10:20 and so try to renew. The two empty answers differ:
  // the first arrives and is empty, the second belongs to a send that fails, so nothing arrives.
  // Only the last row brings a ticket.
  const Case cases[] = {
      {AlreadyAuthenticated(), false},
      {"", false},
      {"", false, true},
      {WsaaTicket(LocalMillis(2024, 5, 10, 22, 20), "BBBBBBBB"), true},
  };
  for (const Case& c : cases) {
    // Restores the first ticket, so each row is judged against the same file.
    Spit(kTicket, stored);
    run_.clock.Set(LocalMillis(2024, 5, 10, 10, 20));  // five minutes left
    if (c.unreachable) {
      run_.http.FailSend(28, "Timeout was reached", HttpFailure::kTimeout);
    } else {
      run_.http.Reply(c.answer);
    }
    size_t calls = requests().size();
    const TicketOutcome outcome = Obtain();
    ASSERT_TRUE(outcome.ticket) << transcript();
    // The failed send is not passed on to the caller while the old ticket is good enough to
    // return.
    EXPECT_FALSE(outcome.unreachable);
    // A send that fails is counted like one that is answered, so the attempt shows up here too.
    EXPECT_EQ(requests().size(), calls + 1);
    if (c.replaced) {
      EXPECT_EQ(outcome.ticket->token, FixtureToken("BBBBBBBB"));
      EXPECT_NE(Slurp(kTicket), stored);
    } else {
      EXPECT_EQ(outcome.ticket->token, FixtureToken("AAAAAAAA"));
      EXPECT_EQ(outcome.ticket->sign, FixtureSign());
      EXPECT_EQ(Slurp(kTicket), stored);
    }
  }
  // The empty answer has its own box in the SOAP call; nothing else is shown.
  EXPECT_EQ(transcript(), BoxLine("info", "", "Error;Respuesta esta VACIA"));
}

// Without a ticket to fall back on, WSAA out of reach ends the step with the transport's fault for
// the caller to raise; no box is shown and the ticket file stays as it was.
TEST_F(TicketCacheTest, UnreachableWsaaWithoutAGoodTicketIsTheCallersFault) {
  const std::string expired =
      StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", "2024-05-10T08:00:00.000-03:00", 1300);
  // With no file and with a ticket that ended at 08:00, an hour before the clock, the outcome must
  // be the same fault.
  for (bool ticket_before : {false, true}) {
    SCOPED_TRACE(ticket_before ? "expired ticket" : "no ticket");
    RemoveFile(kTicket);
    if (ticket_before) Spit(kTicket, expired);
    run_.http.FailSend(7, "Couldn't connect to server");
    const TicketOutcome outcome = Obtain();
    EXPECT_FALSE(outcome.ticket);
    ASSERT_TRUE(outcome.unreachable);
    EXPECT_EQ(outcome.unreachable->subsystem, "HTTP");
    EXPECT_EQ(outcome.unreachable->code, 7);
    EXPECT_EQ(outcome.unreachable->description, "Couldn't connect to server");
    // The operation names the step and the full address tried, here the homologation host used
    // when the settings give none.
    EXPECT_EQ(outcome.unreachable->operation, "LLAMARALWSAA: POST https://wsaahomo.afip.gov.ar/ws/services/LoginCms");
    // Still unreported, so whoever receives the fault knows the user has not seen it yet.
    EXPECT_FALSE(outcome.unreachable->reported);
    EXPECT_EQ(Slurp(kTicket), ticket_before ? expired : "");
  }
  // One request per pass: an unreachable server is not tried a second time within the step.
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(transcript(), "");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST_F(TicketCacheTest, ExpiredTicketIsRenewedWithoutAsking) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    // Without this the second pass would find the ticket of the first, valid until 22:25, and ask
    // for nothing at 09:00.
    RemoveFile(kTicket);
    Answers("");
    run_.params.debug = debug;
    run_.clock.Set(LocalMillis(2024, 5, 10, 9, 0));
    WsaaIssues("AAAAAAAA", 85 * 60000LL);
    ASSERT_TRUE(Connect());
    // The ticket ends at 10:25:00.000, so this is the earliest moment at which it is expired.
    run_.clock.Set(LocalMillis(2024, 5, 10, 10, 25, 0, 1));
    WsaaIssues("BBBBBBBB");
    size_t calls = requests().size();
    const std::optional<AccessTicket> ticket = Connect();
    ASSERT_TRUE(ticket) << transcript();
    EXPECT_EQ(ticket->token, FixtureToken("BBBBBBBB"));
    EXPECT_EQ(requests().size(), calls + 1);
    // Debug mode adds a notice and nothing else; the request count and the token are the same in
    // both passes.
    EXPECT_EQ(transcript(), debug ? BoxLine("info", "", "TICKET DE ACCESO VENCIDO...\r\nSE PIDE UN NUEVO TICKET") : "");
  }
}

// An answer without a ticket is judged as it came and never takes the place of the ticket file:
// the next run still finds the old ticket, and asks WSAA again instead of stopping at the question.
TEST_F(TicketCacheTest, RefusedRenewalIsJudgedInMemoryAndNeverStored) {
  const std::string fault = AfipFixture("wsaa_fault_cms_bad_base64_homo_observed.xml");
  const std::string offer =
      "TICKET DE ACCESO INCORRECTO\r\nNO SE PUEDE DECODIFICAR EL BASE64\r\n\r\n" + AsShown(fault) + kRetry;
  WsaaIssues("AAAAAAAA", 85 * 60000LL);
  ASSERT_TRUE(Connect());
  const std::string expired = Slurp(kTicket);
  run_.clock.Set(LocalMillis(2024, 5, 10, 10, 26));

  for (bool ticket_before : {true, false}) {
    SCOPED_TRACE(ticket_before ? "expired ticket" : "no ticket");
    RemoveFile(kTicket);
    RemoveFile("vorncuiterro.txt");
    if (ticket_before) Spit(kTicket, expired);
    run_.http.Reply(fault);
    Answers("no");
    EXPECT_FALSE(Connect());
    EXPECT_EQ(transcript(),
              BoxLine("yesno", kVersion, offer, "no") +
                  BoxLine("exclamation", kVersion, "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
    EXPECT_EQ(Slurp("vorncuiterro.txt"), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
    EXPECT_EQ(FileExists(kTicket), ticket_before);
    EXPECT_EQ(Slurp(kTicket), ticket_before ? expired : "");
  }

  // Yes: a new ticket is asked for and stored.
  Spit(kTicket, expired);
  run_.http.Reply(fault);
  Answers("yes");
  WsaaIssues("CCCCCCCC");
  const std::optional<AccessTicket> ticket = Connect();
  ASSERT_TRUE(ticket) << transcript();
  EXPECT_EQ(ticket->token, FixtureToken("CCCCCCCC"));
  EXPECT_NE(Slurp(kTicket).find(FixtureToken("CCCCCCCC")), std::string::npos);
  EXPECT_EQ(requests().size(), 5u);
}

// WSAA refuses a new ticket while the one it issued last is valid; when this machine's clock is
// ahead of AFIP's, that ticket looks expired here but is the one that works.
TEST_F(TicketCacheTest, AlreadyAuthenticatedTriesTheStoredTicketWhateverTheClock) {
  WsaaIssues("AAAAAAAA", 85 * 60000LL);
  ASSERT_TRUE(Connect());
  const std::string stored = Slurp(kTicket);
  // One minute and almost a day past the local expiration. How far the clock is off makes no
  // difference: the refusal itself shows that WSAA still holds a valid ticket.
  for (std::int64_t now : {LocalMillis(2024, 5, 10, 10, 26), LocalMillis(2024, 5, 11, 9, 0)}) {
    run_.clock.Set(now);
    run_.http.Reply(AlreadyAuthenticated());
    const size_t calls = requests().size();
    const std::optional<AccessTicket> ticket = Connect();
    ASSERT_TRUE(ticket) << transcript();
    EXPECT_EQ(ticket->token, FixtureToken("AAAAAAAA"));
    EXPECT_EQ(ticket->sign, FixtureSign());
    // One request per pass: the refusal settles the matter and the stored ticket is returned
    // without another try.
    EXPECT_EQ(requests().size(), calls + 1);
    // The stored ticket is used but not rewritten, so its expiration still looks past here and the
    // next run will ask again.
    EXPECT_EQ(Slurp(kTicket), stored);
  }
  EXPECT_EQ(transcript(), "");

  // Without a stored ticket there is nothing to try: the refusal is shown, and nothing stored.
  RemoveFile(kTicket);
  run_.http.Reply(AlreadyAuthenticated());
  Answers("no");
  EXPECT_FALSE(Connect());
  // A search from position 0 that must return 0, that is, a test for how the transcript starts.
  // The rest of the box, with the whole answer in it, is not compared.
  EXPECT_EQ(transcript().rfind("yesno\t" + std::string(kVersion) + "\t" +
                                   EscapeForLog("TICKET DE ACCESO INCORRECTO\r\nEL CEE YA POSEE UN TA VALIDO"),
                               0),
            0u)
      << transcript();
  EXPECT_FALSE(FileExists(kTicket));
}

// WSAA issues one ticket per twelve hours: one it issued is used even when it cannot be kept.
TEST_F(TicketCacheTest, IssuedTicketThatCannotBeStoredServesTheRun) {
  // The folder does not exist, so the ticket cannot be written. The failure is told in an info box
  // and does not turn the outcome into an error.
  run_.params.output_folder = "missing/";
  WsaaIssues("BBBBBBBB");
  const std::optional<AccessTicket> ticket = Connect();
  ASSERT_TRUE(ticket) << transcript();
  EXPECT_EQ(ticket->token, FixtureToken("BBBBBBBB"));
  EXPECT_EQ(ticket->sign, FixtureSign());
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(transcript(), BoxLine("info", kVersion, "NO SE PUDO GRABAR missing/vorna5_20123456786_test.tkt"));
}

// Two runs renewing into one folder take turns: the one that waited takes the ticket the other
// stored instead of asking WSAA, which would refuse it for twelve hours.
TEST_F(TicketCacheTest, RenewalWaitsForAnotherRenewalAndTakesItsTicket) {
  const std::string expired =
      StoredTicket("<token>OLD</token>\r\n<sign>S</sign>\r\n", "2024-05-10T08:00:00.000-03:00", 1300);
  const std::string renewed =
      StoredTicket("<token>NEW</token>\r\n<sign>S2</sign>\r\n", "2024-05-10T21:00:00.000-03:00", 1300);
  WsaaIssues("CCCCCCCC");
  // Both passes begin with the same expired ticket. In the first the file has changed by the time
  // the lock is free; in the second it has not, so the run that waited must ask WSAA itself.
  for (bool other_stored : {true, false}) {
    SCOPED_TRACE(other_stored ? "the other run stored a ticket" : "the other run gave up");
    Spit(kTicket, expired);
    FileLock other_run;
    // The lock is a file beside the ticket, named after it, so only runs that share that ticket
    // wait for each other. It has to be held before Connect starts, or there would be nothing to
    // wait for.
    ASSERT_EQ(other_run.Acquire(std::string(kTicket) + ".lock", 0), FileLock::Result::kHeld);
    // Lets go of the lock from another thread, because this one is blocked inside Connect until
    // then.
    std::thread renewal([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Written before the release: the other way round, the waiting run could read the expired
      // ticket and send a request of its own.
      if (other_stored) WriteTicketFile(kTicket, renewed);
      other_run.Release();
    });
    const size_t calls = requests().size();
    const std::optional<AccessTicket> ticket = Connect();
    // Joined before the assertion, since a failed ASSERT leaves the function at once and
    // destroying a thread that is still joinable ends the program. It also keeps the variables
    // captured by reference alive for as long as the thread uses them.
    renewal.join();
    ASSERT_TRUE(ticket) << transcript();
    // OLD is in neither expectation: the expired ticket must not survive the wait in either pass.
    EXPECT_EQ(ticket->token, other_stored ? "NEW" : FixtureToken("CCCCCCCC"));
    EXPECT_EQ(ticket->sign, other_stored ? "S2" : FixtureSign());
    EXPECT_EQ(requests().size(), calls + (other_stored ? 0 : 1));
  }
  EXPECT_EQ(transcript(), "");
  // The lock file is removed once the last holder is done, so none piles up in the output folder.
  EXPECT_FALSE(FileExists(std::string(kTicket) + ".lock"));
}

// The padron service refused the ticket in use although the clock finds it good: a new one is
// asked for, and the refused one is never offered again.
TEST_F(TicketCacheTest, TicketRefusedByTheServiceIsRenewedWhateverTheClock) {
  WsaaIssues("AAAAAAAA");
  const std::optional<AccessTicket> refused_ticket = Connect();
  ASSERT_TRUE(refused_ticket);
  const std::string refused = Slurp(kTicket);

  WsaaIssues("BBBBBBBB");
  // Obtain would return the stored ticket here, which is valid until 21:00. Handing over the
  // refused ticket is what tells the step not to settle for it.
  const std::optional<AccessTicket> renewed = RenewRefusedTicket(run_.run(), kCuit, *refused_ticket).ticket;
  ASSERT_TRUE(renewed) << transcript();
  EXPECT_EQ(renewed->service, kDefaultService);
  EXPECT_EQ(renewed->token, FixtureToken("BBBBBBBB"));
  EXPECT_NE(Slurp(kTicket).find(FixtureToken("BBBBBBBB")), std::string::npos);
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(transcript(), "");

  // WSAA still counts the refused ticket as valid: nothing else to try, the refusal is shown.
  Spit(kTicket, refused);
  run_.http.Reply(AlreadyAuthenticated());
  Answers("no");
  EXPECT_FALSE(RenewRefusedTicket(run_.run(), kCuit, *refused_ticket).ticket);
  EXPECT_EQ(requests().size(), 3u);
  EXPECT_NE(transcript().find("EL CEE YA POSEE UN TA VALIDO"), std::string::npos) << transcript();
  // The refusal does not reach the file, and the refused ticket is not deleted either.
  EXPECT_EQ(Slurp(kTicket), refused);
}

// Without the service setting, both ids of the padron service: a cached ticket of either, the old
// id asked for first, the newer one after the old one is refused as not authorized.
TEST_F(TicketCacheTest, ServiceIdFallsBackWhenUnsetAndIsObeyedWhenSet) {
  const std::string a5 = "ws_sr_padron_a5";
  const std::string newer = "ws_sr_constancia_inscripcion";
  const std::string a5_file = kTicket;
  const std::string newer_file = "vorna5_20123456786_ws_sr_constancia_inscripcion_test.tkt";
  enum class Cached { kNone, kValid, kExpired };
  struct Case {
    const char* name;
    Cached a5_ticket;
    Cached newer_ticket;
    std::string setting;
    std::vector<std::string> granted;
    std::vector<std::string> asked;  // the services of the requests, in order
    std::string service;             // the service of the ticket in use; empty: the check fails
    std::string token;
  };
  const std::string a5_token = FixtureToken("A5A5A5A5");
  const std::string newer_token = FixtureToken("NEWNEWNE");
  const Case cases[] = {
      {"cached a5", Cached::kValid, Cached::kNone, "", {}, {}, a5, "CACHED-" + a5},
      {"cached newer", Cached::kNone, Cached::kValid, "", {}, {}, newer, "CACHED-" + newer},
      {"both cached, a5 first", Cached::kValid, Cached::kValid, "", {}, {}, a5, "CACHED-" + a5},
      {"a5 expired, newer cached", Cached::kExpired, Cached::kValid, "", {}, {}, newer, "CACHED-" + newer},
      {"old grant", Cached::kNone, Cached::kNone, "", {a5}, {a5}, a5, a5_token},
      {"old grant, expired a5", Cached::kExpired, Cached::kNone, "", {a5}, {a5}, a5, a5_token},
      {"new grant", Cached::kNone, Cached::kNone, "", {newer}, {a5, newer}, newer, newer_token},
      {"new grant, expired newer", Cached::kNone, Cached::kExpired, "", {newer}, {newer}, newer, newer_token},
      {"both granted", Cached::kNone, Cached::kNone, "", {a5, newer}, {a5}, a5, a5_token},
      {"set to a5, new grant", Cached::kNone, Cached::kValid, a5, {newer}, {a5}, "", ""},
      {"set to newer, old grant", Cached::kValid, Cached::kNone, newer, {a5}, {newer}, "", ""},
      {"set to newer, new grant", Cached::kValid, Cached::kNone, newer, {newer}, {newer}, newer, newer_token},
      {"neither granted", Cached::kNone, Cached::kNone, "", {}, {a5, newer}, "", ""},
  };
  auto stored = [](Cached cached, const std::string& service) {
    const char* expiration =
        cached == Cached::kValid ? "2024-05-10T21:00:00.000-03:00" : "2024-05-10T08:00:00.000-03:00";
    return StoredTicket("<token>CACHED-" + service + "</token>\r\n<sign>S</sign>\r\n", expiration, 1300);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveFile(a5_file);
    RemoveFile(newer_file);
    RemoveFile("vorncuiterro.txt");
    if (c.a5_ticket != Cached::kNone) Spit(a5_file, stored(c.a5_ticket, a5));
    if (c.newer_ticket != Cached::kNone) Spit(newer_file, stored(c.newer_ticket, newer));
    const std::string a5_before = Slurp(a5_file);
    const std::string newer_before = Slurp(newer_file);
    run_.settings.service = c.setting;
    std::vector<std::string> asked;
    run_.http.set_fallback([&](const RecordedRequest& request) {
      const std::string service = test::ServiceIn(test::SignedTraOf(request.body));
      asked.push_back(service);
      for (const std::string& granted : c.granted) {
        if (granted == service) {
          return WsaaTicket(run_.clock.NowMillis() + 12 * 3600000LL, service == a5 ? "A5A5A5A5" : "NEWNEWNE");
        }
      }
      return NotAuthorized();
    });
    Answers("");

    const std::optional<AccessTicket> ticket = Connect();
    EXPECT_EQ(ticket.has_value(), !c.service.empty());
    EXPECT_EQ(asked, c.asked);
    if (ticket) {
      EXPECT_EQ(ticket->service, c.service);
      EXPECT_EQ(ticket->token, c.token);
      EXPECT_EQ(transcript(), "");
      // A new ticket went to its own service's file, and only there.
      const bool asked_new = !c.asked.empty();
      EXPECT_EQ(Slurp(a5_file).find(c.token) != std::string::npos, c.service == a5) << "a5 file";
      EXPECT_EQ(Slurp(newer_file).find(c.token) != std::string::npos, c.service == newer) << "newer file";
      if (asked_new) {
        EXPECT_EQ(Slurp(c.service == a5 ? newer_file : a5_file), c.service == a5 ? newer_before : a5_before);
      }
    } else {
      // The refusal once, as for any refused request.
      const std::string offer =
          "TICKET DE ACCESO INCORRECTO\r\nCOMPUTADOR NO AUTORIZADO A ACCEDER AL SERVICIO\r\n\r\n" +
          AsShown(NotAuthorized()) + kRetry;
      EXPECT_EQ(transcript(), BoxLine("yesno", kVersion, offer, "no") +
                                  BoxLine("exclamation", kVersion,
                                          "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
      EXPECT_EQ(Slurp("vorncuiterro.txt"), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
      EXPECT_EQ(Slurp(a5_file), a5_before);
      EXPECT_EQ(Slurp(newer_file), newer_before);
    }
  }
}

TEST_F(TicketCacheTest, BlankTokenPassesTheCacheAndStopsTheConnection) {
  // The three blanks are accepted as a token by the stored-ticket check and only refused when the
  // step is about to hand the ticket over. The text has no 0x1A at its end, which the reading does
  // not depend on.
  Spit(kTicket, StoredTicket("<token>   </token>\r\n<sign>S</sign>\r\n", "2024-05-11T00:00:00.000-03:00", 1300));
  const TicketOutcome outcome = Obtain();
  EXPECT_FALSE(outcome.ticket);
  EXPECT_FALSE(outcome.unreachable);
  EXPECT_EQ(transcript(), BoxLine("exclamation", kVersion, "ERROR EN TOKEN O SIGN"));
  // This ending writes no error file, unlike the refused and failed requests.
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST_F(TicketCacheTest, FailedRequestEndsTheConnectionWithoutAskingAgain) {
  // Leaves the certificate in place with a key that does not belong to it. The request is signed
  // before it is sent, so the failure comes before WSAA is contacted.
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
    // With yes scripted, a question about trying again would be answered and lead to a second
    // signing box; the transcript allows just one.
    Answers("yes");
    RemoveFile("vorncuiterro.txt");
    RemoveFile(kTicket);
    if (!c.ticket.empty()) Spit(kTicket, c.ticket);
    const TicketOutcome outcome = Obtain();
    EXPECT_FALSE(outcome.ticket);
    // A signing failure is local and has been shown in its box, so it is not handed to the caller
    // as a transport fault.
    EXPECT_FALSE(outcome.unreachable);
    EXPECT_EQ(transcript(),
              BoxLine("exclamation", kVersion, "SIGNFILE: Clave privada no se corresponde con el certificado") +
                  BoxLine("exclamation", kVersion, "PROBLEMAS CON EL TICKET DE ACCESO...\r\nNO SE PUEDE CONTINUAR..."));
    EXPECT_EQ(Slurp("vorncuiterro.txt"), "PROBLEMAS CON EL TICKET DE ACCESO\r\n");
    // Whatever was on disk stays: the expired ticket byte for byte, or no file at all, which reads
    // as empty.
    EXPECT_EQ(Slurp(kTicket), c.ticket);
  }
  EXPECT_EQ(requests().size(), 0u);
}

}  // namespace
}  // namespace vorn
