// The real program in hostile folders, against the local AFIP simulator: special files where it
// reads, links where it writes, a disk that fills up, old results that cannot be removed. No run
// may hang, write through a link, leave a cut result behind or end with the status of success
// when its failure went unrecorded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

const std::string kT = kTitle;
const std::string kTicketProblem =
    "exclamation\t" + kT + "\tPROBLEMAS CON EL TICKET DE ACCESO...\\r\\nNO SE PUEDE CONTINUAR...";

// The queried taxpayer, silent, no certificate download, answer not kept; folders in and out.
std::string Line(const std::string& in, const std::string& out, const std::string& pdf = "N",
                 const std::string& keep_xml = "N") {
  return "0,,certif.pfx,S," + pdf + ",N," + kDemoTaxpayerCuit + "," + in + "," + out + ",," + keep_xml;
}

std::optional<std::string> FileBytes(const std::string& path) {
  if (!std::filesystem::exists(std::filesystem::symlink_status(path))) return std::nullopt;
  return Slurp(path);
}

bool IsLink(const std::string& path) { return std::filesystem::is_symlink(std::filesystem::symlink_status(path)); }
bool IsRegular(const std::string& path) {
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
}

// A file that only a careless write would reach (through a link to it).
void Victim(const std::string& path) { Spit(path, "not the program's\r\n"); }
void ExpectUntouched(const std::string& path) { EXPECT_EQ(FileBytes(path), "not the program's\r\n") << path; }

class FilesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Reference& ref = GetReference();
    if (!ref.error.empty()) GTEST_SKIP() << ref.error;
    ASSERT_TRUE(Sim().Reset());
  }
};

// A FIFO with no writer blocks a plain open for reading for ever.
TEST_F(FilesE2eTest, ASpecialFileInPlaceOfAnInputIsRefusedAtOnce) {
  struct Row {
    const char* name;
    std::string fifo;  // the file made a FIFO
    Ticket ticket;     // the ticket file before the run
    int exit_status;
    std::vector<std::string> boxes;  // a final "*" makes the line a prefix
    std::vector<std::string> errors;
  };
  const std::string fifo_ca = "ca.pem";
  const Row rows[] = {
      {"ticket",
       TicketName(),
       Ticket::kNone,
       0,
       {"yesno\t" + kT + "\tTICKET DE ACCESO INCORRECTO\\r\\n\\r\\n\\r\\n\\r\\n\\r\\n\\xbfDesea Reintentar?\tno",
        kTicketProblem},
       {"PROBLEMAS CON EL TICKET DE ACCESO"}},
      {"certificate PEM",
       CertName(),
       Ticket::kNone,
       0,
       {"exclamation\t" + kT + "\tSIGNFILE: Error al abrir crt " + CertName(), kTicketProblem},
       {"PROBLEMAS CON EL TICKET DE ACCESO"}},
      {"key PEM",
       KeyName(),
       Ticket::kNone,
       0,
       {"exclamation\t" + kT + "\tSIGNFILE: Error al abrir clave privada " + KeyName(), kTicketProblem},
       {"PROBLEMAS CON EL TICKET DE ACCESO"}},
      {"PKCS#12",
       "certif.pfx",
       Ticket::kValid,
       0,
       {"exclamation\t" + kT + "\tFALTA ARCHIVO CERTIFICADO\\r\\ncertif.pfx\\r\\nRUTA BUSCADA: *"},
       {"FALTA ARCHIVO CERTIFICADO"}},
      {"settings",
       "vornpadron.ini",
       Ticket::kValid,
       0,
       {"exclamation\t" + kT + "\tNO SE PUDO LEER vornpadron.ini"},
       {"NO SE PUDO LEER vornpadron.ini"}},
      {"CA file",
       fifo_ca,
       Ticket::kValid,
       1,
       {"stop\tProgram Error\tError HTTP/77\\r\\nno certificate can be read from the CA file " + fifo_ca + "*"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir(false);
    PrepareFolder(dir.path(), row.ticket);
    std::filesystem::remove(dir.file(row.fifo));
    ASSERT_EQ(::mkfifo(dir.file(row.fifo).c_str(), 0600), 0);
    EnvList env = Sim().ProgramEnvironment();
    if (row.fifo == fifo_ca) env = With(env, "VORNPADRON_CA_FILE", fifo_ca);

    const ProgramRun run = RunProgram({Line("", "")}, dir.path(), env, 20);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, row.exit_status);
    const std::vector<std::string> boxes = Lines(run.ui_log);
    ASSERT_EQ(boxes.size(), row.boxes.size()) << run.ui_log;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const std::string& want = row.boxes[i];
      if (want.ends_with("*")) {
        EXPECT_TRUE(boxes[i].starts_with(want.substr(0, want.size() - 1))) << boxes[i];
      } else {
        EXPECT_EQ(boxes[i], want);
      }
    }
    EXPECT_EQ(Lines(Slurp(dir.file("vorncuiterro.txt"))), row.errors);
    EXPECT_EQ(Sim().Count("padron"), 0);
    struct stat st {};
    EXPECT_EQ(::lstat(dir.file(row.fifo).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left as it was
    ASSERT_TRUE(Sim().Reset());
  }
}

TEST_F(FilesE2eTest, LinksAreReplacedAndNeverWrittenThrough) {
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kValid);
  std::filesystem::create_directories(dir.file("in"));
  std::filesystem::create_directories(dir.file("out"));
  std::filesystem::rename(dir.file(CertName()), dir.file("in/" + CertName()));
  std::filesystem::rename(dir.file(KeyName()), dir.file("in/" + KeyName()));
  std::filesystem::rename(dir.file(TicketName()), dir.file("out/" + TicketName()));
  const std::string cuit = kDemoTaxpayerCuit;
  const std::string dump = "in/respuestaa5_" + cuit + ".xml";
  const std::string pdf = "out/constancia_" + cuit + ".pdf";
  // In the output folder a dangling link and a live one; in the input folder a live one.
  std::filesystem::create_symlink("../made-by-the-program", dir.file("out/vorncuit.csv"));
  Victim(dir.file("victim-taxes"));
  std::filesystem::create_symlink("../victim-taxes", dir.file("out/vorncuitimp.csv"));
  Victim(dir.file("victim-dump"));
  std::filesystem::create_symlink("../victim-dump", dir.file(dump));
  Victim(dir.file("victim-pdf"));
  std::filesystem::create_symlink("../victim-pdf", dir.file(pdf));

  ProgramRun run = RunProgram({Line("in", "out", "S", "S")}, dir.path(), Sim().ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 0) << run.ui_log;
  EXPECT_EQ(run.ui_log, "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("made-by-the-program")));
  for (const char* victim : {"victim-taxes", "victim-dump", "victim-pdf"}) ExpectUntouched(dir.file(victim));
  for (const std::string& result : {std::string("out/vorncuit.csv"), std::string("out/vorncuitimp.csv"), dump, pdf})
    EXPECT_TRUE(IsRegular(dir.file(result))) << result;
  EXPECT_EQ(Slurp(dir.file("out/vorncuit.csv")), GetReference().record_csv);
  EXPECT_EQ(Slurp(dir.file("out/vorncuitimp.csv")), GetReference().tax_csv);

  // Debug mode: the request dump in the input folder, the transport and flattening dumps in the
  // current one. A link there stays a link and its target is not written.
  const std::string request_dump = "in/pedidoa5_" + cuit + ".xml";
  Victim(dir.file("victim-request"));
  std::filesystem::create_symlink("../victim-request", dir.file(request_dump));
  Victim(dir.file("victim-raw"));
  std::filesystem::create_symlink("victim-raw", dir.file("rawresponse.txt"));
  std::filesystem::create_symlink("made-by-the-program", dir.file("valores.txt"));
  EnvList debug = With(With(Sim().ProgramEnvironment(), "DEBUG", "si"), "VORNPADRON_UI_ANSWERS", "yes");
  run = RunProgram({Line("in", "out")}, dir.path(), debug);
  EXPECT_EQ(run.exit_status, 0) << run.ui_log;
  EXPECT_EQ(Sim().Count("padron"), 2);
  ExpectUntouched(dir.file("victim-request"));
  ExpectUntouched(dir.file("victim-raw"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("made-by-the-program")));
  EXPECT_TRUE(IsRegular(dir.file(request_dump)));
  EXPECT_TRUE(IsLink(dir.file("rawresponse.txt")));

  // A failure: the error file takes the place of a dangling link to it.
  std::filesystem::create_symlink("../made-by-the-program", dir.file("out/vorncuiterro.txt"));
  std::filesystem::remove(dir.file("certif.pfx"));
  run = RunProgram({Line("in", "out")}, dir.path(), Sim().ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("made-by-the-program")));
  EXPECT_TRUE(IsRegular(dir.file("out/vorncuiterro.txt")));
  EXPECT_EQ(Slurp(dir.file("out/vorncuiterro.txt")), "FALTA ARCHIVO CERTIFICADO\r\n");
}

// The previous results stay when they cannot be removed; a failure that the error file cannot
// take is recorded nowhere. Either way a caller must not read the run as a success.
TEST_F(FilesE2eTest, OldResultsOrAnUnrecordedFailureEndWithStatusOne) {
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kValid);
  // A folder in place of the record file: it cannot be removed as a file, whoever runs the test.
  std::filesystem::create_directories(dir.file("out/vorncuit.csv"));
  Spit(dir.file("out/vorncuit.csv/keep"), "x");
  ProgramRun run = RunProgram({Line("", "out")}, dir.path(), Sim().ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.ui_log, "exclamation\t\tERROR    5 ACCESS DENIED\\r\\nAL BORRAR ARCHIVO out/vorncuit.csv\n");
  EXPECT_EQ(Slurp(dir.file("out/vorncuiterro.txt")), "ERROR    5 ACCESS DENIED AL BORRAR out/vorncuit.csv\r\n");
  EXPECT_EQ(Sim().Count("padron"), 0);

  // No output folder, so no error file; the certificate is missing.
  std::filesystem::remove(dir.file("certif.pfx"));
  run = RunProgram({Line("", "gone")}, dir.path(), Sim().ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.ui_log, "exclamation\t" + kT + "\tFALTA ARCHIVO CERTIFICADO\\r\\ncertif.pfx\\r\\nRUTA BUSCADA: " +
                            std::filesystem::canonical(dir.path()).string() + "/certif.pfx\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
}

// Results put in place while the run waits for AFIP (by another local user, say: world-writable,
// a forged line first, a hard link to someone else's file) are replaced by the run's own, which
// have the mode the program gives every result; nothing is written through them.
TEST_F(FilesE2eTest, ResultsPlantedWhileTheRunWaitsAreReplaced) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::string forged = "forged line\r\n";
  const struct {
    const char* name;
    std::string cuit;
    std::vector<std::string> forged;  // planted with a forged line, world-writable
    std::string linked;               // planted as a hard link to a victim, if any
    std::string record_csv, tax_csv;  // what the run leaves
  } kCases[] = {
      {"a taxpayer's records",
       kDemoTaxpayerCuit,
       {"vorncuit.csv"},
       "vorncuitimp.csv",
       GetReference().record_csv,
       GetReference().tax_csv},
      {"an unknown CUIT's error line", "20999999990", {"vorncuiterro.txt"}, "", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kValid);
    Victim(dir.file("victim"));
    ASSERT_TRUE(Sim().SetFault("padron", "delay", "2", 1));
    BackgroundRun background(ProgramPath(), {"0,,certif.pfx,S,N,N," + c.cuit}, dir.path(), Sim().ProgramEnvironment());
    ASSERT_TRUE(background.started()) << background.error();
    ASSERT_TRUE(WaitUntil([] { return Sim().Count("padron") == 1; }, std::chrono::seconds(20)));
    for (const std::string& name : c.forged) {
      Spit(dir.file(name), forged);
      ASSERT_EQ(::chmod(dir.file(name).c_str(), 0666), 0);
    }
    if (!c.linked.empty()) std::filesystem::create_hard_link(dir.file("victim"), dir.file(c.linked));
    const ProgramRun run = background.Wait();
    EXPECT_EQ(run.exit_status, 0) << run.output;

    ExpectUntouched(dir.file("victim"));
    EXPECT_EQ(FileBytes(dir.file("vorncuit.csv")).value_or(""), c.record_csv);
    EXPECT_EQ(FileBytes(dir.file("vorncuitimp.csv")).value_or(""), c.tax_csv);
    if (c.record_csv.empty()) {
      const std::string errors = Slurp(dir.file("vorncuiterro.txt"));
      EXPECT_EQ(errors.find("forged"), std::string::npos) << errors;
      EXPECT_NE(errors.find("No existe persona"), std::string::npos) << errors;
    }
    for (const char* result : {"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"}) {
      struct stat st {};
      if (::lstat(dir.file(result).c_str(), &st) != 0) continue;
      EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask) << result;
      EXPECT_EQ(st.st_nlink, 1u) << result;
    }
    ASSERT_TRUE(Sim().Reset());
  }
}

TEST_F(FilesE2eTest, AResultCutByAFullDiskIsRemovedAndReported) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  const Reference& ref = GetReference();
  const std::string cuit = kDemoTaxpayerCuit;
  const std::string dump = "respuestaa5_" + cuit + ".xml";
  const std::string pdf = "constancia_" + cuit + ".pdf";
  // A certificate far larger than every other file of the run.
  const std::string certificate = "%PDF-1.4\n" + std::string(9000, 'p') + "\n%%EOF\n";
  ASSERT_GT(ref.record_csv.size(), 100u);  // the record line does not fit into 100 bytes

  struct Row {
    const char* name;
    long limit;
    std::string line;
    std::string unsaved;  // the file reported; empty: not even the error file can be written
    bool records;         // the CSV files are as in the reference run
  };
  const Row rows[] = {
      {"record file", 100, Line("", ""), "vorncuit.csv", false},
      {"answer dump", 1000, Line("", "", "N", "S"), dump, true},
      {"certificate", 4096, Line("", "", "S"), pdf, true},
      {"record file and error file", 20, Line("", ""), "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kValid);
    Spit(dir.file(dump), "an older answer");
    Spit(dir.file(pdf), "an older certificate");
    ASSERT_TRUE(Sim().SetAnswer("constancia", certificate, "application/pdf", 200, 1));

    const ProgramRun run = RunOnAFullDisk(row.limit, row.line, dir.path(), Sim().ProgramEnvironment());
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(Sim().Count("padron"), 1);
    if (row.unsaved.empty()) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_FALSE(std::filesystem::exists(dir.file("vorncuiterro.txt")));  // not even a part of a line
    } else {
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_EQ(run.ui_log, "info\t" + kT + "\tNO SE PUDO GRABAR " + row.unsaved + "\n");
      EXPECT_EQ(Slurp(dir.file("vorncuiterro.txt")), "NO SE PUDO GRABAR " + row.unsaved + "\r\n");
      EXPECT_FALSE(std::filesystem::exists(dir.file(row.unsaved)));
    }
    if (row.records) {
      EXPECT_EQ(Slurp(dir.file("vorncuit.csv")), ref.record_csv);
      EXPECT_EQ(Slurp(dir.file("vorncuitimp.csv")), ref.tax_csv);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir.file("vorncuit.csv")));
      EXPECT_FALSE(std::filesystem::exists(dir.file("vorncuitimp.csv")));
    }
    // Nothing half-written stays: no temporary file beside the results.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with(dump + ".") || name.starts_with(pdf + ".")) << name;
    }
    ASSERT_TRUE(Sim().Reset());
  }
}

}  // namespace
}  // namespace vorn::test::e2e
