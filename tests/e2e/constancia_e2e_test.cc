// The real vornpadron asked for the registration certificate, against the local AFIP simulator:
// the PDF file, the request on the wire, the error page and a refused connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "common/text.h"
#include "platform/dialogs_script.h"
#include "support/box_line.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// Each test starts the real program through Query and then compares three traces of the run: the
// log of dialog boxes, the files in "out", and the requests the simulator received. SetUp resets
// the simulator, so a canned answer has to be set after it and before Query. The work folder is
// shared by the whole suite, so files in "out" outlive a test; tests that depend on an absent or
// older download remove or plant it first.
constexpr char kTitle[] = "VORNPADRON 2.0 20200922";

std::string Box(const std::string& kind, const std::string& title, const std::string& text) {
  return test::BoxLine(kind, title, text);
}

// A missing file gives nullopt and an empty one gives "", so a test can tell "never written" from
// "written with nothing in it".
std::optional<std::string> FileBytes(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return Slurp(path);
}

// A loopback port that refuses connections for as long as the object lives: bound, never listening.
class RefusingPort {
 public:
  // The zeroed address asks for port 0, so the kernel picks a free one at bind and getsockname
  // reads it back. If a step fails, port_ stays 0, which the test checks before using it.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
      port_ = ntohs(address.sin_port);
  }
  // Until this close the port stays taken, so no other process can start listening on it while a
  // test expects a refusal.
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

class ConstanciaEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { work_ = std::make_unique<TempDir>(false); }
  static void TearDownTestSuite() { work_.reset(); }

  // A missing binary or a simulator that did not start skips the test; a simulator that runs but
  // refuses a command fails it. The reset also matters to the tests that expect exact request
  // counts, since the simulator is shared.
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    sim_ = &SimHarness::Shared();
    if (!sim_->ok()) GTEST_SKIP() << sim_->error();
    ASSERT_TRUE(sim_->Reset());
    ASSERT_TRUE(sim_->Configure("already_window=-1"));
    // This certificate has no password, which fits the line built by Query: it stops at the ninth
    // field and gives none.
    Spit(work_->file("certif.pfx"), Slurp(sim_->certs().user_nopass_pfx));
    ::mkdir(work_->file("out").c_str(), 0755);
  }

  // Silent, a downloaded certificate never opened, results in the folder "out".
  ProgramRun Query(const std::string& mode, const std::string& genera_pdf, const std::string& cuit,
                   const std::string& constancia_host = "") {
    // The list is the call's own copy, so redirecting the host affects this run alone. The value
    // is replaced in place: the key has to be in the list already, or the run would keep the
    // simulator's address.
    EnvList env = sim_->ProgramEnvironment();
    if (!constancia_host.empty())
      for (auto& [key, value] : env)
        if (key == "VORNPADRON_CONSTANCIA_HOST") value = constancia_host;
    // Query("0", "S", "20111111112") gives "0,,certif.pfx,S,S,N,20111111112,,out".
    const std::string line = mode + ",,certif.pfx,S," + genera_pdf + ",N," + cuit + ",,out";
    ProgramRun run = RunProgram({line}, work_->path(), env);
    // These are EXPECT and not ASSERT because the method returns a value. They hold for failed
    // downloads too: the program still exits with 0 and prints nothing, and reports through boxes
    // and files.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    return run;
  }

  std::string Out(const std::string& name) const { return work_->file("out/" + name); }

  static std::unique_ptr<TempDir> work_;
  SimHarness* sim_ = nullptr;
};

// The static member needs this definition outside the class; it stays null until SetUpTestSuite
// fills it.
std::unique_ptr<TempDir> ConstanciaEndToEnd::work_;

TEST_F(ConstanciaEndToEnd, BodyIsSavedWithCrLfInPlaceOfTheOldFile) {
  // Binary bytes that a text path would lose: NUL, a lone CR, 0x1A and bytes from 0x80 up.
  std::string pdf = std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n") + std::string("a\0b\rc\x1A\xFF", 7);
  // The body is now 9 + 6 + 7 + 1200 + 7 = 1229 bytes. The explicit length 7 above keeps the part
  // after the NUL, where a plain literal would stop.
  pdf += std::string(1200, 'x') + "\n%%EOF\n";
  ASSERT_TRUE(sim_->SetAnswer("constancia", pdf, "application/pdf", 200, 1));
  Spit(Out("constancia_20111111112.pdf"), std::string(5000, 'o'));  // an older, longer download

  const ProgramRun run = Query("0", "S", "20111111112");
  EXPECT_EQ(run.ui_log, "");
  // The saved file is the body plus CR LF, 1231 bytes. The old one had 5000, so a file overwritten
  // without being cut would show a tail of 'o'.
  EXPECT_EQ(FileBytes(Out("constancia_20111111112.pdf")), pdf + "\r\n");
  EXPECT_EQ(FileBytes(Out("vorncuiterro.txt")), std::nullopt);
  EXPECT_TRUE(FileBytes(Out("vorncuit.csv")));  // the query's own results are there too

  const SimRequest sent = sim_->LastRequest("constancia");
  // The whole head is compared, so an added, missing or reordered header fails here, as does a
  // different letter case.
  EXPECT_EQ(sent.head, "GET /sr-padron/v1/constancia/20111111112 HTTP/1.1\r\nHost: " + sim_->host() +
                           "\r\nUser-agent: Mozilla/3.0 compatible\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(sent.body, "");
}

// A download needs "S" in the fifth field and either production or a CUIT ending in 2. The last
// row meets both alternatives, so only its "N" holds the download back.
TEST_F(ConstanciaEndToEnd, DownloadedWhenAskedInProductionOrForACuitEndingIn2) {
  const struct {
    const char* mode;  // position 1: "1" production, "0" homologation
    const char* genera_pdf;
    const char* cuit;
    bool downloaded;
  } kCases[] = {
      {"0", "S", "30666666662", true},
      {"1", "S", "30777777773", true},
      {"0", "S", "30777777773", false},
      {"1", "N", "30666666662", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.genera_pdf + " " + c.cuit);
    // CUITs repeat between rows: 30777777773 is downloaded in the second and must not be in the
    // third. Without the removal the earlier file would pass for this run's.
    const std::string file = Out(std::string("constancia_") + c.cuit + ".pdf");
    ::unlink(file.c_str());
    // The simulator is reset once per test, not per row, so each row measures the increase.
    const long before = sim_->Count("constancia");
    const ProgramRun run = Query(c.mode, c.genera_pdf, c.cuit);
    EXPECT_EQ(run.ui_log, "");
    EXPECT_EQ(sim_->Count("constancia") - before, c.downloaded ? 1 : 0);
    const std::optional<std::string> saved = FileBytes(file);
    // An ASSERT, so that the rows without a download leave by the continue and the lines below can
    // read the value.
    ASSERT_EQ(saved.has_value(), c.downloaded);
    if (!saved) continue;
    // The simulator's one-page certificate for that taxpayer.
    EXPECT_TRUE(saved->starts_with("%PDF-1.4\n")) << *saved;
    EXPECT_TRUE(saved->ends_with("%%EOF\n\r\n")) << *saved;
    EXPECT_NE(saved->find(std::string("CUIT: ") + c.cuit), std::string::npos) << *saved;
  }
}

TEST_F(ConstanciaEndToEnd, ErrorPageIsReportedEvenWhenSilent) {
  // Unknown to the padron and to the certificate service, which answers its 404 page.
  const std::string kCuit = "20000000002";
  const ProgramRun run = Query("0", "S", kCuit);
  const std::string kPage =
      "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
      "<p>The requested URL was not found on this server.</p></body></html>";
  EXPECT_EQ(sim_->Count("constancia"), 1);
  // The text is in a single-byte encoding, where \xF3 is the accented o. The box puts CR LF
  // between the CUIT and the page; the error file below joins them directly.
  EXPECT_EQ(run.ui_log,
            Box("exclamation", kTitle, "Error al traer Constancia de Inscripci\xF3n " + kCuit + "\r\n" + kPage));
  EXPECT_EQ(FileBytes(Out("vorncuiterro.txt")),
            "ERROR FAULTSTRING: No existe persona con ese Id\r\n"
            "ERROR AL TRAER CONSTANCIA DE INSCRIPCION " +
                kCuit + kPage + "\r\n");
  EXPECT_EQ(FileBytes(Out("constancia_" + kCuit + ".pdf")), std::nullopt);
}

// A body is saved only if the status is good and the content is a PDF. The rows break the second
// condition, both, and the first: 200 with HTML, 500 with HTML, 404 with a PDF.
TEST_F(ConstanciaEndToEnd, OnlyAPdfIsSavedAndAFailedDownloadLeavesNoPdfBehind) {
  const std::string kCuit = "20111111112";
  const std::string page = "<html><body><h1>Servicio no disponible</h1>" + std::string(3000, '.') + "</body></html>";
  const std::string pdf = "%PDF-1.4\n" + std::string(2000, 'p') + "\n%%EOF\n";
  const struct {
    int status;
    // A reference to one of the two strings above, which outlive the table.
    const std::string& body;
  } kCases[] = {{200, page}, {500, page}, {404, pdf}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    ASSERT_TRUE(sim_->SetAnswer("constancia", c.body, c.status == 404 ? "application/pdf" : "text/html", c.status, 1));
    // Planted again in every round, because the run before it is expected to have removed it.
    Spit(Out("constancia_" + kCuit + ".pdf"), pdf);  // an older download of the same CUIT

    const ProgramRun run = Query("0", "S", kCuit);
    // The server's page on one line: its line breaks are blanks.
    const std::string shown = BlankControlBytes(c.body);
    EXPECT_EQ(run.ui_log,
              Box("exclamation", kTitle, "Error al traer Constancia de Inscripci\xF3n " + kCuit + "\r\n" + shown));
    EXPECT_EQ(FileBytes(Out("vorncuiterro.txt")), "ERROR AL TRAER CONSTANCIA DE INSCRIPCION " + kCuit + shown + "\r\n");
    EXPECT_EQ(FileBytes(Out("constancia_" + kCuit + ".pdf")), std::nullopt);
    EXPECT_TRUE(FileBytes(Out("vorncuit.csv")));
  }
}

TEST_F(ConstanciaEndToEnd, RefusedConnectionIsReportedThenRecovered) {
  RefusingPort closed;
  ASSERT_GT(closed.port(), 0);
  const std::string kCuit = "20111111112";
  ::unlink(Out("constancia_" + kCuit + ".pdf").c_str());
  // Only the certificate host is redirected. The padron query still reaches the simulator, which
  // is why vorncuit.csv is expected below.
  const ProgramRun run = Query("0", "S", kCuit, "127.0.0.1:" + std::to_string(closed.port()));

  // The transport's own wording goes into the first box and line unchanged; take it from the line.
  const std::optional<std::string> errors = FileBytes(Out("vorncuiterro.txt"));
  ASSERT_TRUE(errors);
  std::smatch found;
  // Group 1 takes the first line's text up to its CR LF. The expected file and boxes are then
  // built from it, so the test does not depend on the wording of the transport library.
  ASSERT_TRUE(std::regex_search(*errors, found, std::regex("^ERROR EN PDF: ([^\r\n]*)\r\n"))) << *errors;
  const std::string reason = found[1];
  EXPECT_NE(reason.find(std::to_string(closed.port())), std::string::npos) << reason;

  EXPECT_EQ(*errors, "ERROR EN PDF: " + reason +
                         "\r\n"
                         "ERROR INDETERMINADO EN PDF AL RECUPERAR DATOS " +
                         kCuit +
                         "\r\n"
                         "ERROR AL TRAER CONSTANCIA DE INSCRIPCION " +
                         kCuit + "\r\n");
  // One refusal gives three boxes, in the same order as the three lines of the error file. The
  // last ends in CR LF with nothing after it, as no page was received.
  EXPECT_EQ(run.ui_log,
            Box("exclamation", kTitle, "Error de conexi\xF3n:\r\n" + reason) +
                Box("alert", "", "ERROR AL RECUPERAR DATOS;" + kCuit) +
                Box("exclamation", kTitle, "Error al traer Constancia de Inscripci\xF3n " + kCuit + "\r\n"));
  EXPECT_EQ(FileBytes(Out("constancia_" + kCuit + ".pdf")), std::nullopt);
  EXPECT_TRUE(FileBytes(Out("vorncuit.csv")));
  EXPECT_EQ(sim_->Count("constancia"), 0);
}

}  // namespace
}  // namespace vorn::test
