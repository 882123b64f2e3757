#include "auth/request_ticket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "auth/ticket_file.h"
#include "auth/ticket_signing.h"
#include "auth/work_files.h"
#include "common/fault.h"
#include "common/settings.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/box_line.h"
#include "support/fake_clock.h"
#include "support/fake_http.h"
#include "support/pki.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_run.h"
#include "support/ticket_text.h"

namespace vorn {
namespace {

using test::BoxLine;
using test::LocalMillis;
using test::ScopedEnv;
using test::Slurp;
using test::Spit;
using test::TempDir;
using test::TestPki;
using test::VerifyCms;

constexpr const char* kVersion = test::kTestVersion;
constexpr char kCuit[] = "20123456786";
constexpr char kWsaaUrl[] = "https://wsaahomo.example/ws/services/LoginCms";
// Deliberately not a ticket: a request answered with it succeeds, yet leaves the ticket file
// alone.
constexpr char kAnswer[] = "<answer>as WSAA gave it</answer>";

// A loginCms answer after the un-escaping: a ticket as the ticket check takes it.
std::string TicketAnswer() { return test::TicketText("T", "S", "2024-05-11T11:30:00.000-03:00"); }

// Gives the permission bits alone, or 0 when the file cannot be examined. Comparing the result
// with 0600 therefore also proves that the file was there.
unsigned Mode(const char* file) {
  struct stat st {};
  return ::stat(file, &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The expected texts are local times, so the zone has to be fixed first; otherwise they would
// depend on the machine.
TEST(TraTimeTextTest, MovesByHoursInLocalTimeAndDropsMilliseconds) {
  ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
  struct Case {
    std::int64_t at;
    double hours;
    const char* text;
  };
  // The cases cross a day, a year and a leap day. The milliseconds are dropped after the shift:
  // 23:30:15.999 plus one hour gives 00:30:15. The last row moves back 0.4 ms, which rounds to 0,
  // so 10:20:31.000 stays at second 31; cutting the sum would give second 30.
  const Case cases[] = {
      {LocalMillis(2024, 5, 10, 23, 30, 15, 999), 1, "2024-05-11T00:30:15"},
      {LocalMillis(2024, 5, 10, 0, 30, 0, 0), -1, "2024-05-09T23:30:00"},
      {LocalMillis(2023, 12, 31, 23, 30, 0, 0), 1, "2024-01-01T00:30:00"},
      {LocalMillis(2024, 3, 1, 0, 10, 0, 0), -1, "2024-02-29T23:10:00"},
      {LocalMillis(2024, 5, 10, 10, 20, 30, 999), 0, "2024-05-10T10:20:30"},
      {LocalMillis(2024, 5, 10, 10, 0, 0, 0), 0.5, "2024-05-10T10:30:00"},
      {LocalMillis(2024, 5, 10, 10, 0, 0, 0), -36, "2024-05-08T22:00:00"},
      // A fraction of a millisecond is rounded, not cut: 0.6 ms more reaches the next second.
      {LocalMillis(2024, 5, 10, 10, 20, 30, 999), 0.6 / 3600000.0, "2024-05-10T10:20:31"},
      {LocalMillis(2024, 5, 10, 10, 20, 31, 0), -0.4 / 3600000.0, "2024-05-10T10:20:31"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraTimeText(c.at, c.hours), c.text) << c.text;
}

TEST(Base64Test, StandardAlphabetWithPaddingOnOneLine) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  // The four-byte case has a zero byte and bytes above 0x7F, which would go wrong if the input
  // were read as a C string or as signed values. The 100-byte case has no expected text because it
  // is there for its length alone.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\x00\xFF\xFE\x1A", 4), "AP/+Gg=="},
      {std::string(100, '\xFB'), nullptr},
  };
  for (const Case& c : cases) {
    std::string text = Base64(c.bytes);
    if (c.text) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Each group of three bytes, the last one possibly partial, becomes four characters: 4 bytes
    // give (4 + 2) / 3 * 4 = 8, and 100 bytes give 136, long enough for an encoder that wraps
    // lines to break it.
    EXPECT_EQ(text.size(), (c.bytes.size() + 2) / 3 * 4);
  }
  // Three 0xFB bytes split into the six-bit values 62, 63, 47 and 59, so one short input reaches
  // both '+' and '/', the two characters in which the URL form of base64 differs.
  EXPECT_EQ(Base64(std::string(3, '\xFB')), "+/v7");
}

TEST(SignFileFailureTextTest, EachCodeHasItsBox) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes 2 to 11 have texts of their own or share the CMS one, and other values fall to the last
  // kind. The number is right-aligned in three columns, so 7 gets two blanks before it, and 1234,
  // which does not fit, becomes three asterisks.
  const Case cases[] = {
      {2, "SIGNFILE: Error al abrir crt c.crt"},
      {3, "SIGNFILE: Error al abrir clave privada k.key"},
      {4, "SIGNFILE: Error al crear clave privada k.key"},
      {5, "SIGNFILE: Clave privada no se corresponde con el certificado"},
      {6, "SIGNFILE: Error al abrir archivo a firmar"},
      {7, "SIGNFILE: Error en archivo CMS   7"},
      {8, "SIGNFILE: Error en archivo CMS   8"},
      {9, "SIGNFILE: Error en archivo CMS   9"},
      {10, "SIGNFILE: Error creando archivo de salida"},
      {11, "SIGNFILE: Error en archivo CMS  11"},
      {0, "SIGNFILE: Otros errores...:  0"},
      {12, "SIGNFILE: Otros errores...: 12"},
      {-1, "SIGNFILE: Otros errores...: -1"},
      {1234, "SIGNFILE: Otros errores...:***"},
  };
  for (const Case& c : cases) EXPECT_EQ(SignFileFailureText(c.code, "c.crt", "k.key"), c.text);
}

TEST(WriteTicketFileTest, ReplacesTheFileWholeAndOwnerOnly) {
  TempDir dir;
  Spit("t.tkt", "old ticket");
  ::chmod("t.tkt", 0644);
  ASSERT_EQ(::link("t.tkt", "reader.tkt"), 0);  // someone still reading the old one

  ASSERT_TRUE(WriteTicketFile("t.tkt", "new ticket"));
  // The writer adds the 0x1A end byte itself; the caller passes the bare ticket text.
  EXPECT_EQ(Slurp("t.tkt"), "new ticket\x1A");
  EXPECT_EQ(Slurp("reader.tkt"), "old ticket");  // replaced, never rewritten in place
  struct stat st {};
  ASSERT_EQ(::stat("t.tkt", &st), 0);
  // The old file was 0644, so the new one must not take over its mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  // The two names are t.tkt and reader.tkt. A third would be an intermediate file left behind by
  // the replacement.
  EXPECT_EQ(entries, 2u);

  // A folder that does not exist is reported by the return value; it is not created.
  EXPECT_FALSE(WriteTicketFile("missing/t.tkt", "x"));
}

// Gives each test a fresh directory with a matching certificate and encrypted key, a fixed clock
// and an HTTP double. The defaults lead to a successful in-process signature, so a test changes
// just what it is about.
class TicketRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
    const auto& pki = TestPki();
    Spit(cert_, Slurp(pki.user_cert));
    Spit(key_, Slurp(pki.user_key_encrypted));
    // Half an hour before midnight, so the expiry one hour later falls on the next day, and with
    // milliseconds that the TRA must not show.
    run_.clock.Set(LocalMillis(2024, 5, 10, 23, 30, 15, 250));
    // No PKCS#12 file of this name exists, so the PEM files written above must be enough; tests of
    // the extraction name a real one.
    run_.params.pfx_file = "absent.p12";
    run_.params.pfx_password = test::kPkiPassword;
    run_.settings.wsaa_host_homo = "wsaahomo.example";
    // Answers requests for which a test has queued nothing, so tests about signing or files need
    // not supply an answer.
    run_.http.set_fallback([](const test::RecordedRequest&) { return std::string(kAnswer); });
  }

  // A request for the padron service's older id, stored into ticket_file.
  std::optional<SoapReply> Request(const std::string& ticket_file = "t.tkt") {
    // An empty result means the request was stopped before anything was sent, after its box. A
    // transport failure instead comes back as a reply whose failure is set.
    return RequestTicket(run_.run(), kCuit, kDefaultService, ticket_file);
  }
  // WSAA's answer to a request that reached it.
  std::optional<std::string> Answer(const std::string& ticket_file = "t.tkt") {
    std::optional<SoapReply> reply = Request(ticket_file);
    // Folds both kinds of failure into an empty result; tests that must tell them apart call
    // Request instead.
    if (!reply || reply->failure) return std::nullopt;
    return reply->answer;
  }

  // The base64 text that the last loginCms request carried.
  std::string SentCms() const {
    if (run_.http.requests().empty()) return "<no request>";
    const std::string& body = run_.http.requests().back().body;
    // The markers returned below for a missing request or element cannot equal a base64 text, so a
    // comparison fails with a readable reason. The 5 skips the length of the opening tag.
    size_t begin = body.find("<in0>");
    size_t end = body.find("</in0>");
    if (begin == std::string::npos || end == std::string::npos) return "<no in0>";
    return body.substr(begin + 5, end - begin - 5);
  }

  // A stand-in for the openssl tool that records what it was given and exits with FAKE_EXIT.
  void InstallFakeOpenssl() {
    // The script copies the password file and notes the modes of that file and its folder while it
    // runs, since both are gone afterwards. It calls cp, stat and env by full path because some
    // tests reduce PATH to this one folder. Its signature is the four bytes D, E, R and 0x1A, and
    // it writes to both output streams so that their order in a box can be checked.
    std::filesystem::create_directory("bin");
    Spit("bin/openssl",
         "#!/bin/sh\n"
         "printf '%s\\n' \"$@\" > args.txt\n"
         "/usr/bin/env > env.txt\n"
         "for a; do case $a in file:*) f=${a#file:}; /usr/bin/cp \"$f\" password.txt; "
         "/usr/bin/stat -c %a \"$f\" \"${f%/*}\" > password_modes.txt;; esac; done\n"
         "printf 'DER\\032' > firmado.tmp\n"
         "echo out; echo err >&2\n"
         "exit ${FAKE_EXIT:-0}\n");
    ::chmod("bin/openssl", 0755);
  }

  // RequestTicket is not given these names; it derives them from the CUIT and the environment, so
  // they must match its own naming.
  std::string cert_ = std::string(kCuit) + "_test.crt";
  std::string key_ = std::string(kCuit) + "_test.key";
  // Declared before run_, so the directory is destroyed after it and still exists while the run is
  // torn down.
  TempDir dir_;
  test::TestRun run_;
};

TEST_F(TicketRequestTest, WritesTheTraSendsItAndStoresTheTicket) {
  // Debug mode keeps the work files in the current folder, where the checks below can read them
  // after the request has ended.
  run_.params.debug = true;
  run_.http.Reply(TicketAnswer());
  const std::optional<std::string> answer = Answer();
  ASSERT_TRUE(answer) << run_.transcript();
  // With the clock at 23:30:15.250, the ticket request is valid from one hour before, 22:30:15, to
  // one hour after, 00:30:15 on the next day. Line ends are CRLF, and the signature covers them.
  EXPECT_EQ(Slurp("pedido_ticket.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<loginTicketRequest version=\"1.0\">\r\n"
            "  <header>\r\n"
            "    <destination>cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239</destination>\r\n"
            "    <uniqueId>1416875199</uniqueId>\r\n"
            "    <generationTime>2024-05-10T22:30:15</generationTime>\r\n"
            "    <expirationTime>2024-05-11T00:30:15</expirationTime>\r\n"
            "  </header>\r\n"
            "  <service>ws_sr_padron_a5</service>\r\n"
            "</loginTicketRequest>\r\n");
  ASSERT_EQ(run_.http.requests().size(), 1u);
  EXPECT_EQ(run_.http.requests()[0].url, kWsaaUrl);
  EXPECT_EQ(SentCms(), Base64(Slurp("firmado.tmp")));
  EXPECT_EQ(*answer, TicketAnswer());
  EXPECT_EQ(Slurp("t.tkt"), TicketAnswer() + "\x1A");
  EXPECT_EQ(run_.transcript(), "");
}

// A refusal, an error page or an empty body must not take the place of a ticket that AFIP may
// still honour: the caller judges it as it came.
TEST_F(TicketRequestTest, AnswerWithoutATicketIsReturnedButNeverStored) {
  const std::string fault = test::AfipFixture("wsaa_fault_cms_bad_indented.xml");
  const std::string ticket = TicketAnswer();
  const std::string answers[] = {
      kAnswer,
      "",
      fault,
      ReplaceAll(ticket, "<sign>S</sign>", "<sign> </sign>"),
      ReplaceAll(ticket, "<expirationTime>", "<expiration>"),
      ticket.substr(0, 1199),
  };
  for (const std::string& given : answers) {
    SCOPED_TRACE(given.substr(0, 60));
    for (bool stored_before : {false, true}) {
      RemoveFile("t.tkt");
      if (stored_before) Spit("t.tkt", "previous ticket");
      run_.http.Reply(given);
      const std::optional<std::string> answer = Answer();
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, given);
      EXPECT_EQ(FileExists("t.tkt"), stored_before);
      EXPECT_EQ(Slurp("t.tkt"), stored_before ? "previous ticket" : "");
    }
  }
}

TEST_F(TicketRequestTest, TraCarriesTheEnvironmentAsItStands) {
  // The times "G" and "E" show that BuildTra inserts its arguments as given and does not parse or
  // check them.
  const std::string tra =
      BuildTra("cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239", "ws_sr_constancia_inscripcion", "G", "E");
  EXPECT_EQ(tra,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n  <header>\r\n"
            "    <destination>cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239</destination>\r\n"
            "    <uniqueId>1416875199</uniqueId>\r\n    <generationTime>G</generationTime>\r\n"
            "    <expirationTime>E</expirationTime>\r\n  </header>\r\n"
            "  <service>ws_sr_constancia_inscripcion</service>\r\n</loginTicketRequest>\r\n");
}

TEST_F(TicketRequestTest, BothRoutesProduceAVerifiableSignature) {
  const auto& pki = TestPki();
  struct Case {
    bool external;
    std::string password;
  };
  const Case cases[] = {
      {false, test::kPkiPassword},
      {true, test::kPkiPassword},
      {false, ""},
      {true, ""},
  };
  run_.params.debug = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.external ? "openssl" : "in-process") + " password " + c.password);
    run_.params.external_signing = c.external;
    RemoveFile("firmado.tmp");
    RemoveFile("comando.bat");
    run_.params.pfx_password = c.password;
    Spit(key_, Slurp(c.password.empty() ? pki.user_key : pki.user_key_encrypted));
    ASSERT_TRUE(Answer()) << run_.transcript();
    EXPECT_EQ(VerifyCms("firmado.tmp", pki.ca_cert, "content.out"), 0);
    EXPECT_EQ(Slurp("content.out"), Slurp("pedido_ticket.xml"));
    EXPECT_EQ(SentCms(), Base64(Slurp("firmado.tmp")));
    EXPECT_EQ(Slurp("comando.bat"),
              c.external ? OpensslSignCommandLine({kTraFile, kSignedTraFile, cert_, key_}, c.password) + "\r\n"
                         : std::string());
  }
  EXPECT_EQ(run_.transcript(), "");
}

// The signed TRA gets a ticket in the user's name to whoever posts it in time: owner-only while it
// exists, and gone on every way out of the request unless debug mode keeps it, the fault raised
// when no request can be made at all included. Outside debug mode the work files live in a folder
// of the request's own, and files of those names in the current folder (another run's) are
// neither read nor replaced nor removed.
TEST_F(TicketRequestTest, WorkFilesAreOwnerOnlyAndGoOnEveryWayOut) {
  enum class End { kAnswered, kTransportFailure, kNoRequest, kSigningFailure };
  const auto& pki = TestPki();
  std::filesystem::create_directory("tmp");
  ScopedEnv tmpdir("TMPDIR", dir_.path() + "/tmp");
  for (bool debug : {false, true}) {
    for (std::optional<std::string> route : {std::optional<std::string>(), std::optional<std::string>("openssl")}) {
      for (End end : {End::kAnswered, End::kTransportFailure, End::kNoRequest, End::kSigningFailure}) {
        SCOPED_TRACE(std::string(debug ? "debug " : "") + route.value_or("in-process") + " end " +
                     std::to_string(static_cast<int>(end)));
        run_.params.external_signing = route.has_value();
        run_.params.debug = debug;
        // Left world-readable by an earlier debug run.
        Spit("firmado.tmp", "old signature");
        Spit("pedido_ticket.xml", "old request");
        ::chmod("firmado.tmp", 0644);
        ::chmod("pedido_ticket.xml", 0644);
        Spit(key_, Slurp(end == End::kSigningFailure ? pki.other_key : pki.user_key_encrypted));
        std::string folder;  // where the work files were while WSAA was asked
        unsigned folder_mode = 0, tra_mode = 0, signed_mode = 0;
        if (end == End::kTransportFailure) {
          run_.http.FailSend(28, "Timeout was reached", HttpFailure::kTimeout);
          const std::optional<SoapReply> reply = Request();
          ASSERT_TRUE(reply);
          EXPECT_TRUE(reply->failure);
        } else if (end == End::kNoRequest) {
          run_.http.set_create_fails(true);
          EXPECT_THROW(Request(), FaultError);
          run_.http.set_create_fails(false);
        } else if (end == End::kAnswered) {
          run_.http.ReplyWith([&](const test::RecordedRequest&) {
            for (const auto& entry : std::filesystem::directory_iterator("tmp")) folder = entry.path().string() + "/";
            if (debug) folder.clear();
            folder_mode = Mode(folder.empty() ? "." : folder.c_str());
            tra_mode = Mode((folder + "pedido_ticket.xml").c_str());
            signed_mode = Mode((folder + "firmado.tmp").c_str());
            EXPECT_EQ(SentCms(), Base64(Slurp(folder + "firmado.tmp")));
            return std::string(kAnswer);
          });
          EXPECT_TRUE(Answer());
        } else {
          EXPECT_FALSE(Request());
        }
        if (end == End::kAnswered) {
          if (!debug) {
            EXPECT_EQ(folder.rfind("tmp/vornpadron-work-", 0), 0u) << folder;
            EXPECT_EQ(folder_mode, 0700u);
          }
          EXPECT_EQ(tra_mode, 0600u);
          EXPECT_EQ(signed_mode, 0600u);
        }
        EXPECT_TRUE(std::filesystem::is_empty("tmp"));
        if (debug) {
          EXPECT_EQ(Mode("pedido_ticket.xml"), 0600u);
          EXPECT_EQ(Mode("firmado.tmp"), 0600u);
          EXPECT_NE(Slurp("firmado.tmp"), "old signature");
        } else {
          EXPECT_EQ(Slurp("pedido_ticket.xml"), "old request");
          EXPECT_EQ(Slurp("firmado.tmp"), "old signature");
          EXPECT_EQ(Mode("firmado.tmp"), 0644u);
        }
        EXPECT_FALSE(FileExists("comando.bat") && !debug);
        run_.Answers("");
      }
    }
  }
}

TEST_F(TicketRequestTest, ExternalToolGetsThePasswordOnlyInAFileOfItsOwn) {
  InstallFakeOpenssl();
  run_.params.external_signing = true;
  ScopedEnv path("PATH", dir_.path() + "/bin:" + std::getenv("PATH"));
  std::filesystem::create_directory("mis certs");
  run_.params.input_folder = "mis certs/";
  run_.params.debug = true;
  Spit("mis certs/20123456786_test.crt", "c");
  Spit("mis certs/20123456786_test.key", "k");

  std::filesystem::create_directory("tmp");
  ScopedEnv tmpdir("TMPDIR", dir_.file("tmp"));

  ASSERT_TRUE(Answer()) << run_.transcript();
  const std::string args = Slurp("args.txt");
  const std::string fixed =
      "smime\n-sign\n-in\npedido_ticket.xml\n-out\nfirmado.tmp\n-signer\nmis certs/20123456786_test.crt\n"
      "-inkey\nmis certs/20123456786_test.key\n-outform\nDER\n-nodetach\n-passin\nfile:" +
      dir_.file("tmp/vornpadron-work-");
  EXPECT_EQ(args.substr(0, fixed.size()), fixed);
  EXPECT_EQ(args.substr(args.size() - 11), "/clave.txt\n") << args;
  // One line per password option of the tool; nothing but the owner may reach it, and it is gone.
  EXPECT_EQ(Slurp("password.txt"), std::string(test::kPkiPassword) + "\n" + test::kPkiPassword + "\n");
  EXPECT_EQ(Slurp("password_modes.txt"), "600\n700\n");
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
  EXPECT_EQ(Slurp("env.txt").find(test::kPkiPassword), std::string::npos);
  EXPECT_EQ(Slurp("comando.bat"),
            "openssl smime -sign -in pedido_ticket.xml -out firmado.tmp -signer mis certs/20123456786_test.crt "
            "-inkey mis certs/20123456786_test.key -outform DER -nodetach -passin pass:********\r\n");
  // The signature is sent whole, its last byte 0x1A included.
  EXPECT_EQ(SentCms(), "REVSGg==");
}

// A key file is encrypted under the form of the password that opened the PKCS#12 file: its
// UTF-8 form, or (files from tools that took the bytes as they were, and key files written
// before the UTF-8 form was tried first) the bytes as typed. Both routes sign with either.
TEST_F(TicketRequestTest, BothRoutesOpenAKeyUnderEitherFormOfThePassword) {
  const std::string utf8 = "A\xC3\xB1o\xE2\x82\2542024";  // Año€2024
  const std::string cp1252 = "A\xF1o\2002024";
  run_.params.pfx_password = cp1252;
  for (const char* route : {"in-process", "openssl"}) {
    run_.params.external_signing = std::string(route) == "openssl";
    for (const std::string& key_password : {utf8, cp1252}) {
      SCOPED_TRACE(std::string(route) + (key_password == utf8 ? " UTF-8 key" : " cp1252 key"));
      ASSERT_EQ(test::RunTool({"openssl", "pkcs8", "-topk8", "-in", TestPki().user_key, "-out", key_, "-passout",
                               "pass:" + key_password}),
                0);
      run_.http.Reply(TicketAnswer());
      EXPECT_TRUE(Answer()) << run_.transcript();
      EXPECT_EQ(run_.transcript(), "");
      EXPECT_GT(SentCms().size(), 1000u);
    }
  }
}

TEST_F(TicketRequestTest, ExternalToolFailuresAreShownAndStopTheRequest) {
  InstallFakeOpenssl();
  run_.params.external_signing = true;
  struct Case {
    std::string path;
    const char* exit_code;
    std::string box;
  };
  const std::string fake_path = dir_.path() + "/bin";
  // There but not startable: its interpreter is missing.
  const std::string broken_path = dir_.path() + "/broken";
  std::filesystem::create_directory(broken_path);
  Spit(broken_path + "/openssl", "#!/nonexistent/interpreter\n");
  ::chmod((broken_path + "/openssl").c_str(), 0755);
  const Case cases[] = {
      {fake_path, "2",
       "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n    2 FILE NOT FOUND\r\n"
       "ERROR DE CONTRASE\321A EN CERTIFICADO DIGITAL\r\nout\n\r\nerr\n"},
      {fake_path, "1",
       "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n    1 INVALID FUNCTION NUMBER\r\nout\n\r\nerr\n"},
      {fake_path, "99",
       "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n   99 ERROR INDETERMINADO\r\nout\n\r\nerr\n"},
      {dir_.path() + "/nowhere", "0",
       "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n   -1 ERROR INDETERMINADO\r\n"
       "FALTA OPENSSL.EXE O NO ESTA EN EL PATH\r\n\r\n"},
      {broken_path, "0",
       "ERROR OPENSSL.EXE AL SOLICITAR TICKET DE ACCESO \r\n   -1 ERROR INDETERMINADO\r\n"
       "NO SE PUDO INICIAR " +
           broken_path + "/openssl\r\n\r\n"},
  };
  Spit("t.tkt", "previous ticket");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.exit_code);
    ScopedEnv path("PATH", c.path);
    ScopedEnv exit_code("FAKE_EXIT", c.exit_code);
    run_.Answers("");
    EXPECT_FALSE(Request());
    EXPECT_EQ(run_.transcript(), BoxLine("exclamation", kVersion, c.box));
  }
  EXPECT_EQ(Slurp("t.tkt"), "previous ticket");
  EXPECT_EQ(run_.http.requests().size(), 0u);
}

TEST_F(TicketRequestTest, InProcessFailureStopsTheRequest) {
  // The certificate stays the user's, so the mismatch is found while signing.
  Spit(key_, Slurp(TestPki().other_key));
  Spit("t.tkt", "previous ticket");
  EXPECT_FALSE(Request());
  EXPECT_EQ(run_.transcript(),
            BoxLine("exclamation", kVersion, "SIGNFILE: Clave privada no se corresponde con el certificado"));
  EXPECT_EQ(Slurp("t.tkt"), "previous ticket");
  EXPECT_EQ(run_.http.requests().size(), 0u);
}

// Debug mode writes the TRA in the current folder; otherwise it goes to a work folder, which cannot
// be made in a temporary folder that is not there.
TEST_F(TicketRequestTest, TraThatCannotBeWrittenStopsTheRequest) {
  // A directory of that name stops the debug case from creating its file there; the other case
  // fails earlier, for want of its work folder.
  std::filesystem::create_directory("pedido_ticket.xml");
  const std::string missing = dir_.path() + "/no existe";
  struct Case {
    bool debug;
    std::string box;
  };
  const Case cases[] = {
      {true, "NO SE PUDO CREAR PEDIDO_TICKET.XML"},
      {false, "NO SE PUDO CREAR PEDIDO_TICKET.XML\r\nEN " + missing},
  };
  // The trailing slash is not shown in the box, which names the folder without it.
  ScopedEnv tmpdir("TMPDIR", missing + "/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    run_.params.debug = c.debug;
    run_.Answers("");
    EXPECT_FALSE(Request());
    EXPECT_EQ(run_.transcript(), BoxLine("info", kVersion, c.box));
    EXPECT_EQ(run_.http.requests().size(), 0u);
  }
}

// WSAA will not issue another for hours: a ticket that cannot be kept still serves this run.
TEST_F(TicketRequestTest, TicketThatCannotBeStoredIsStillTheAnswer) {
  run_.http.Reply(TicketAnswer());
  EXPECT_EQ(Answer("missing/t.tkt"), TicketAnswer());
  EXPECT_EQ(run_.transcript(), BoxLine("info", kVersion, "NO SE PUDO GRABAR missing/t.tkt"));
  // A failed write does not lead to a second request.
  EXPECT_EQ(run_.http.requests().size(), 1u);
}

// Both end the run elsewhere; the ticket file must come out of it untouched. A transport failure
// is handed back with the call named; no request at all ends the run after its box.
TEST_F(TicketRequestTest, TransportFailureLeavesTheTicketAlone) {
  Spit("t.tkt", "previous ticket");
  run_.http.FailSend(28, "Timeout was reached", HttpFailure::kTimeout);
  const std::optional<SoapReply> reply = Request();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(reply->failure);
  EXPECT_EQ(reply->failure->subsystem, "HTTP");
  EXPECT_EQ(reply->failure->code, 28);
  EXPECT_EQ(reply->failure->description, "Timeout was reached");
  EXPECT_EQ(reply->failure->operation, std::string("LLAMARALWSAA: POST ") + kWsaaUrl);
  // Not yet shown to the user, which agrees with the empty transcript below; whoever receives the
  // reply still has to report it.
  EXPECT_FALSE(reply->failure->reported);
  EXPECT_EQ(run_.transcript(), "");

  run_.http.set_create_fails(true);
  try {
    Request();
    ADD_FAILURE() << "no fault raised";
  } catch (const FaultError& error) {
    // Here the box has already been shown, and the flag tells whoever catches the fault not to
    // show it a second time.
    EXPECT_TRUE(error.fault().reported);
  }
  EXPECT_EQ(run_.transcript(), BoxLine("info", "", "NO se Pudo Crear el Objeto oWSAA;se Cancela el Programa"));
  EXPECT_EQ(Slurp("t.tkt"), "previous ticket");
}

TEST_F(TicketRequestTest, NewerCertificateFileIsExtractedAgain) {
  const auto& pki = TestPki();
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    int pkcs12_age_seconds;  // relative to the PEM files
    bool extracted;
  };
  // A PKCS#12 file 60 seconds newer than the PEM files replaces them; one 60 seconds older leaves
  // them as they are, and the request signs with the other certificate and its matching key.
  const Case cases[] = {{"newer PKCS#12", 60, true}, {"older PKCS#12", -60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // PEM files of another certificate, so an extraction shows.
    Spit(cert_, Slurp(pki.other_cert));
    Spit(key_, Slurp(pki.other_key));
    Spit("user.p12", Slurp(pki.pfx_with_password));
    run_.params.pfx_file = "user.p12";
    // The age is set from the PEM file's own time, because files written moments apart could carry
    // equal times and leave the comparison to chance.
    fs::file_time_type pem_time = fs::last_write_time(cert_);
    fs::last_write_time("user.p12", pem_time + std::chrono::seconds(c.pkcs12_age_seconds));
    ASSERT_TRUE(Answer()) << run_.transcript();
    EXPECT_EQ(Slurp(cert_) != Slurp(pki.other_cert), c.extracted);
  }
}

// An empty PEM file is what a run killed while writing it leaves: as good as none.
TEST_F(TicketRequestTest, MissingOrEmptyPemFilesAreExtracted) {
  const std::string good_cert = Slurp(cert_);
  const std::string good_key = Slurp(key_);
  // Written before the loop writes the PEM files again, so it is not newer than they are and the
  // damage alone has to cause the extraction.
  Spit("user.p12", Slurp(TestPki().pfx_with_password));
  run_.params.pfx_file = "user.p12";
  const std::function<void()> damages[] = {[&] { RemoveFile(key_); }, [&] { Spit(key_, ""); },
                                           [&] { Spit(cert_, ""); }};
  for (size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    // Both files are restored before each kind of damage, so one case never depends on what the
    // previous one extracted.
    Spit(cert_, good_cert);
    Spit(key_, good_key);
    damages[i]();
    ASSERT_TRUE(Answer()) << run_.transcript();
    EXPECT_NE(Slurp(key_), "");
    EXPECT_NE(Slurp(cert_), "");
    // The requests add up over the loop: after the case with index 2 there must be exactly three,
    // one for each.
    EXPECT_EQ(run_.http.requests().size(), i + 1);
  }
}

}  // namespace
}  // namespace vorn
