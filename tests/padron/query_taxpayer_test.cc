// The whole query in-process: a cached access ticket, a scripted padron service, script dialogs.
#include "padron/query_taxpayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/answer_charset.h"
#include "common/fault.h"
#include "common/text.h"
#include "padron/getpersona_envelope.h"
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

// Runs QueryTaxpayer for one CUIT and checks what it leaves behind: the request sent, the boxes,
// the result files and the kind of result. SetUp stores a ticket that is still valid, so the first
// request is the one to the padron service, and each test queues the replies it needs. The kinds
// tell how far a query got: kData for a taxpayer, kEmpty for an answer without usable data, kFalse
// when it stopped before asking. Tests that loop over cases open a new TempDir each time and must
// store the ticket again.
constexpr char kRepresented[] = "20111111112";
// The CUIT in the monotributo fixture. The two must agree, because an answer about another CUIT is
// rejected.
constexpr char kCuit[] = "20221124643";
constexpr char kToken[] = "UFJVRUJBIERFIFRPS0VO";
constexpr char kSign[] = "RklSTUEgREUgUFJVRUJB";

// A stored access ticket valid all day.
std::string StoredTicket() { return test::TicketText(kToken, kSign, "2024-05-10T21:00:00.000-03:00"); }

// Turns a fixture into the one-byte text the scripted service replies with; the accented letters
// in the expected boxes depend on it.
std::string Narrowed(const std::string& fixture) {
  return NarrowAnswer(test::AfipFixture(fixture), "text/xml;charset=utf-8");
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SetProcessTimeZone("America/Argentina/Buenos_Aires"));
    test_run_.clock.Set(test::LocalMillis(2024, 5, 10, 9, 0));
    // The name has no service in it, which is the form for the default service.
    WriteFileWithEndByte("vorna5_20111111112_test.tkt", StoredTicket(), 0600);
  }

  QueryResult Query(const std::string& cuit = kCuit) { return QueryTaxpayer(test_run_.run(), kRepresented, cuit); }

  const std::string& transcript() const { return test_run_.transcript(); }

  test::TempDir dir_;
  test::TestRun test_run_;
  // Refers into test_run_, as params_ does, so test_run_ has to stay declared before both.
  test::FakeHttp& http_ = test_run_.http;
  RunParameters& params_ = test_run_.params;
};

TEST_F(QueryTest, TaxpayerIsShownWrittenAndReturned) {
  http_.Reply(Narrowed("padron_a5_getPersona_fisica_monotributo_homo.xml"));
  QueryResult result = Query();

  ASSERT_EQ(http_.requests().size(), 1u);
  EXPECT_EQ(http_.requests()[0].url, "https://awshomo.afip.gov.ar/sr-padron/webservices/personaServiceA5");
  EXPECT_EQ(http_.requests()[0].body, GetPersonaEnvelope(kToken, kSign, kRepresented, kCuit));

  // The box has the Ü of the name as \334, its Latin-1 byte; the data file below has it as \232,
  // its byte in the DOS code pages 437 and 850.
  EXPECT_EQ(transcript(), test::BoxLine("info", test::kTestVersion,
                                        "DATOS CONSULTADOS:\r\n\r\nTIPO INSCRIPCION: CUIT\r\n"
                                        "N\xBA INSCRIPCION: 20221124643\r\nTIPO PERSONA: FISICA\r\n"
                                        "APELLIDO/RAZON SOCIAL: ARG\334ELLO\r\nNOMBRE: ALFREDO OSCAR\r\n"
                                        "DOMICILIO: 47 1421\r\nLOCALIDAD: LA PLATA NOROESTE CALLE 50\r\n"
                                        "PROVINCIA: 1 BUENOS AIRES\r\nCOD.POSTAL: 1900\r\n"
                                        "INSCRIPCION: M MONOTRIBUTO\r\nSTATUS: ACTIVO"));
  EXPECT_EQ(Slurp("vorncuit.csv"),
            "CUIT,20221124643,FISICA,ARG\232ELLO,ALFREDO OSCAR,47 1421,"
            "LA PLATA NOROESTE CALLE 50,1,B,BUENOS AIRES,1900,M,MONOTRIBUTO,ACTIVO,20111111112\r\n");
  // Tax numbers are padded to three places, so 20 has a blank before it and 103 has none. Tax 20
  // comes twice and is written twice: repeats are not merged.
  EXPECT_EQ(Slurp("vorncuitimp.csv"), "20221124643, 20\r\n20221124643, 20\r\n20221124643,103\r\n20221124643,308\r\n");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
  // Neither debug nor keep_answers is set, so no dump of the request or the answer may appear.
  EXPECT_FALSE(FileExists("pedidoa5_20221124643.xml"));
  EXPECT_FALSE(FileExists("respuestaa5_20221124643.xml"));

  EXPECT_EQ(result.kind, QueryResult::Kind::kData);
}

TEST_F(QueryTest, SilentModeShowsNoBoxButWritesEverything) {
  const struct {
    const char* fixture;
    QueryResult::Kind kind;
    const char* error_file;
  } kCases[] = {
      {"padron_a5_getPersona_fisica_monotributo_homo.xml", QueryResult::Kind::kData, ""},
      {"padron_a5_fault_no_existe_persona.xml", QueryResult::Kind::kEmpty,
       "ERROR FAULTSTRING: No existe persona con ese Id\r\n"},
  };
  params_.silent = true;
  for (const auto& c : kCases) {
    test::TempDir dir;
    // The new folder is empty, and without a ticket the query would end before its request.
    WriteFileWithEndByte("vorna5_20111111112_test.tkt", StoredTicket(), 0600);
    test_run_.Answers("");
    http_.Reply(Narrowed(c.fixture));
    EXPECT_EQ(Query().kind, c.kind) << c.fixture;
    EXPECT_EQ(transcript(), "") << c.fixture;
    // For the case with data the expected text is empty, which is also what Slurp gives for a
    // missing file.
    EXPECT_EQ(Slurp("vorncuiterro.txt"), c.error_file) << c.fixture;
    EXPECT_EQ(FileExists("vorncuit.csv"), c.kind == QueryResult::Kind::kData) << c.fixture;
  }
}

TEST_F(QueryTest, RejectedAnswersAreReported) {
  // Several errors of one answer share a box, a line break between them, but are joined with a
  // blank in the error file. The empty answer shows two boxes, the first without a title, and
  // leaves one line. The last case has a good answer about another taxpayer, which is rejected as
  // a whole.
  const struct {
    const char* what;
    std::string answer;
    std::string boxes;
    std::string lines;
  } kCases[] = {
      {"soap fault", Narrowed("padron_a5_fault_no_existe_persona.xml"),
       "exclamation\tVORNPADRON 2.0 20200922\tERROR: \\r\\nNo existe persona con ese Id\n",
       "ERROR FAULTSTRING: No existe persona con ese Id\r\n"},
      {"regimen general", Narrowed("padron_a5_getPersona_errorRegimenGeneral_prod.xml"),
       "exclamation\tVORNPADRON 2.0 20200922\tERROR REGIMEN GENERAL: El contribuyente cuenta con impuestos con baja "
       "de oficio por Decreto 1299/98\\r\\nNo cumple con las condiciones para enviar datos del regimen general\n",
       "ERROR REGIMEN GENERAL: El contribuyente cuenta con impuestos con baja de oficio por Decreto 1299/98 No cumple "
       "con las condiciones para enviar datos del regimen general\r\n"},
      {"empty answer", "",
       "info\t\tError;Respuesta VACIA\n"
       "exclamation\tVORNPADRON 2.0 20200922\tERROR INDETERMINADO... REVISAR XML RESPUESTA\n",
       "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA\r\n"},
      {"a taxpayer other than the one asked", Narrowed("padron_a5_getPersona_juridica_prod.xml"),
       "exclamation\tVORNPADRON 2.0 20200922\tLA RESPUESTA ES DE OTRA CUIT, NO DE 20221124643\n",
       "LA RESPUESTA ES DE OTRA CUIT, NO DE 20221124643\r\n"},
  };
  for (const auto& c : kCases) {
    test::TempDir dir;
    WriteFileWithEndByte("vorna5_20111111112_test.tkt", StoredTicket(), 0600);
    test_run_.Answers("");
    http_.Reply(c.answer);
    QueryResult result = Query();
    EXPECT_EQ(result.kind, QueryResult::Kind::kEmpty) << c.what;
    EXPECT_EQ(transcript(), c.boxes) << c.what;
    EXPECT_EQ(Slurp("vorncuiterro.txt"), c.lines) << c.what;
    EXPECT_FALSE(FileExists("vorncuit.csv")) << c.what;
    EXPECT_FALSE(FileExists("vorncuitimp.csv")) << c.what;
  }
}

TEST_F(QueryTest, NoAccessTicketEndsBeforeTheRequest) {
  // Overwrites the ticket stored by SetUp.
  Spit("vorna5_20111111112_test.tkt", "<faultstring>cms.bad</faultstring>");  // too short to be a ticket
  // The scripted answer to the dialog; declining ends the query.
  test_run_.Answers("no");
  QueryResult result = Query();
  // kFalse and not kEmpty, since no answer was ever received.
  EXPECT_EQ(result.kind, QueryResult::Kind::kFalse);
  EXPECT_TRUE(http_.requests().empty());
  EXPECT_NE(transcript().find("PROBLEMAS CON EL TICKET DE ACCESO"), std::string::npos) << transcript();
}

// With a ticket in hand, a request that cannot be made at all ends the run after its box; the
// handler, told already, shows nothing more.
TEST_F(QueryTest, NoRequestAtAllEndsTheRunAfterItsBox) {
  // The ticket is still good here, so the failure comes from creating the HTTP object and not from
  // the access step.
  http_.set_create_fails(true);
  try {
    Query();
    // Without this line a query that returned normally would skip the handler and its checks
    // unnoticed.
    ADD_FAILURE() << "the run went on";
  } catch (const FaultError& error) {
    // The flag tells whoever catches the error that its box has been shown.
    EXPECT_TRUE(error.fault().reported);
    EXPECT_EQ(error.fault().operation, "LLAMARALWSNEG");
  }
  EXPECT_EQ(transcript(), "info\t\tNO se Pudo Crear el Objeto oWSFE;se Cancela el Programa\n");
  EXPECT_FALSE(FileExists("vorncuit.csv"));
}

TEST_F(QueryTest, DebugKeepsTheRequestOwnerOnlyAndTheAnswerOnRequest) {
  const std::string answer = Narrowed("padron_a5_getPersona_fisica_monotributo_homo.xml");
  http_.Reply(answer);
  params_.keep_answers = true;
  params_.input_folder = "in/";
  params_.debug = true;
  ::mkdir("in", 0755);
  // If the new dump did not cut the old file short, the rest of the 100000 characters would follow
  // the answer and fail the comparison at the end.
  Spit("in/respuestaa5_20221124643.xml", std::string(100000, 'x'));  // an older, longer dump
  ASSERT_EQ(Query().kind, QueryResult::Kind::kData);

  EXPECT_EQ(Slurp("in/pedidoa5_20221124643.xml"), GetPersonaEnvelope(kToken, kSign, kRepresented, kCuit));
  struct stat st {};
  ASSERT_EQ(::stat("in/pedidoa5_20221124643.xml", &st), 0);
  // The mask drops the file type bits that stat also returns. The request holds the token and
  // sign, so only the owner may read it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The answer as the SOAP call returns it (adjacent tags split), then the end byte.
  EXPECT_EQ(Slurp("in/respuestaa5_20221124643.xml"), ReplaceAll(answer, "><", ">\r\n<") + "\x1A");
}

TEST_F(QueryTest, RequestDumpThatCannotBeCreatedStopsTheQueryEvenWhenSilent) {
  params_.silent = true;
  // The folder does not exist and debug asks for a request dump, so creating the file fails before
  // anything is sent.
  params_.input_folder = "missing/";
  params_.debug = true;
  QueryResult result = Query();
  EXPECT_EQ(result.kind, QueryResult::Kind::kFalse);
  EXPECT_TRUE(http_.requests().empty());
  // Silent mode does not hold this box back; the error file gets no line, so the box is the only
  // notice.
  EXPECT_EQ(transcript(), "info\tVORNPADRON 2.0 20200922\tNO SE PUDO CREAR missing/pedidoa5_20221124643.xml\n");
  EXPECT_FALSE(FileExists("vorncuiterro.txt"));
}

TEST_F(QueryTest, CertificateIsDownloadedOnlyWhenAskedAndOpenedOnRequest) {
  const std::string pdf = "%PDF-1.4\n" + std::string(2000, 'p') + "\n%%EOF\n";
  const std::string kAskedCuit = "20000000002";  // homologation downloads only CUITs ending in 2

  http_.Reply(Narrowed("padron_a5_getPersona_juridica_prod.xml"));
  params_.silent = true;
  // Opening alone must not cause a download; the second query adds fetch_constancia.
  params_.open_constancia = true;
  Query(kAskedCuit);
  EXPECT_EQ(http_.CountTo("/constancia/"), 0u);
  EXPECT_FALSE(FileExists("constancia_20000000002.pdf"));

  test_run_.Answers("");
  params_.fetch_constancia = true;
  // Replies are taken in the order queued: the padron answer first, the certificate for the second
  // request.
  http_.Reply(Narrowed("padron_a5_getPersona_juridica_prod.xml"));
  HttpOutcome certificate;
  certificate.status = 200;
  certificate.content_type = "application/pdf";
  certificate.body = pdf;
  http_.ReplyOutcome(certificate);
  Query(kAskedCuit);
  ASSERT_EQ(http_.CountTo("/constancia/"), 1u);
  EXPECT_EQ(http_.requests().back().method, "GET");
  EXPECT_EQ(http_.requests().back().url, "https://soa.afip.gob.ar/sr-padron/v1/constancia/20000000002");
  // The file is the body received with a line break added at its end.
  EXPECT_EQ(Slurp("constancia_20000000002.pdf"), pdf + "\r\n");
  // Two queries ran with open_constancia set, but only the one that downloaded the file opened it.
  EXPECT_EQ(test_run_.opener.opened, std::vector<std::string>{"constancia_20000000002.pdf"});
  EXPECT_EQ(transcript(), "");
}

}  // namespace
}  // namespace vorn
