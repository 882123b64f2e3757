// The real vornpadron against the local AFIP simulator over HTTPS: for each kind of taxpayer and
// each kind of answer, the CSV files, the error file, the dialog transcript and the exit status,
// byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/dialogs_script.h"
#include "support/box_line.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr char kTitle[] = "VORNPADRON 2.0 20200922";

// A record line: the given fields, then the represented CUIT of the demo certificate.
std::string Record(const std::string& fields) { return fields + "," + kDemoUserCuit + "\r\n"; }

std::string Info(const std::string& text) { return test::BoxLine("info", kTitle, text); }
std::string Exclamation(const std::string& text) { return test::BoxLine("exclamation", kTitle, text); }

std::optional<std::string> FileBytes(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return Slurp(path);
}

// What one run leaves behind.
struct Outcome {
  std::optional<std::string> record;  // vorncuit.csv; nullopt: no such file
  std::optional<std::string> taxes;   // vorncuitimp.csv
  std::optional<std::string> errors;  // vorncuiterro.txt
  std::string ui_log;
};

// One work folder for the whole suite: the access ticket that the first run obtains is the one
// every later run reuses from the output folder, as a caller's runs would.
class PadronEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { work_ = std::make_unique<TempDir>(false); }
  static void TearDownTestSuite() { work_.reset(); }

  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    sim_ = &SimHarness::Shared();
    if (!sim_->ok()) GTEST_SKIP() << sim_->error();
    ASSERT_TRUE(sim_->Reset());
    // Tickets issued to the demo signer before this suite must not block the first one here.
    ASSERT_TRUE(sim_->Configure("already_window=-1"));
    Spit(work_->file("certif.pfx"), Slurp(sim_->certs().user_nopass_pfx));
    ::mkdir(work_->file("out").c_str(), 0755);
  }

  // Homologation, no certificate download, results in the folder "out".
  Outcome Query(const std::string& cuit, bool silent) {
    const std::string line = std::string("0,,certif.pfx,") + (silent ? "S" : "N") + ",N,N," + cuit + ",,out";
    const ProgramRun run = RunProgram({line}, work_->path(), sim_->ProgramEnvironment());
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output, "");  // nothing on standard output or standard error
    return {FileBytes(work_->file("out/vorncuit.csv")), FileBytes(work_->file("out/vorncuitimp.csv")),
            FileBytes(work_->file("out/vorncuiterro.txt")), run.ui_log};
  }

  void ExpectOutcome(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.taxes, want.taxes);
    EXPECT_EQ(got.errors, want.errors);
    EXPECT_EQ(got.ui_log, want.ui_log);
  }

  static std::unique_ptr<TempDir> work_;
  SimHarness* sim_ = nullptr;
};

std::unique_ptr<TempDir> PadronEndToEnd::work_;

TEST_F(PadronEndToEnd, TaxpayerShownInTheBoxWithTheRecordAndTaxLines) {
  const Outcome got = Query("20111111112", false);
  // The transcript spelt out once by hand: CR LF and the ordinal sign escaped.
  EXPECT_EQ(got.ui_log,
            "info\tVORNPADRON 2.0 20200922\tDATOS CONSULTADOS:\\r\\n\\r\\nTIPO INSCRIPCION: CUIT\\r\\n"
            "N\\xba INSCRIPCION: 20111111112\\r\\nTIPO PERSONA: FISICA\\r\\nAPELLIDO/RAZON SOCIAL: PEREZ\\r\\n"
            "NOMBRE: JUAN CARLOS\\r\\nDOMICILIO: CALLE 7 1234\\r\\nLOCALIDAD: LA PLATA\\r\\n"
            "PROVINCIA: 1 BUENOS AIRES\\r\\nCOD.POSTAL: 1900\\r\\nINSCRIPCION: M MONOTRIBUTO\\r\\nSTATUS: ACTIVO\n");
  EXPECT_EQ(got.record, Record("CUIT,20111111112,FISICA,PEREZ,JUAN CARLOS,CALLE 7 1234,LA PLATA,1,B,BUENOS AIRES,"
                               "1900,M,MONOTRIBUTO,ACTIVO"));
  // The monotributo category and the tax itself both name tax 20.
  EXPECT_EQ(got.taxes, "20111111112, 20\r\n20111111112, 20\r\n");
  EXPECT_EQ(got.errors, std::nullopt);
  // The request named the represented CUIT of the certificate and the queried one.
  const std::string sent = sim_->LastRequest("padron").body;
  EXPECT_NE(sent.find(std::string("<cuitRepresentada>") + kDemoUserCuit + "</cuitRepresentada>\r\n"), std::string::npos)
      << sent;
  EXPECT_NE(sent.find("<idPersona>20111111112</idPersona>\r\n"), std::string::npos) << sent;
}

TEST_F(PadronEndToEnd, EachKindOfTaxpayer) {
  const struct {
    const char* what;
    const char* cuit;
    bool silent;
    Outcome want;
  } kCases[] = {
      {"legal person in province 0, commas in company name and address",
       "30666666662",
       false,
       {Record("CUIT,30666666662,JURIDICA,DEMO SOCIEDAD ANONIMA,,AV CORRIENTES 1234 PISO 5,"
               "C.A.B.A.,0,C,C.A.B.A,C1043AAZ,I,IVA INSCRIPTO,ACTIVO"),
        "30666666662, 10\r\n30666666662, 30\r\n", std::nullopt,
        Info("DATOS CONSULTADOS:\r\n\r\nTIPO INSCRIPCION: CUIT\r\nN\xBA INSCRIPCION: 30666666662\r\n"
             "TIPO PERSONA: JURIDICA\r\nAPELLIDO/RAZON SOCIAL: DEMO SOCIEDAD ANONIMA\r\nNOMBRE: \r\n"
             "DOMICILIO: AV CORRIENTES 1234 PISO 5\r\nLOCALIDAD: C.A.B.A.\r\nPROVINCIA: 0 C.A.B.A\r\n"
             "COD.POSTAL: C1043AAZ\r\nINSCRIPCION: I IVA INSCRIPTO\r\nSTATUS: ACTIVO")}},
      {"exempt, N with tilde in the address",
       "30777777773",
       true,
       {Record("CUIT,30777777773,JURIDICA,ASOCIACION CIVIL LOS ALAMOS,,BV ORO\xA5O 1550,"
               "ROSARIO,12,S,SANTA FE,2000,E,IVA EXENTO,ACTIVO"),
        "30777777773, 32\r\n", std::nullopt, ""}},
      {"no taxes: final consumer, no tax file",
       "20222222223",
       true,
       {Record("CUIT,20222222223,FISICA,GOMEZ,LUCIA BEATRIZ,DEAN FUNES 1020,"
               "CORDOBA,3,X,CORDOBA,5000,F,CONSUMIDOR FINAL,ACTIVO"),
        std::nullopt, std::nullopt, ""}},
      {"province missing from the table",
       "20333333334",
       true,
       {Record("CUIT,20333333334,FISICA,RAMIREZ,OSCAR,SAN MARTIN 55,"
               "PROVINCIA SIN TABLA,15,,INEXISTENTE,8300,I,IVA INSCRIPTO,ACTIVO"),
        "20333333334, 30\r\n", std::nullopt, ""}},
      // The box shows the letters (Windows-1252), the files keep the answer's code page 437 bytes.
      {"province 01, accented names, 20 with 30",
       "27555555550",
       false,
       {Record("CUIT,27555555550,FISICA,MU\xA5OZ G\232EMES,MAR\315A \xC1NGELES,G\232EMES 3150,"
               "MAR DEL PLATA,01,B,BUENOS AIRES,7600,M,MONOTRIBUTO,ACTIVO"),
        "27555555550, 20\r\n27555555550, 20\r\n27555555550, 30\r\n", std::nullopt,
        Info("DATOS CONSULTADOS:\r\n\r\nTIPO INSCRIPCION: CUIT\r\nN\xBA INSCRIPCION: 27555555550\r\n"
             "TIPO PERSONA: FISICA\r\nAPELLIDO/RAZON SOCIAL: MU\xD1OZ G\334EMES\r\n"
             "NOMBRE: MAR\315A \xC1NGELES\r\nDOMICILIO: G\334EMES 3150\r\nLOCALIDAD: MAR DEL PLATA\r\n"
             "PROVINCIA: 01 BUENOS AIRES\r\nCOD.POSTAL: 7600\r\nINSCRIPCION: M MONOTRIBUTO\r\nSTATUS: ACTIVO")}},
      {"old byte pair for N with tilde: repaired in the files, not in the box",
       "20181818183",
       false,
       {Record("CUIT,20181818183,FISICA,MU\xA5OZ,I\245AKI,PASAJE ?EL CEIBO? 12 ?,"
               "SAN MIGUEL DE TUCUMAN,14,T,TUCUMAN,4000,M,MONOTRIBUTO,ACTIVO"),
        "20181818183, 20\r\n20181818183, 20\r\n", std::nullopt,
        Info("DATOS CONSULTADOS:\r\n\r\nTIPO INSCRIPCION: CUIT\r\nN\xBA INSCRIPCION: 20181818183\r\n"
             "TIPO PERSONA: FISICA\r\nAPELLIDO/RAZON SOCIAL: MU+\xB5OZ\r\nNOMBRE: I\321AKI\r\n"
             "DOMICILIO: PASAJE ?EL CEIBO? 12 ?\r\nLOCALIDAD: SAN MIGUEL DE TUCUMAN\r\nPROVINCIA: 14 TUCUMAN\r\n"
             "COD.POSTAL: 4000\r\nINSCRIPCION: M MONOTRIBUTO\r\nSTATUS: ACTIVO")}},
      {"commas dropped from names and address, kept in the postal code",
       "20131313137",
       false,
       {Record("CUIT,20131313137,FISICA,GONZALEZ DE LA FUENTE,PEDROPABLO,CALLE 12 345,FLORIDA VICENTE LOPEZ,"
               "1,B,BUENOS AIRES,B1602,ABC,I,IVA INSCRIPTO,ACTIVO"),
        "20131313137, 30\r\n20131313137,***\r\n20131313137, 30\r\n", std::nullopt,
        Info("DATOS CONSULTADOS:\r\n\r\nTIPO INSCRIPCION: CUIT\r\nN\xBA INSCRIPCION: 20131313137\r\n"
             "TIPO PERSONA: FISICA\r\nAPELLIDO/RAZON SOCIAL: GONZALEZ DE LA FUENTE\r\nNOMBRE: PEDROPABLO\r\n"
             "DOMICILIO: CALLE 12 345\r\nLOCALIDAD: FLORIDA VICENTE LOPEZ\r\nPROVINCIA: 1 BUENOS AIRES\r\n"
             "COD.POSTAL: B1602,ABC\r\nINSCRIPCION: I IVA INSCRIPTO\r\nSTATUS: ACTIVO")}},
      {"tax ids of one, three and four digits",
       "20101010105",
       true,
       {Record("CUIT,20101010105,FISICA,QUIROGA,ANDRES,AV LIBERTADOR 500,"
               "SAN JUAN,10,J,SAN JUAN,5400,E,IVA EXENTO,ACTIVO"),
        "20101010105,  5\r\n20101010105,999\r\n20101010105,***\r\n", std::nullopt, ""}},
      {"the fiscal address, not the AFIP office listed before it",
       "30712345671",
       true,
       {Record("CUIT,30712345671,JURIDICA,BODEGAS DEL OESTE SA,,RUTA 40 KM 3210,"
               "GODOY CRUZ,7,M,MENDOZA,5501,I,IVA INSCRIPTO,ACTIVO"),
        "30712345671, 10\r\n30712345671, 30\r\n30712345671,301\r\n", std::nullopt, ""}},
      {"no fiscal address: empty fields, no province",
       "27191919195",
       true,
       {Record("CUIT,27191919195,FISICA,VERA,CLARA,,,,,INEXISTENTE,,F,CONSUMIDOR FINAL,ACTIVO"), std::nullopt,
        std::nullopt, ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.cuit);
    ExpectOutcome(Query(c.cuit, c.silent), c.want);
  }
}

TEST_F(PadronEndToEnd, AnswersThatReportAnError) {
  const std::string kNoPerson = "No existe persona con ese Id";
  const std::string kBaja = "El contribuyente cuenta con impuestos con baja de oficio por Decreto 1299/98";
  const std::string kNoRegimen = "No cumple con las condiciones para enviar datos del regimen general";
  const std::string kMono = "El contribuyente registra inconsistencias en su inscripcion al monotributo";
  const std::string kNoMono = "No cumple con las condiciones para enviar datos del monotributo";
  const std::string kUnknownLine = "ERROR INDETERMINADO... REVISAR XML DE RESPUESTA\r\n";
  const std::string kUnknownBox = Exclamation("ERROR INDETERMINADO... REVISAR XML RESPUESTA");
  const std::string kEmptyBox = test::BoxLine("info", "", "Error;Respuesta VACIA");
  const struct {
    const char* what;
    const char* cuit;
    bool silent;
    bool empty_answer;  // the padron service answers 200 with no body
    std::string errors;
    std::string ui_log;
  } kCases[] = {
      {"unknown CUIT: SOAP fault", "20000000001", false, false, "ERROR FAULTSTRING: " + kNoPerson + "\r\n",
       Exclamation("ERROR: \r\n" + kNoPerson)},
      {"SOAP fault, silent", "20000000001", true, false, "ERROR FAULTSTRING: " + kNoPerson + "\r\n", ""},
      // The errors of the errorRegimenGeneral section after it count as errors of the first section.
      {"errorConstancia followed by errorRegimenGeneral", "27151515156", false, false,
       "ERROR CONSTANCIA: La CUIT se encuentra inactiva\r\nERROR CONSTANCIA: Estado erroneo del domicilio\r\n"
       "ERROR CONSTANCIA: " +
           kBaja + "\r\n",
       Exclamation("ERROR CONSTANCIA: La CUIT se encuentra inactiva") +
           Exclamation("ERROR CONSTANCIA: Estado erroneo del domicilio") + Exclamation("ERROR CONSTANCIA: " + kBaja)},
      {"two errors before one message: only the second is paired", "20161616169", false, false,
       "ERROR REGIMEN GENERAL: " + kBaja + " " + kNoRegimen + "\r\n",
       Exclamation("ERROR REGIMEN GENERAL: " + kBaja + "\r\n" + kNoRegimen)},
      {"errorMonotributo beside the taxpayer's data", "20141414144", false, false,
       "ERROR MONOTRIBUTO: " + kMono + " " + kNoMono + "\r\n",
       Exclamation("ERROR MONOTRIBUTO: " + kMono + "\r\n" + kNoMono)},
      // The box reads the letters (Windows-1252); the line keeps the answer's code page 437 bytes.
      {"accented error text", "20191919190", false, false,
       "ERROR CONSTANCIA: El domicilio fiscal no est\xA0 validado por la Administraci\xA2n\r\n",
       Exclamation("ERROR CONSTANCIA: El domicilio fiscal no est\xE1 validado por la Administraci\xF3n")},
      {"empty answer", "20111111112", false, true, kUnknownLine, kEmptyBox + kUnknownBox},
      // Silent mode hides the boxes about what the answer says, not the one about the transport.
      {"empty answer, silent", "20111111112", true, true, kUnknownLine, kEmptyBox},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.cuit);
    if (c.empty_answer) {
      ASSERT_TRUE(sim_->SetAnswer("padron", "", "text/xml;charset=UTF-8", 200, 1));
    }
    ExpectOutcome(Query(c.cuit, c.silent), {std::nullopt, std::nullopt, c.errors, c.ui_log});
  }
}

// An answer whose person is not the CUIT asked is no data for it, however complete: an error line
// (and a box unless silent) names the CUIT asked, no record is written, and the run ends as one
// whose answer reported an error.
TEST_F(PadronEndToEnd, AnAnswerForAnotherCuitIsNoData) {
  const std::string other = AfipFixture("padron_a5_getPersona_fisica_monotributo_homo.xml");  // 20221124643
  const std::string text = "LA RESPUESTA ES DE OTRA CUIT, NO DE 20111111112";
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "not silent");
    ASSERT_TRUE(sim_->SetAnswer("padron", other, "text/xml;charset=UTF-8", 200, 1));
    ExpectOutcome(Query("20111111112", silent),
                  {std::nullopt, std::nullopt, text + "\r\n", silent ? "" : Exclamation(text)});
  }
}

TEST_F(PadronEndToEnd, ErrorSectionWithoutAnErrorEndsQuietly) {
  ExpectOutcome(Query("30171717171", false), {std::nullopt, std::nullopt, std::nullopt, ""});
}

// AFIP's own answers (the simulator serves a copy of each): what a person reading the XML would
// write down for each taxpayer.
TEST_F(PadronEndToEnd, RealAfipAnswers) {
  const struct {
    const char* cuit;
    Outcome want;
  } kCases[] = {
      {"20221124643",
       {Record("CUIT,20221124643,FISICA,ARG\232ELLO,ALFREDO OSCAR,47 1421,LA PLATA NOROESTE CALLE 50,"
               "1,B,BUENOS AIRES,1900,M,MONOTRIBUTO,ACTIVO"),
        "20221124643, 20\r\n20221124643, 20\r\n20221124643,103\r\n20221124643,308\r\n", std::nullopt, ""}},
      {"20188192514",
       {Record("CUIT,20188192514,FISICA,RAZONAR,MARTINCHUS,SAN MARTIN 8,ALTO DE LA LOMA,"
               "6,Y,JUJUY,4500,I,IVA INSCRIPTO,ACTIVO"),
        "20188192514, 11\r\n20188192514, 25\r\n20188192514, 30\r\n", std::nullopt, ""}},
      {"30611224849",
       {Record("CUIT,30611224849,JURIDICA,GALTEC SA,,47 1421,LA PLATA NOROESTE CALLE 50,"
               "1,B,BUENOS AIRES,1900,I,IVA INSCRIPTO,ACTIVO"),
        "30611224849, 10\r\n30611224849, 30\r\n30611224849,103\r\n30611224849,211\r\n30611224849,217\r\n"
        "30611224849,301\r\n30611224849,217\r\n",
        std::nullopt, ""}},
      {"30123456784",
       {Record("CUIT,30123456784,JURIDICA,LA REGALERIA S A,,AV SIEMPRE VIVA 123,NUEVA YORK,"
               "12,S,SANTA FE,2300,I,IVA INSCRIPTO,ACTIVO"),
        "30123456784, 10\r\n30123456784, 30\r\n30123456784,208\r\n", std::nullopt, ""}},
      {"20201731594",
       {Record("CUIT,20201731594,FISICA,MICHELLE ELIZABETH,FELIX,SANTA FE 7516,BARRIO YAPEYU *,"
               "3,X,CORDOBA,5000,E,IVA EXENTO,ACTIVO"),
        "20201731594,***\r\n", std::nullopt, ""}},
      {"27255820422",
       {Record("CUIT,27255820422,FISICA,ALEXA,HILARY,SAN MARTIN 256,VILLA CARLOS PAZ,"
               "3,X,CORDOBA,5152,M,MONOTRIBUTO,ACTIVO"),
        "27255820422, 20\r\n27255820422, 20\r\n", std::nullopt, ""}},
      {"20164755100",
       {Record("CUIT,20164755100,FISICA,SKIOGEK OGIUPE,OGIEK KPSGR,SAN MANUEL 9,SAN MANUEL,"
               "1,B,BUENOS AIRES,7007,I,IVA INSCRIPTO,ACTIVO"),
        "20164755100,308\r\n20164755100, 11\r\n20164755100, 30\r\n20164755100,308\r\n", std::nullopt, ""}},
      {"20123456782",
       {std::nullopt, std::nullopt,
        "ERROR REGIMEN GENERAL: El contribuyente cuenta con impuestos con baja de oficio por Decreto 1299/98 "
        "No cumple con las condiciones para enviar datos del regimen general\r\n",
        ""}},
      {"20201797064", {std::nullopt, std::nullopt, "ERROR CONSTANCIA: Estado erroneo del domicilio\r\n", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cuit);
    ExpectOutcome(Query(c.cuit, true), c.want);
  }
}

}  // namespace
}  // namespace vorn::test
