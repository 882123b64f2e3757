// The list run in-process: a cached access ticket, a scripted padron service answering
// getPersonaList_v2 from the ids it is sent, script dialogs.
#include "padron/persona_list_query.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/settings.h"
#include "common/text.h"
#include "padron/getpersona_envelope.h"
#include "padron/persona_list_envelope.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/box_line.h"
#include "support/temp_dir.h"
#include "support/test_run.h"
#include "support/ticket_text.h"

namespace vorn {
namespace {

using test::Slurp;
using test::Spit;

// Runs QueryCuitList from a list file to its result files, boxes and counts. UseService stores a
// ticket and picks the service, which decides whether CUITs go out in lists or one at a time.
// Replies queued by a test are used first, in order; after them Answer builds a reply from the ids
// in the request. Result files lie in the current folder, so a test that loops over cases opens a
// new TempDir and stores the ticket again. The recorded requests are not cleared between cases, so
// such loops count from the number there was before.
constexpr const char* kVersion = test::kTestVersion;
// The ticket's file name in UseService spells out this same number, so the two must change
// together or the run finds no ticket.
constexpr char kRepresented[] = "20111111112";
// The token and sign go into the stored ticket and are expected again in the envelopes, which
// shows that the run took them from the file.
constexpr char kToken[] = "UFJVRUJBIERFIFRPS0VO";
constexpr char kSign[] = "RklSTUEgREUgUFJVRUJB";

// The ticket ends at 21:00 and the fixture's clock stands at 9:00, so it can be used without a
// renewal.
std::string StoredTicket() { return test::TicketText(kToken, kSign, "2024-05-10T21:00:00.000-03:00"); }

// The scripted service's taxpayers: a CUIT beginning with 27 is unknown; every other one is a
// natural person registered for VAT.
std::string PersonaOf(const std::string& cuit) {
  if (cuit.starts_with("27")) {
    return "<errorConstancia><error>No existe persona con ese Id</error><idPersona>" + cuit +
           "</idPersona></errorConstancia>";
  }
  // Only the CUIT varies. Record below spells out the line these values lead to, so a change here
  // needs one there.
  return "<datosGenerales><apellido>PEREZ</apellido><domicilioFiscal><codPostal>1900</codPostal>"
         "<direccion>CALLE 1</direccion><idProvincia>1</idProvincia><localidad>LA PLATA</localidad>"
         "</domicilioFiscal><estadoClave>ACTIVO</estadoClave><idPersona>" +
         cuit +
         "</idPersona><nombre>ANA</nombre><tipoClave>CUIT</tipoClave><tipoPersona>FISICA</tipoPersona>"
         "</datosGenerales><datosRegimenGeneral><impuesto><idImpuesto>30</idImpuesto></impuesto></datosRegimenGeneral>";
}

// The line expected in vorncuit.csv for PersonaOf(cuit). Province 1 becomes 1,B,BUENOS AIRES and
// tax 30 becomes I,IVA INSCRIPTO; the last field is the represented CUIT, not the one asked.
std::string Record(const std::string& cuit) {
  return "CUIT," + cuit + ",FISICA,PEREZ,ANA,CALLE 1,LA PLATA,1,B,BUENOS AIRES,1900,I,IVA INSCRIPTO,ACTIVO," +
         kRepresented + "\r\n";
}

std::vector<std::string> IdsOf(const std::string& body) {
  std::vector<std::string> ids;
  // The 11 is the length of the opening tag; the id runs from there to the next bracket. Searching
  // on from at + 1 finds each tag once, and a body without the tag gives an empty list.
  for (size_t at = body.find("<idPersona>"); at != std::string::npos; at = body.find("<idPersona>", at + 1))
    ids.push_back(body.substr(at + 11, body.find('<', at + 11) - at - 11));
  return ids;
}

// AFIP's answers, without blanks between tags, as CXF writes them.
std::string Answer(const test::RecordedRequest& request) {
  const std::vector<std::string> ids = IdsOf(request.body);
  // The operation named in the request decides the form of the answer. An unknown CUIT is a SOAP
  // fault for getPersona but an errorConstancia inside its persona for the list, so the error file
  // says ERROR FAULTSTRING in one case and ERROR CONSTANCIA in the other.
  if (request.body.find("<a5:getPersonaList_v2>") == std::string::npos) {
    if (ids.at(0).starts_with("27")) {
      return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
             "<faultcode>soap:Server</faultcode><faultstring>No existe persona con ese Id</faultstring></soap:Fault>"
             "</soap:Body></soap:Envelope>";
    }
    return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
           "<ns2:getPersonaResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>" +
           PersonaOf(ids.at(0)) + "</personaReturn></ns2:getPersonaResponse></soap:Body></soap:Envelope>";
  }
  std::string body =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<ns2:getPersonaList_v2Response xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaListReturn>"
      "<metadata><fechaHora>2024-05-10T09:00:00.000-03:00</fechaHora></metadata>";
  // One persona for each id, in the order sent; a repeated id would be answered twice.
  for (const std::string& id : ids) body += "<persona>" + PersonaOf(id) + "</persona>";
  return body + "</personaListReturn></ns2:getPersonaList_v2Response></soap:Body></soap:Envelope>";
}

// CUITs 20000000001 and up (no check digit is needed here).
std::vector<std::string> Cuits(size_t n, const char* prefix = "20") {
  std::vector<std::string> cuits;
  for (size_t i = 1; i <= n; ++i) {
    std::string digits = std::to_string(i);
    // Nine digits after a prefix of two make the eleven of a CUIT: i = 12 gives 20000000012. The
    // subtraction is unsigned, so n must stay below ten digits.
    cuits.push_back(prefix + std::string(9 - digits.size(), '0') + digits);
  }
  return cuits;
}

// The end goes after each line, the last one included, as in the result files; no lines give an
// empty string.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

class ListQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The zone is set before the clock so that 9:00 is local time, twelve hours before the ticket
    // ends.
    ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
    test_run_.clock.Set(test::LocalMillis(2024, 5, 10, 9, 0));
    UseService(kNewerService);
    // Used when no reply queued by the test is left.
    http_.set_fallback(Answer);
  }

  // The setting and the ticket file must agree. The default service's ticket is
  // vorna5_20111111112_test.tkt; another service has its name between the CUIT and _test. The file
  // goes to the current folder, so call this after opening a new TempDir.
  void UseService(const std::string& service) {
    test_run_.settings.service = service;
    const std::string suffix = service == kDefaultService ? "" : "_" + service;
    WriteFileWithEndByte("vorna5_20111111112" + suffix + "_test.tkt", StoredTicket(), 0600);
  }

  ListRunCounts RunList(const std::string& list_text) {
    Spit("lista.txt", list_text);
    return QueryCuitList(test_run_.run(), kRepresented, "lista.txt");
  }

  const std::string& transcript() const { return test_run_.transcript(); }

  test::TempDir dir_;
  test::TestRun test_run_;
  // This reference and the next point into test_run_, which therefore has to be declared before
  // them.
  test::FakeHttp& http_ = test_run_.http;
  RunParameters& params_ = test_run_.params;
};

TEST_F(ListQueryTest, AtMost250CuitsPerRequestAndResultsInTheFilesOrder) {
  // 501 CUITs are two full requests and a third with a single CUIT, the smallest list that shows
  // both limits.
  std::vector<std::string> cuits = Cuits(501);
  cuits[7] = "27000000007";    // unknown, in the first request
  cuits[300] = "27000000300";  // unknown, in the second
  // The comment line, the short number and the repeat of cuits[3] must reach none of the envelopes
  // checked below.
  const ListRunCounts counts = RunList("# clientes\r\n" + Join(cuits, "\r\n") + "2011\r\n" + cuits[3] + "\r\n");

  ASSERT_EQ(http_.requests().size(), 3u);
  const std::span<const std::string> all(cuits);
  EXPECT_EQ(http_.requests()[0].body, GetPersonaListEnvelope(kToken, kSign, kRepresented, all.subspan(0, 250)));
  EXPECT_EQ(http_.requests()[1].body, GetPersonaListEnvelope(kToken, kSign, kRepresented, all.subspan(250, 250)));
  EXPECT_EQ(http_.requests()[2].body, GetPersonaListEnvelope(kToken, kSign, kRepresented, all.subspan(500)));
  for (const test::RecordedRequest& request : http_.requests()) {
    EXPECT_EQ(request.url, "https://awshomo.afip.gov.ar/sr-padron/webservices/personaServiceA5");
    EXPECT_EQ(request.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"SOAPAction", "NONE"}, {"Content-Type", "text/xml;charset=UTF-8"}, {"Connection", "Keep-Alive"}}));
  }

  std::string records, taxes;
  for (const std::string& cuit : cuits) {
    // An unknown CUIT leaves no line in either of the two data files.
    if (cuit.starts_with("27")) continue;
    records += Record(cuit);
    // The tax number is padded to three places, hence the blank before 30.
    taxes += cuit + ", 30\r\n";
  }
  EXPECT_EQ(Slurp("vorncuit.csv"), records);
  EXPECT_EQ(Slurp("vorncuitimp.csv"), taxes);
  // The invalid number stands after the 501 CUITs in the list but comes first here, because it is
  // reported ahead of the answers.
  EXPECT_EQ(Slurp("vorncuiterro.txt"),
            "CUIT INVALIDA: 2011\r\n"
            "27000000007 ERROR CONSTANCIA: No existe persona con ese Id\r\n"
            "27000000300 ERROR CONSTANCIA: No existe persona con ese Id\r\n");
  // 501 CUITs and the invalid line make 502; the repeated CUIT is not counted again. Two unknown
  // ones leave 499 with data, and together with the invalid line they are the 3 with errors.
  EXPECT_EQ(counts.asked, 502u);
  EXPECT_EQ(counts.with_data, 499u);
  EXPECT_EQ(counts.with_errors, 3u);
  // No data box: the summary alone.
  EXPECT_EQ(transcript(),
            std::string("info\t") + kVersion + "\tCUITS CONSULTADAS: 502, CON DATOS: 499, CON ERRORES: 3\n");
}

TEST_F(ListQueryTest, AFailedRequestIsReportedForItsCuitsAndTheRunGoesOn) {
  // 260 CUITs make one request of 250, which fails, and one of 10, which must still be sent.
  const std::vector<std::string> cuits = Cuits(260);
  // Each arrange queues a single reply, taken by the first request; the second is answered by the
  // fallback.
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> lines;  // of each CUIT of the request
  } kCases[] = {
      {"transport failure",
       [this] { http_.FailSend(7, "Couldn't connect to server"); },
       {"ERROR DE COMUNICACION: Couldn't connect to server"}},
      {"error page",
       [this] { http_.Reply("<html><body>500 Internal Server Error</body></html>"); },
       {"ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
      // What a single query shows in a box, a line of each CUIT here: even a silent run would
      // wait for a click per request.
      {"empty answer",
       [this] { http_.Reply("\r\n"); },
       {"Error;Respuesta VACIA", "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    // The ticket of the previous case stayed in its own folder, so it is stored again in the new
    // one.
    UseService(kNewerService);
    test_run_.Answers("");
    params_.silent = true;
    c.arrange();
    // Requests of earlier cases are still recorded, so only the difference belongs to this run.
    const size_t before = http_.requests().size();
    const ListRunCounts counts = RunList(Join(cuits, "\n"));
    EXPECT_EQ(http_.requests().size() - before, 2u);
    std::vector<std::string> first;
    // The lines of one CUIT stay together. The empty answer gives two for each, 500 in all.
    for (size_t i = 0; i < 250; ++i)
      for (const std::string& line : c.lines) first.push_back(cuits[i] + " " + line);
    EXPECT_EQ(Slurp("vorncuiterro.txt"), Join(first, "\r\n"));
    std::string records;
    for (size_t i = 250; i < cuits.size(); ++i) records += Record(cuits[i]);
    EXPECT_EQ(Slurp("vorncuit.csv"), records);
    // The count is of CUITs, not of lines: it is 250 for the empty answer too.
    EXPECT_EQ(counts.with_errors, 250u);
    EXPECT_EQ(counts.with_data, 10u);
    EXPECT_EQ(transcript(), "");  // silent: not even the summary
  }
}

// Two transport failures in a row mean a service that is not there: the CUITs not yet asked get a
// line each and no further request is made. Failures with an answer between them do not.
TEST_F(ListQueryTest, TwoTransportFailuresInARowEndTheRequests) {
  // 751 CUITs would be four requests, 250 three times and then 1. Two failures at once leave 251
  // not asked; with an answer between them the fourth request is still made and 500 fail. In the
  // last case the second failure is also the last request, so no CUIT is left to be marked as not
  // asked.
  const struct {
    const char* what;
    const char* service;
    size_t cuits;
    std::vector<bool> fails;  // the first requests: true fails in the transport, false is answered
    size_t requests;
    size_t failed, not_asked;  // the CUITs of each kind, after those with an answer
  } kCases[] = {
      {"two lists in a row", kNewerService, 751, {true, true}, 2, 500, 251},
      {"an answer between", kNewerService, 751, {true, false, true}, 4, 500, 0},
      {"one CUIT at a time", kDefaultService, 5, {false, true, true}, 3, 2, 2},
      {"the last two requests", kDefaultService, 3, {false, true, true}, 3, 2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    UseService(c.service);
    // Starts the transcript anew; the comparison at the end of the loop expects only this case's
    // box.
    test_run_.Answers("");
    params_.silent = false;
    for (bool fails : c.fails) {
      if (fails) {
        http_.FailSend(28, "Operation timed out after 1000 milliseconds with 0 bytes received", HttpFailure::kTimeout);
      } else {
        // An answer between two failures has to be queued as well, since the fallback only serves
        // once the queue is empty.
        http_.ReplyWith(Answer);
      }
    }
    const size_t before = http_.requests().size();
    const std::vector<std::string> cuits = Cuits(c.cuits);
    const ListRunCounts counts = RunList(Join(cuits, "\n"));
    EXPECT_EQ(http_.requests().size() - before, c.requests);

    // Which CUITs were answered, failed or not asked: in the file's order, by request.
    const size_t per_request = std::string(c.service) == kNewerService ? kCuitsPerListRequest : 1;
    std::vector<std::string> lines;
    std::string records;
    for (size_t i = 0; i < cuits.size(); ++i) {
      // Integer division gives the request a CUIT belongs to: with 250 per request, index 249 is
      // in request 0 and index 250 in request 1.
      const size_t request = i / per_request;
      // Requests beyond the number made were never sent. With two made, index 500 belongs to
      // request 2 and so was not asked.
      if (request >= c.requests) {
        lines.push_back(cuits[i] + " NO CONSULTADA: SERVICIO SIN RESPUESTA");
      } else if (request < c.fails.size() && c.fails[request]) {
        // Requests past the end of fails were answered by the fallback, so the index is checked
        // before fails is read.
        lines.push_back(cuits[i] +
                        " ERROR DE COMUNICACION: Operation timed out after 1000 milliseconds with 0 bytes received");
      } else {
        records += Record(cuits[i]);
      }
    }
    // Checks the table against itself: the lines derived from fails and requests must add up to
    // the counts written beside them.
    ASSERT_EQ(lines.size(), c.failed + c.not_asked);
    EXPECT_EQ(Slurp("vorncuiterro.txt"), Join(lines, "\r\n"));
    EXPECT_EQ(Slurp("vorncuit.csv"), records);
    EXPECT_EQ(counts.asked, c.cuits);
    EXPECT_EQ(counts.with_errors, c.failed + c.not_asked);
    EXPECT_EQ(counts.with_data, c.cuits - c.failed - c.not_asked);
    EXPECT_EQ(transcript(), test::BoxLine("info", kVersion, ListSummaryText(counts)));
  }
}

TEST_F(ListQueryTest, ATicketOfPadronA5AsksEachCuitWithGetPersona) {
  // Replaces the service chosen in SetUp; the ticket stored there stays in the folder under its
  // other name.
  UseService(kDefaultService);
  const std::vector<std::string> cuits = {"20000000001", "27000000002", "20000000003"};
  RunList(Join(cuits, "\n"));
  ASSERT_EQ(http_.requests().size(), 3u);
  for (size_t i = 0; i < cuits.size(); ++i)
    EXPECT_EQ(http_.requests()[i].body, GetPersonaEnvelope(kToken, kSign, kRepresented, cuits[i]));
  EXPECT_EQ(Slurp("vorncuit.csv"), Record(cuits[0]) + Record(cuits[2]));
  // The fault for the second CUIT is an answer, not a transport failure, so the third is still
  // asked.
  EXPECT_EQ(Slurp("vorncuiterro.txt"), "27000000002 ERROR FAULTSTRING: No existe persona con ese Id\r\n");
  EXPECT_EQ(transcript(), std::string("info\t") + kVersion + "\tCUITS CONSULTADAS: 3, CON DATOS: 2, CON ERRORES: 1\n");
}

// The renewal needs the certificate, which is missing here: the refusal is reported for the CUITs
// of each request, no request is repeated and no second renewal is tried.
TEST_F(ListQueryTest, ARefusedTokenThatCannotBeRenewedIsReported) {
  const std::string refused =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
      "<faultcode>soap:Server</faultcode><faultstring>Token expirado</faultstring></soap:Fault></soap:Body>"
      "</soap:Envelope>";
  // Replaces Answer, so that each request of the run is refused. The lambda holds a reference,
  // which is enough because refused lives until the test ends.
  http_.set_fallback([&refused](const test::RecordedRequest&) { return refused; });
  params_.pfx_file = "certif.pfx";
  params_.silent = true;
  const std::vector<std::string> cuits = Cuits(251);
  RunList(Join(cuits, "\n"));
  // 251 CUITs are two requests. A repeat after the refusal would make the number larger.
  ASSERT_EQ(http_.requests().size(), 2u);
  for (const test::RecordedRequest& request : http_.requests())
    EXPECT_NE(request.body.find("<a5:getPersonaList_v2>"), std::string::npos);
  std::vector<std::string> lines = cuits;
  for (std::string& line : lines) line += " ERROR FAULTSTRING: Token expirado";
  // The comparison starts at the first CUIT, leaving out what is written before it. From there on
  // the match is exact, so a further line between the two requests' CUITs would fail the test.
  EXPECT_EQ(Slurp("vorncuiterro.txt").substr(Slurp("vorncuiterro.txt").find(cuits[0])), Join(lines, "\r\n"));
  EXPECT_FALSE(FileExists("vorncuit.csv"));
}

TEST_F(ListQueryTest, DumpsOnePairPerRequest) {
  // The folder is put before the file name as it stands, so it needs its closing slash. The list
  // is read from it too.
  params_.input_folder = "in/";
  // This keeps the answers, and debug keeps the requests; both are needed for a pair.
  params_.keep_answers = true;
  params_.debug = true;
  ::mkdir("in", 0755);
  Spit("in/lista.txt", Join(Cuits(251), "\n"));
  QueryCuitList(test_run_.run(), kRepresented, "lista.txt");
  ASSERT_EQ(http_.requests().size(), 2u);
  for (const char* n : {"1", "2"}) {
    SCOPED_TRACE(n);
    // The files are numbered from 1 and the recorded requests from 0.
    const size_t i = n[0] - '1';
    EXPECT_EQ(Slurp(std::string("in/pedidoa5_lista_") + n + ".xml"), http_.requests()[i].body);
    // The answer as the call returns it, adjacent tags on lines of their own, as for getPersona.
    EXPECT_EQ(Slurp(std::string("in/respuestaa5_lista_") + n + ".xml"),
              ReplaceAll(Answer(http_.requests()[i]), "><", ">\r\n<") + "\x1A");
    struct stat st {};
    ASSERT_EQ(::stat((std::string("in/pedidoa5_lista_") + n + ".xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds the token and sign
  }
}

// An answer kept by position 11 that cannot be written is reported with one box in the run and
// one error-file line per answer; the records are written all the same. Through getPersonaList_v2
// and through getPersona one CUIT at a time.
TEST_F(ListQueryTest, AnswersThatCannotBeKeptShowOneBoxAndALineEach) {
  const struct {
    const char* service;
    std::vector<std::string> cuits;
    std::vector<std::string> dumps;
  } kCases[] = {
      {kNewerService, Cuits(251), {"respuestaa5_lista_1.xml", "respuestaa5_lista_2.xml"}},
      {kDefaultService, Cuits(2), {"respuestaa5_20000000001.xml", "respuestaa5_20000000002.xml"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.service);
    test::TempDir dir;
    UseService(c.service);
    test_run_.Answers("");
    // The folder is never created, so writing an answer there fails.
    params_.input_folder = "missing/";  // the list itself is named by its absolute path
    params_.keep_answers = true;
    Spit("lista.txt", Join(c.cuits, "\n"));
    const ListRunCounts counts = QueryCuitList(test_run_.run(), kRepresented, dir.file("lista.txt"));
    // An answer that could not be kept takes no CUIT out of those with data.
    EXPECT_EQ(counts.with_data, c.cuits.size());
    // The box names the first file that failed; the second failure shows up only in the error
    // file, and the summary follows.
    EXPECT_EQ(transcript(), test::BoxLine("info", kVersion, "NO SE PUDO GRABAR missing/" + c.dumps[0]) +
                                test::BoxLine("info", kVersion, ListSummaryText(counts)));
    std::string lines, records;
    for (const std::string& dump : c.dumps) lines += "NO SE PUDO GRABAR missing/" + dump + "\r\n";
    for (const std::string& cuit : c.cuits) records += Record(cuit);
    EXPECT_EQ(Slurp("vorncuiterro.txt"), lines);
    EXPECT_EQ(Slurp("vorncuit.csv"), records);
  }
}

TEST_F(ListQueryTest, NoCuitToAskMakesNoRequest) {
  // The transcript writes a line break inside a box as the characters \r\n, hence the doubled
  // backslashes in box, while errors holds real line breaks.
  const struct {
    const char* what;
    const char* text;  // nullptr: no file
    std::string box;
    std::string errors;
  } kCases[] = {
      {"no file", nullptr,
       "exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO DE CUITS\\r\\nlista.txt\\r\\n"
       "RUTA BUSCADA: {folder}/lista.txt\n",
       "FALTA ARCHIVO DE CUITS\r\n"},
      {"comments and blank lines", "# nada\r\n\r\n  \r\n",
       "info\tVORNPADRON 2.0 20200922\tCUITS CONSULTADAS: 0, CON DATOS: 0, CON ERRORES: 0\n", ""},
      {"invalid lines only", "123\nabc\n",
       "info\tVORNPADRON 2.0 20200922\tCUITS CONSULTADAS: 2, CON DATOS: 0, CON ERRORES: 2\n",
       "CUIT INVALIDA: 123\r\nCUIT INVALIDA: abc\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test_run_.Answers("");
    if (c.text) Spit("lista.txt", c.text);
    QueryCuitList(test_run_.run(), kRepresented, "lista.txt");
    EXPECT_TRUE(http_.requests().empty());
    std::string box = c.box;
    // The temporary folder is known only while the case runs, so its path replaces the 8
    // characters of the placeholder here.
    if (const size_t at = box.find("{folder}"); at != std::string::npos)
      box.replace(at, 8, std::filesystem::current_path().string());
    EXPECT_EQ(transcript(), box);
    // Slurp gives an empty text for a missing file, so the case without errors does not tell a
    // missing file from an empty one.
    EXPECT_EQ(Slurp("vorncuiterro.txt"), c.errors);
    EXPECT_FALSE(FileExists("vorncuit.csv"));
  }
}

}  // namespace
}  // namespace vorn
