// List runs (position 7 "@FILE") of the real vornpadron against the simulator's synthetic
// population: requests of 250 CUITs, results in the file's order, a failed request reported for
// its CUITs only, records byte for byte those of single queries, a refused token renewed once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/cuit.h"
#include "common/text.h"
#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/box_line.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace vorn::test {
namespace {

constexpr char kListService[] = "ws_sr_constancia_inscripcion";
constexpr char kUnknownLine[] = " ERROR CONSTANCIA: No existe persona con ese Id";

// n CUITs with valid check digits, natural and legal persons mixed.
std::vector<std::string> ValidCuits(size_t n, int seed) {
  std::vector<std::string> cuits;
  for (int i = 0; cuits.size() < n; ++i) {
    const std::string ten = (i % 5 == 0 ? "30" : "20") + std::to_string(20000000 + seed * 100000 + i * 37);
    if (const std::optional<int> digit = CuitCheckDigit(ten)) cuits.push_back(ten + std::to_string(*digit));
  }
  return cuits;
}

// A CUIT of 11 digits whose check digit is wrong: the simulator knows no such taxpayer.
std::string Unknown(const std::string& valid) {
  std::string cuit = valid;
  cuit[10] = static_cast<char>('0' + (cuit[10] - '0' + 1) % 10);
  return cuit;
}

// "20-12345678-9": how people write them.
std::string Dashed(const std::string& cuit) {
  return cuit.substr(0, 2) + "-" + cuit.substr(2, 8) + "-" + cuit.substr(10);
}

std::string Field(const std::string& line, int n) {
  size_t from = 0;
  for (int i = 0; i < n; ++i) from = line.find(',', from) + 1;
  return line.substr(from, line.find(',', from) - from);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Not silent, the list in lista.txt; keep_answers: position 11.
std::string ListLine(bool keep_answers = false) {
  return std::string("0,,certif.pfx,N,N,N,@lista.txt,,out") + (keep_answers ? ",,S" : "");
}

std::string Box(const std::string& kind, const std::string& text) { return BoxLine(kind, e2e::kTitle, text); }

struct ListOutcome {
  ProgramRun run;
  std::vector<std::string> records, taxes, errors;  // lines without their CR LF
  long padron = 0, wsaa = 0, connections = 0;       // during the run
};

class ListEndToEnd : public ::testing::Test {
 protected:
  static SimHarness& Sim() {
    static SimHarness sim({"--already-window", "-1", "--synthetic"});
    return sim;
  }

  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!Sim().ok()) GTEST_SKIP() << Sim().error();
    ASSERT_TRUE(Sim().Reset());
    Spit(work_.file("certif.pfx"), Slurp(Sim().certs().user_nopass_pfx));
    ::mkdir(work_.file("out").c_str(), 0755);
  }

  EnvList Environment(const std::string& service) const {
    return Override(Sim().ProgramEnvironment(), {{"VORNPADRON_SERVICE", service}});
  }

  long Connections() { return std::atol(Sim().Control("GET", "/_control/connections").body.c_str()); }

  // Not silent: the summary box is in the transcript. extra: settings of this run.
  ListOutcome RunList(const std::string& list_text, const std::string& service = kListService,
                      bool keep_answers = false, const EnvList& extra = {}) {
    Spit(work_.file("lista.txt"), list_text);
    ListOutcome o;
    const long padron = Sim().Count("padron"), wsaa = Sim().Count("wsaa"), connections = Connections();
    o.run = RunProgram({ListLine(keep_answers)}, work_.path(), Override(Environment(service), extra));
    EXPECT_FALSE(o.run.timed_out);
    EXPECT_EQ(o.run.exit_status, 0) << o.run.output;
    EXPECT_EQ(o.run.output, "");
    o.padron = Sim().Count("padron") - padron;
    o.wsaa = Sim().Count("wsaa") - wsaa;
    o.connections = Connections() - connections;
    o.records = e2e::Lines(Slurp(work_.file("out/vorncuit.csv")));
    o.taxes = e2e::Lines(Slurp(work_.file("out/vorncuitimp.csv")));
    o.errors = e2e::Lines(Slurp(work_.file("out/vorncuiterro.txt")));
    return o;
  }

  std::string Summary(size_t asked, size_t data, size_t errors) {
    return std::string("info\t") + e2e::kTitle + "\tCUITS CONSULTADAS: " + std::to_string(asked) +
           ", CON DATOS: " + std::to_string(data) + ", CON ERRORES: " + std::to_string(errors) + "\n";
  }

  TempDir work_{false};
};

// The file of the issue: 600 lines, of which 5 unknown CUITs, 3 invalid lines and 2 repeats.
struct SixHundred {
  std::vector<std::string> distinct;  // the CUITs asked, in the order asked
  std::set<std::string> unknown;
  std::vector<std::string> invalid;
  std::string text;

  SixHundred() {
    const std::vector<std::string> valid = ValidCuits(590, 1);
    const std::vector<std::string> others = ValidCuits(5, 5);
    const std::set<size_t> unknown_at = {17, 260, 261, 499, 580};  // places among the 595 asked
    for (size_t i = 0, v = 0, u = 0; distinct.size() < 595; ++i) {
      if (unknown_at.count(i)) {
        distinct.push_back(Unknown(others[u++]));
        unknown.insert(distinct.back());
      } else {
        distinct.push_back(valid[v++]);
      }
    }
    invalid = {"20-1234567-8", "CUIT2011111111X", "123"};
    text = "# clientes y proveedores\r\n\r\n";
    for (size_t i = 0; i < distinct.size(); ++i) {
      text += (i % 7 == 0 ? Dashed(distinct[i]) : distinct[i]) + "\r\n";
      if (i == 100) text += invalid[0] + "\r\n";
      if (i == 300) text += invalid[1] + "\r\n" + Dashed(distinct[10]) + "\r\n";
      if (i == 590) text += invalid[2] + "\r\n" + distinct[400] + "\r\n";
    }
  }

  // The CUITs with data of the given requests (0-based), in order.
  std::vector<std::string> Data(std::set<size_t> requests = {0, 1, 2}) const {
    std::vector<std::string> out;
    for (size_t i = 0; i < distinct.size(); ++i)
      if (requests.count(i / 250) && !unknown.count(distinct[i])) out.push_back(distinct[i]);
    return out;
  }
};

// The CUITs of the records, and whether the tax lines follow them: every record whose VAT
// category is not final consumer has its tax lines, in the records' order.
void ExpectRecordsInOrder(const ListOutcome& o, const std::vector<std::string>& cuits) {
  std::vector<std::string> got, with_taxes, tax_cuits;
  for (const std::string& record : o.records) {
    EXPECT_EQ(std::count(record.begin(), record.end(), ','), 14) << record;
    EXPECT_EQ(Field(record, 14), kDemoUserCuit);
    got.push_back(Field(record, 1));
    if (Field(record, 11) != "F") with_taxes.push_back(Field(record, 1));
  }
  EXPECT_EQ(got, cuits);
  for (const std::string& tax : o.taxes)
    if (tax_cuits.empty() || tax_cuits.back() != tax.substr(0, 11)) tax_cuits.push_back(tax.substr(0, 11));
  EXPECT_EQ(tax_cuits, with_taxes);
}

TEST_F(ListEndToEnd, SixHundredCuitsInThreeRequests) {
  const SixHundred file;
  const ListOutcome o = RunList(file.text);

  EXPECT_EQ(o.padron, 3);
  EXPECT_EQ(o.wsaa, 1);  // no ticket yet
  // The ticket's request on a connection of its own, the three padron requests on one.
  EXPECT_EQ(o.connections, 2);
  ASSERT_EQ(o.records.size(), 590u);
  ExpectRecordsInOrder(o, file.Data());

  std::vector<std::string> errors;
  for (const std::string& line : file.invalid) errors.push_back("CUIT INVALIDA: " + line);
  for (const std::string& cuit : file.distinct)
    if (file.unknown.count(cuit)) errors.push_back(cuit + kUnknownLine);
  EXPECT_EQ(o.errors, errors);
  EXPECT_EQ(o.run.ui_log, Summary(598, 590, 8));

  const SimRequest last = Sim().LastRequest("padron");
  EXPECT_NE(last.body.find("<a5:getPersonaList_v2>"), std::string::npos);
  size_t ids = 0;
  for (size_t at = last.body.find("<idPersona>"); at != std::string::npos; at = last.body.find("<idPersona>", at + 1))
    ++ids;
  EXPECT_EQ(ids, 95u);
}

TEST_F(ListEndToEnd, AFailedSecondRequestIsReportedForItsCuitsAndTheOthersAreWritten) {
  const SixHundred file;
  const struct {
    const char* fault;
    std::string text;  // what follows the CUIT and a blank
  } kCases[] = {
      {"html500", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"},
      {"drop", "ERROR DE COMUNICACION: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(
        Sim().Control("POST", std::string("/_control/fault?endpoint=padron&count=1&after=1&kind=") + c.fault).status,
        200);
    const ListOutcome o = RunList(file.text);
    EXPECT_EQ(o.padron, 3);
    ExpectRecordsInOrder(o, file.Data({0, 2}));

    std::vector<std::string> errors;
    for (const std::string& line : file.invalid) errors.push_back("CUIT INVALIDA: " + line);
    for (size_t i = 0; i < file.distinct.size(); ++i) {
      const std::string& cuit = file.distinct[i];
      if (i / 250 == 1)
        errors.push_back(cuit + " " + c.text);
      else if (file.unknown.count(cuit))
        errors.push_back(cuit + kUnknownLine);
    }
    ASSERT_EQ(o.errors.size(), errors.size());
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(o.errors[i].substr(0, errors[i].size()), errors[i]);
    EXPECT_EQ(o.run.ui_log, Summary(598, file.Data({0, 2}).size(), 3 + 250 + 2));
  }
}

// The simulator's own taxpayers of every kind, synthetic ones, and CUITs whose answers are
// errors: a list run writes byte for byte what single queries of the same CUITs write, with the
// CUIT in front of each error line; with a ticket of padron A5 through getPersona, one per CUIT.
TEST_F(ListEndToEnd, RecordsAreThoseOfSingleQueries) {
  std::vector<std::string> cuits = {"20111111112", "30666666662", "30777777773", "20222222223", "20333333334",
                                    "23444444444", "27555555550", "20131313137", "20181818183", "27191919195",
                                    "30712345671", "20101010105", "20221124643", "30611224849", "20164755100",
                                    "20141414144", "27151515156", "20161616169", "30171717171", "20123456782",
                                    "20201797064", "20999999990"};
  for (const std::string& cuit : ValidCuits(4, 7)) cuits.push_back(cuit);

  // An unknown CUIT is a fault for getPersona and a persona with errorConstancia in a list.
  const std::string unknown = "20999999990";
  ASSERT_NE(CuitCheckDigit(unknown.substr(0, 10)), unknown[10] - '0');
  std::string records, taxes, errors;
  for (const std::string& cuit : cuits) {
    const long padron = Sim().Count("padron");
    const ProgramRun run =
        RunProgram({"0,,certif.pfx,S,N,N," + cuit + ",,out"}, work_.path(), Environment(kListService));
    ASSERT_EQ(run.exit_status, 0) << cuit << run.output;
    // A single CUIT takes the single query's road: one getPersona, whatever the ticket's service.
    EXPECT_EQ(Sim().Count("padron") - padron, 1);
    EXPECT_NE(Sim().LastRequest("padron").body.find("<a5:getPersona>"), std::string::npos);
    records += Slurp(work_.file("out/vorncuit.csv"));
    taxes += Slurp(work_.file("out/vorncuitimp.csv"));
    for (const std::string& line : e2e::Lines(Slurp(work_.file("out/vorncuiterro.txt"))))
      errors += cuit + " " + line + "\r\n";
  }
  ASSERT_FALSE(records.empty());
  ASSERT_FALSE(errors.empty());

  std::string list;
  for (const std::string& cuit : cuits) list += cuit + "\n";
  for (const char* service : {kListService, "ws_sr_padron_a5"}) {
    SCOPED_TRACE(service);
    const ListOutcome o = RunList(list, service);
    EXPECT_EQ(Joined(o.records), records);
    EXPECT_EQ(Joined(o.taxes), taxes);
    const bool by_list = std::string(service) == kListService;
    EXPECT_EQ(Joined(o.errors),
              by_list ? ReplaceAll(errors, unknown + " ERROR FAULTSTRING: ", unknown + " ERROR CONSTANCIA: ") : errors);
    EXPECT_EQ(o.padron, by_list ? 1 : static_cast<long>(cuits.size()));
    // The requests of a run share one connection (a new ticket brings its own).
    EXPECT_EQ(o.connections, o.wsaa + 1);
  }
}

// Notepad saves "Unicode" text as UTF-16: such a list gives what the same list in ANSI gives, and
// no NUL reaches the error file.
TEST_F(ListEndToEnd, AListSavedAsUtf16GivesWhatThePlainListGives) {
  const std::string list = "20111111112\r\n30666666662\r\nno es una cuit\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : list) utf16 += std::string{c, '\0'};
  const ListOutcome plain = RunList(list);
  ASSERT_EQ(plain.records.size(), 2u);
  const ListOutcome unicode = RunList(utf16);
  EXPECT_EQ(unicode.records, plain.records);
  EXPECT_EQ(unicode.taxes, plain.taxes);
  EXPECT_EQ(unicode.errors, std::vector<std::string>{"CUIT INVALIDA: no es una cuit"});
}

TEST_F(ListEndToEnd, ARefusedTokenIsRenewedOnceAndTheRequestRepeated) {
  const std::vector<std::string> cuits = ValidCuits(3, 9);
  const std::string list = cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n";
  // A ticket that the simulator lets expire in two seconds, while its file says it is good all
  // day: this machine's clock sees no reason to renew it.
  ASSERT_TRUE(Sim().Configure("ticket_lifetime=2"));
  ASSERT_EQ(RunList(list).records.size(), 3u);
  std::string ticket_file;
  for (const auto& entry : std::filesystem::directory_iterator(work_.file("out")))
    if (entry.path().extension() == ".tkt") ticket_file = entry.path();
  ASSERT_FALSE(ticket_file.empty());
  std::string ticket = Slurp(ticket_file);
  const size_t begin = ticket.find("<expirationTime>") + 16;
  const size_t end = ticket.find("</expirationTime>");
  ASSERT_LT(begin, end);
  ticket.replace(begin, end - begin, "2099-12-31T23:59:59.000-03:00");
  Spit(ticket_file, ticket);
  ASSERT_TRUE(Sim().Configure("ticket_lifetime=43200"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  const ListOutcome o = RunList(list);
  EXPECT_EQ(o.wsaa, 1);
  EXPECT_EQ(o.padron, 2);  // refused, then the same request with the new ticket
  EXPECT_EQ(o.records.size(), 3u);
  EXPECT_TRUE(o.errors.empty()) << Joined(o.errors);
  EXPECT_EQ(o.run.ui_log, Summary(3, 3, 0));
}

// A refused token whose renewal fails: the single query's boxes, no second request with the
// refused token, the refusal for each CUIT of the request, and the run goes on to its summary
// (WSAA out of reach ends a single query, not a list).
TEST_F(ListEndToEnd, ARenewalThatFailsLeavesTheRefusalForEachCuit) {
  const std::vector<std::string> cuits = ValidCuits(3, 13);
  const std::string list = cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n";
  ASSERT_EQ(RunList(list).records.size(), 3u);  // the ticket the next runs offer
  const std::string refusal = ReplaceAll(AfipFixture("padron_a5_fault_token_malformado_homo_observed.xml"),
                                         "Token malformado", "Token expirado");
  const struct {
    const char* wsaa_fault;
    std::vector<std::string> boxes;   // before the summary; a prefix of each line
    std::vector<std::string> errors;  // before the CUITs' lines
  } kCases[] = {
      {"already",
       {"yesno\t" + std::string(e2e::kTitle) + "\tTICKET DE ACCESO INCORRECTO\\r\\nEL CEE YA POSEE UN TA VALIDO",
        "exclamation\t" + std::string(e2e::kTitle) +
            "\tPROBLEMAS CON EL TICKET DE ACCESO...\\r\\nNO SE PUEDE CONTINUAR..."},
       {"PROBLEMAS CON EL TICKET DE ACCESO"}},
      {"drop", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.wsaa_fault);
    ASSERT_TRUE(Sim().SetAnswer("padron", refusal, "text/xml;charset=UTF-8", 500, 1));
    ASSERT_TRUE(Sim().SetFault("wsaa", c.wsaa_fault, "", 1));
    const ListOutcome o = RunList(list);
    EXPECT_EQ(o.wsaa, 1);
    EXPECT_EQ(o.padron, 1);
    EXPECT_TRUE(o.records.empty());
    std::vector<std::string> errors = c.errors;
    for (const std::string& cuit : cuits) errors.push_back(cuit + " ERROR FAULTSTRING: Token expirado");
    EXPECT_EQ(o.errors, errors);
    const std::vector<std::string> boxes = e2e::Lines(o.run.ui_log);
    ASSERT_EQ(boxes.size(), c.boxes.size() + 1) << o.run.ui_log;
    for (size_t i = 0; i < c.boxes.size(); ++i) EXPECT_TRUE(boxes[i].starts_with(c.boxes[i])) << boxes[i];
    EXPECT_EQ(boxes.back() + "\n", Summary(3, 0, 3));
  }
}

// A padron service that stops answering holds a list run for two of its timeouts, not one per
// request: after two transport failures in a row the CUITs not yet asked get a line each, counted
// with the errors, and no further request is made. In lists of 250 and one CUIT at a time.
TEST_F(ListEndToEnd, AServiceThatStopsAnsweringEndsTheRunAfterTwoFailuresInARow) {
  const SixHundred file;
  std::string five;
  for (size_t i = 0; i < 5; ++i) five += file.distinct[i] + "\n";
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  const struct {
    const char* what;
    const char* service;
    bool refused;  // else every answer comes after the timeout
    size_t per_request;
  } kCases[] = {
      {"refused, lists", kListService, true, 250},
      {"timeouts, lists", kListService, false, 250},
      {"timeouts, one CUIT at a time", "ws_sr_padron_a5", false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Sim().Reset());
    EnvList settings = {{"VORNPADRON_TIMEOUT", "1"}};
    if (c.refused) {
      settings.emplace_back("VORNPADRON_PADRON_HOST_HOMO", closed);
    } else {
      ASSERT_TRUE(Sim().SetFault("padron", "delay", "4"));
    }
    const bool lists = c.per_request > 1;
    const auto start = std::chrono::steady_clock::now();
    const ListOutcome o = RunList(lists ? file.text : five, c.service, false, settings);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.padron, c.refused ? 0 : 2);
    EXPECT_LT(took, 20);  // two timeouts and a ticket

    const std::vector<std::string> asked(file.distinct.begin(),
                                         lists ? file.distinct.end() : file.distinct.begin() + 5);
    std::vector<std::string> errors;
    if (lists)
      for (const std::string& line : file.invalid) errors.push_back("CUIT INVALIDA: " + line);
    for (size_t i = 0; i < asked.size(); ++i)
      errors.push_back(asked[i] +
                       (i < 2 * c.per_request ? " ERROR DE COMUNICACION: " : " NO CONSULTADA: SERVICIO SIN RESPUESTA"));
    ASSERT_EQ(o.errors.size(), errors.size());
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(o.errors[i].starts_with(errors[i])) << o.errors[i];
    EXPECT_TRUE(o.records.empty());
    const size_t entries = asked.size() + (lists ? file.invalid.size() : 0);
    EXPECT_EQ(o.run.ui_log, Summary(entries, 0, entries));
  }
}

// A list file that cannot be read is no empty list: a box and an error-file line of their own
// name it, and nothing is asked. A FIFO or a device does not hold the run. A list of more entries
// than the run keeps is refused the same way, not asked in part.
TEST_F(ListEndToEnd, AListThatCannotBeReadIsReportedAndNothingIsAsked) {
  ::mkdir(work_.file("in").c_str(), 0755);
  ::mkdir(work_.file("carpeta").c_str(), 0755);
  ASSERT_EQ(::mkfifo(work_.file("fifo").c_str(), 0600), 0);  // nobody writes to it
  Spit(work_.file("cerrada.txt"), std::string(kDemoTaxpayerCuit) + "\n");
  ASSERT_EQ(::chmod(work_.file("cerrada.txt").c_str(), 0), 0);
  std::string large = "# una CUIT de mas\n";
  for (const std::string& cuit : ValidCuits(100001, 21)) large += cuit + "\r\n";
  Spit(work_.file("grande.txt"), large);

  const std::string unreadable = "NO SE PUEDE LEER EL ARCHIVO DE CUITS";
  const struct {
    const char* what;
    std::string position7, input_folder;
    std::string text, path;  // of the box and the line
  } kCases[] = {
      {"a folder", "@carpeta", "", unreadable, "carpeta"},
      {"a FIFO", "@fifo", "", unreadable, "fifo"},
      {"a device that never ends", "@/dev/zero", "", unreadable, "/dev/zero"},
      {"\"@\" alone: the input folder", "@", "in", unreadable, "in/"},
      {"\"@\" alone: the current folder", "@", "", unreadable, "."},
      {"no permission", "@cerrada.txt", "", unreadable, "cerrada.txt"},
      {"one entry too many", "@grande.txt", "", "ARCHIVO DE CUITS DEMASIADO GRANDE (MAS DE 100000 CUITS)",
       "grande.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The superuser reads whatever the permissions say.
    if (c.path == "cerrada.txt" && ::geteuid() == 0) continue;
    const long padron = Sim().Count("padron"), wsaa = Sim().Count("wsaa");
    const ProgramRun run = RunProgram({"0,,certif.pfx,S,N,N," + c.position7 + "," + c.input_folder + ",out"},
                                      work_.path(), Environment(kListService), 20);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, Box("exclamation", c.text + "\r\n" + c.path));
    EXPECT_EQ(Slurp(work_.file("out/vorncuiterro.txt")), c.text + " " + c.path + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(work_.file("out/vorncuit.csv")));
    EXPECT_EQ(Sim().Count("padron") - padron, 0);
    EXPECT_EQ(Sim().Count("wsaa") - wsaa, 0);
  }
}

// The peak resident memory of a running process, in bytes; 0 once it has ended.
size_t PeakMemory(pid_t pid) {
  const std::string status = Slurp("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
}

// A line longer than any CUIT's is an invalid line whose error-file line shows its beginning; the
// run's memory does not grow with it (it once held the file three times over). The same list
// with a short line is the yardstick, whatever the build adds to every run.
TEST_F(ListEndToEnd, AnEndlessLineIsCutAndTheMemoryDoesNotGrowWithIt) {
  const std::vector<std::string> cuits = ValidCuits(2, 23);
  const size_t size = 64u << 20;
  size_t peaks[2] = {};
  for (const size_t line : {size_t{101}, size}) {
    SCOPED_TRACE(line);
    Spit(work_.file("lista.txt"), cuits[0] + "\n" + std::string(line, '7') + "\r\n" + cuits[1] + "\n");
    // The answer comes late: the run is still there, its list read, while its memory is looked at.
    ASSERT_TRUE(Sim().SetFault("padron", "delay", "1", 1));
    BackgroundRun background(ProgramPath(), {ListLine()}, work_.path(), Environment(kListService));
    ASSERT_TRUE(background.started()) << background.error();
    size_t& peak = peaks[line == size];
    while (background.Running()) {
      peak = std::max(peak, PeakMemory(background.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const ProgramRun run = background.Wait();
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_GT(peak, 0u);
    EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuit.csv"))).size(), 2u);
    const std::string errors = Slurp(work_.file("out/vorncuiterro.txt"));
    ASSERT_LT(errors.size(), 1000u) << "the whole line was kept";
    EXPECT_EQ(errors, "CUIT INVALIDA: " + std::string(100, '7') + "...\r\n");
    EXPECT_EQ(run.ui_log, Summary(3, 2, 1));
  }
  EXPECT_LT(peaks[1], peaks[0] + size / 8) << peaks[0];
}

// Records that cannot be written whole (a full disk) end the run: neither CSV file stays, since
// the first requests' records would pass for the whole list, and no further CUIT is asked. A
// failure that not even the error file can take ends with status 1.
TEST_F(ListEndToEnd, RecordsThatCannotBeWrittenEndTheRunAndLeaveNoCsv) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  const std::vector<std::string> cuits = ValidCuits(600, 3);
  std::string list;
  for (const std::string& cuit : cuits) list += cuit + "\n";
  const ListOutcome whole = RunList(list);  // also the ticket the next runs use
  ASSERT_EQ(whole.records.size(), 600u);
  // What the first request writes to each file.
  size_t records = 0, taxes = 0;
  for (size_t i = 0; i < 250; ++i) records += whole.records[i].size() + 2;
  const std::set<std::string> first(cuits.begin(), cuits.begin() + 250);
  for (const std::string& tax : whole.taxes)
    if (first.count(tax.substr(0, 11))) taxes += tax.size() + 2;
  ASSERT_LT(taxes, records);

  const std::string unsaved = "NO SE PUDO GRABAR out/vorncuit.csv";
  const struct {
    const char* name;
    long limit;
    long requests;
    int exit_status;  // 1: the error line is lost
  } kCases[] = {
      {"the second request's records", static_cast<long>(records) + 100, 2, 0},
      {"the first request's records and the error line", 20, 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const long padron = Sim().Count("padron");
    const ProgramRun run = RunOnAFullDisk(c.limit, ListLine(), work_.path(), Environment(kListService));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.output;
    EXPECT_EQ(Sim().Count("padron") - padron, c.requests);
    EXPECT_FALSE(std::filesystem::exists(work_.file("out/vorncuit.csv")));
    EXPECT_FALSE(std::filesystem::exists(work_.file("out/vorncuitimp.csv")));
    if (c.exit_status == 0) {
      EXPECT_EQ(run.ui_log, Box("info", unsaved));  // no summary
      EXPECT_EQ(Slurp(work_.file("out/vorncuiterro.txt")), unsaved + "\r\n");
    } else {
      // The transcript of the boxes cannot grow either.
      EXPECT_FALSE(std::filesystem::exists(work_.file("out/vorncuiterro.txt")));
    }
  }
}

// A list run ended on the way (a signal while it waits for an answer) leaves no CSV file: the
// records of the requests already answered would pass for the whole list's. What it did leave
// goes with the next run, whichever road that takes.
TEST_F(ListEndToEnd, AListRunEndedOnTheWayLeavesNoCsvAndTheNextRunClearsWhatItLeft) {
  namespace fs = std::filesystem;
  const SixHundred file;
  Spit(work_.file("lista.txt"), file.text);
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    ASSERT_TRUE(Sim().Reset());
    // The second request's answer is held: the first one's records have been written by then.
    ASSERT_EQ(Sim().Control("POST", "/_control/fault?endpoint=padron&kind=delay&arg=10&count=1&after=1").status, 200);
    BackgroundRun background(ProgramPath(), {ListLine()}, work_.path(), Environment(kListService));
    ASSERT_TRUE(background.started()) << background.error();
    ASSERT_TRUE(WaitUntil([] { return Sim().Count("padron") == 2; }, std::chrono::seconds(30)));
    if (signal == SIGKILL) {
      background.Kill();
    } else {
      ::kill(background.pid(), SIGTERM);
      background.Wait(20);
    }
    EXPECT_FALSE(fs::exists(work_.file("out/vorncuit.csv")));
    EXPECT_FALSE(fs::exists(work_.file("out/vorncuitimp.csv")));
    // The first request's unknown CUIT has its line.
    EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuiterro.txt"))).size(), 4u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(work_.file("out"))) {
      const std::string name = entry.path().filename().string();
      if (name != "vorncuiterro.txt" && !name.ends_with(".tkt")) left.push_back(name);
    }
    EXPECT_FALSE(left.empty()) << "the records of the first request went nowhere";

    const ProgramRun next = RunProgram({std::string("0,,certif.pfx,S,N,N,") + kDemoTaxpayerCuit + ",,out"},
                                       work_.path(), Environment(kListService));
    EXPECT_EQ(next.exit_status, 0) << next.output;
    EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuit.csv"))).size(), 1u);
    for (const std::string& name : left) {
      if (name == "vorncuit.csv" || name == "vorncuitimp.csv") continue;  // the next run's own
      EXPECT_FALSE(fs::exists(fs::symlink_status(work_.file("out/" + name)))) << name;
    }
  }
}

// Files put in place of the results while the run waits for AFIP (by another local user, say:
// world-writable, a forged line first) are replaced, never appended to: the error file, and the
// records wherever they grow meanwhile.
TEST_F(ListEndToEnd, FilesPlantedWhileTheRunWaitsAreReplaced) {
  namespace fs = std::filesystem;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const std::vector<std::string> cuits = ValidCuits(2, 27);
  const std::string unknown = Unknown(ValidCuits(1, 28)[0]);
  Spit(work_.file("lista.txt"), cuits[0] + "\n" + unknown + "\n" + cuits[1] + "\n");
  ASSERT_TRUE(Sim().SetFault("padron", "delay", "2", 1));
  BackgroundRun background(ProgramPath(), {ListLine()}, work_.path(), Environment(kListService));
  ASSERT_TRUE(background.started()) << background.error();
  ASSERT_TRUE(WaitUntil([] { return Sim().Count("padron") == 1; }, std::chrono::seconds(30)));
  // The names the run is about to write, the unfinished records' included.
  for (const char* name : {"vorncuiterro.txt", "vorncuit.csv", "vorncuit.csv.parcial"}) {
    Spit(work_.file(std::string("out/") + name), "forged line\r\n");
    ASSERT_EQ(::chmod(work_.file(std::string("out/") + name).c_str(), 0666), 0);
  }
  Spit(work_.file("victim"), "not the program's\r\n");
  fs::create_hard_link(work_.file("victim"), work_.file("out/vorncuitimp.csv.parcial"));
  const ProgramRun run = background.Wait();
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.ui_log, Summary(3, 2, 1));
  EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuiterro.txt"))), std::vector<std::string>{unknown + kUnknownLine});
  const std::vector<std::string> records = e2e::Lines(Slurp(work_.file("out/vorncuit.csv")));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Field(records[0], 1), cuits[0]);
  EXPECT_EQ(Field(records[1], 1), cuits[1]);
  EXPECT_EQ(Slurp(work_.file("victim")), "not the program's\r\n");
  for (const char* result : {"vorncuit.csv", "vorncuiterro.txt"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(work_.file(std::string("out/") + result).c_str(), &st), 0) << result;
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask) << result;
  }
}

// An answer kept by position 11 that cannot be written (a full disk) is removed, an older one of
// the same name included: each has its error-file line, the box comes once, and the records are
// written all the same. Through getPersonaList_v2 and through getPersona one CUIT at a time.
TEST_F(ListEndToEnd, AnAnswerThatCannotBeKeptIsRemovedAndReported) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit (util-linux) is missing";
  const std::vector<std::string> cuits = ValidCuits(3, 15);
  const std::string list = cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n";
  const struct {
    const char* service;
    std::vector<std::string> dumps;
  } kCases[] = {
      {kListService, {"respuestaa5_lista_1.xml"}},
      {"ws_sr_padron_a5",
       {"respuestaa5_" + cuits[0] + ".xml", "respuestaa5_" + cuits[1] + ".xml", "respuestaa5_" + cuits[2] + ".xml"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.service);
    const ListOutcome whole = RunList(list, c.service, true);
    ASSERT_EQ(whole.records.size(), 3u);
    const std::string record_csv = Slurp(work_.file("out/vorncuit.csv"));
    const std::string tax_csv = Slurp(work_.file("out/vorncuitimp.csv"));
    std::string error_txt;
    for (const std::string& dump : c.dumps) error_txt += "NO SE PUDO GRABAR " + dump + "\r\n";
    // Room for the results and the error lines, none for an answer.
    const long limit = static_cast<long>(std::max({record_csv.size(), tax_csv.size(), error_txt.size()})) + 100;
    for (const std::string& dump : c.dumps) {
      ASSERT_GT(Slurp(work_.file(dump)).size(), static_cast<size_t>(limit));
      Spit(work_.file(dump), "an older answer");
    }

    const ProgramRun run = RunOnAFullDisk(limit, ListLine(true), work_.path(), Environment(c.service));
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.ui_log, Box("info", "NO SE PUDO GRABAR " + c.dumps[0]) + Summary(3, 3, 0));
    EXPECT_EQ(Slurp(work_.file("out/vorncuiterro.txt")), error_txt);
    EXPECT_EQ(Slurp(work_.file("out/vorncuit.csv")), record_csv);
    EXPECT_EQ(Slurp(work_.file("out/vorncuitimp.csv")), tax_csv);
    // Neither the dumps nor a part of one beside them.
    for (const auto& entry : std::filesystem::directory_iterator(work_.path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with("respuestaa5_")) << entry.path();
  }
}

// The answers an earlier list run kept go before this run asks, so that none beyond this run's
// count passes for its own; names of another form, folders and what a link points to stay.
TEST_F(ListEndToEnd, AnswersOfAnEarlierRunAreRemoved) {
  namespace fs = std::filesystem;
  const std::vector<std::string> removed = {
      "respuestaa5_lista_2.xml", "respuestaa5_lista_10.xml", "respuestaa5_lista_123456789012345678901234567890.xml",
      "respuestaa5_lista_3.xml" /* a link */, "respuestaa5_lista_5.xml" /* a dangling link */};
  const std::vector<std::string> kept = {"respuestaa5_lista_0.xml",
                                         "respuestaa5_lista_01.xml",
                                         "respuestaa5_lista_.xml",
                                         "respuestaa5_lista_1x.xml",
                                         "respuestaa5_lista_1.xml.bak",
                                         "respuestaa5_lista_1.XML",
                                         "Respuestaa5_lista_6.xml",
                                         "xrespuestaa5_lista_6.xml",
                                         "pedidoa5_lista_2.xml",
                                         "respuestaa5_20111111112.xml",
                                         "target.xml"};
  for (const std::string& name : removed) Spit(work_.file(name), "an older answer");
  for (const std::string& name : kept) Spit(work_.file(name), "an older answer");
  fs::remove(work_.file("respuestaa5_lista_3.xml"));
  fs::create_symlink("target.xml", work_.file("respuestaa5_lista_3.xml"));
  fs::remove(work_.file("respuestaa5_lista_5.xml"));
  fs::create_symlink("nowhere.xml", work_.file("respuestaa5_lista_5.xml"));
  fs::create_directory(work_.file("respuestaa5_lista_4.xml"));
  Spit(work_.file("respuestaa5_lista_4.xml/inside"), "kept");
  Spit(work_.file("respuestaa5_lista_1.xml"), "an older answer");

  const std::vector<std::string> cuits = ValidCuits(3, 16);
  const ListOutcome o = RunList(cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n", kListService, true);
  EXPECT_EQ(o.padron, 1);
  EXPECT_EQ(o.records.size(), 3u);
  const std::string own = Slurp(work_.file("respuestaa5_lista_1.xml"));
  EXPECT_NE(own.find("getPersonaList"), std::string::npos) << own;
  for (const std::string& name : removed)
    EXPECT_FALSE(fs::is_symlink(work_.file(name)) || fs::exists(work_.file(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(Slurp(work_.file(name)), "an older answer") << name;
  EXPECT_EQ(Slurp(work_.file("respuestaa5_lista_4.xml/inside")), "kept");
}

// Positions 5 and 6 ask for a registration certificate, which a list run does not download: one
// error-file line says so, with a box unless position 4 asks for silence, and the run goes on.
TEST_F(ListEndToEnd, AskingForConstanciasSaysThatListsDoNotDownloadThem) {
  const std::string note = "LAS CONSULTAS DE LISTAS NO DESCARGAN CONSTANCIAS";
  const struct {
    const char* positions_4_to_6;
    bool noted;
  } kCases[] = {{"N,S,N", true}, {"N,S,S", true}, {"N,N,S", true}, {"S,S,N", true}, {"N,s,N", false}, {"N,N,N", false}};
  const std::vector<std::string> cuits = ValidCuits(2, 17);
  Spit(work_.file("lista.txt"), cuits[0] + "\n" + cuits[1] + "\n");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.positions_4_to_6);
    std::filesystem::remove_all(work_.file("out"));
    ::mkdir(work_.file("out").c_str(), 0755);
    const bool silent = c.positions_4_to_6[0] == 'S';
    const ProgramRun run = RunProgram({std::string("0,,certif.pfx,") + c.positions_4_to_6 + ",@lista.txt,,out"},
                                      work_.path(), Environment(kListService));
    EXPECT_EQ(run.exit_status, 0) << run.output;
    std::string boxes = silent ? "" : Summary(2, 2, 0);
    if (c.noted && !silent) boxes = Box("exclamation", note) + boxes;
    EXPECT_EQ(run.ui_log, boxes);
    EXPECT_EQ(Slurp(work_.file("out/vorncuiterro.txt")), c.noted ? note + "\r\n" : "");
    EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuit.csv"))).size(), 2u);
  }
  EXPECT_EQ(Sim().Count("constancia"), 0);
}

// What a single query shows in a box for a request (here the empty answer's
// "Error;Respuesta VACIA") is, in a list run, a line for each CUIT of that request: an unattended
// run never waits for a click per request. Only the summary box stays, and a silent run shows
// none. In lists of 250 and one CUIT at a time.
TEST_F(ListEndToEnd, AnEmptyAnswerIsAnErrorLineForEachCuitAndNoBox) {
  const std::vector<std::string> cuits = ValidCuits(3, 25);
  Spit(work_.file("lista.txt"), cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n");
  const struct {
    const char* service;
    bool silent;
    long requests;
  } kCases[] = {
      {kListService, true, 1}, {kListService, false, 1}, {"ws_sr_padron_a5", true, 3}, {"ws_sr_padron_a5", false, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.service) + (c.silent ? ", silent" : ""));
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetFault("padron", "empty"));
    const long padron = Sim().Count("padron");
    const ProgramRun run = RunProgram({std::string("0,,certif.pfx,") + (c.silent ? "S" : "N") + ",N,N,@lista.txt,,out"},
                                      work_.path(), Environment(c.service));
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(Sim().Count("padron") - padron, c.requests);
    EXPECT_EQ(run.ui_log, c.silent ? "" : Summary(3, 0, 3));
    std::vector<std::string> errors;
    for (const std::string& cuit : cuits) {
      errors.push_back(cuit + " Error;Respuesta VACIA");
      errors.push_back(cuit + " ERROR INDETERMINADO... REVISAR XML DE RESPUESTA");
    }
    EXPECT_EQ(e2e::Lines(Slurp(work_.file("out/vorncuiterro.txt"))), errors);
    EXPECT_FALSE(std::filesystem::exists(work_.file("out/vorncuit.csv")));
  }
}

// Answers are matched to their question. A list answer without persona elements names no CUIT:
// it is an error for each CUIT of its request, never one taxpayer's data copied to all of them,
// while an error section or fault for the whole request still applies to each. One CUIT at a
// time, an answer for another person is no data for the CUIT asked.
TEST_F(ListEndToEnd, AnswersThatNameNoneOrAnotherOfTheCuitsAreErrors) {
  const std::string other = AfipFixture("padron_a5_getPersona_fisica_monotributo_homo.xml");  // 20221124643
  const std::vector<std::string> cuits = {"20111111112", "20221124643", "20222222223"};
  const std::string list = cuits[0] + "\n" + cuits[1] + "\n" + cuits[2] + "\n";
  const struct {
    const char* what;
    const char* service;
    std::string answer;
    std::set<std::string> with_data;
    std::vector<std::string> errors;
  } kCases[] = {
      {"one taxpayer's answer to a list request",
       kListService,
       other,
       {},
       {cuits[0] + " ERROR INDETERMINADO... REVISAR XML DE RESPUESTA",
        cuits[1] + " ERROR INDETERMINADO... REVISAR XML DE RESPUESTA",
        cuits[2] + " ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
      {"an error section for the whole list request",
       kListService,
       AfipFixture("padron_a5_getPersona_errorConstancia_homo.xml"),
       {},
       {cuits[0] + " ERROR CONSTANCIA: Estado erroneo del domicilio",
        cuits[1] + " ERROR CONSTANCIA: Estado erroneo del domicilio",
        cuits[2] + " ERROR CONSTANCIA: Estado erroneo del domicilio"}},
      {"one CUIT at a time, every answer for 20221124643",
       "ws_sr_padron_a5",
       other,
       {cuits[1]},
       {cuits[0] + " LA RESPUESTA ES DE OTRA CUIT, NO DE " + cuits[0],
        cuits[2] + " LA RESPUESTA ES DE OTRA CUIT, NO DE " + cuits[2]}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetAnswer("padron", c.answer, "text/xml;charset=UTF-8"));
    const ListOutcome o = RunList(list, c.service);
    std::vector<std::string> records;
    for (const std::string& record : o.records) records.push_back(Field(record, 1));
    EXPECT_EQ(std::set<std::string>(records.begin(), records.end()), c.with_data);
    EXPECT_EQ(records.size(), c.with_data.size());
    EXPECT_EQ(o.errors, c.errors);
    EXPECT_EQ(o.run.ui_log, Summary(3, c.with_data.size(), 3 - c.with_data.size()));
  }
}

}  // namespace
}  // namespace vorn::test
