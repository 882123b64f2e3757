// Texts that come from outside (a server's fault, an answer's values, the diagnosis's findings,
// a line of a CUIT list) never write lines of their own: their control bytes become blanks in
// the error file, in vorndiag.txt and in the boxes, while the program's own line breaks stay.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/box_line.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

using namespace std::string_literals;

// A server text that tries to pass a line of its own for one of the program's: an error of a
// CUIT never asked.
const std::string kForged = "Servicio no disponible\r\n30999999994 ERROR CONSTANCIA: No existe\0 persona\r\n"s;
// One blank stands for each control byte: the inner CR LF gives two, and the NUL gives one beside
// the blank already there. The closing CR LF leaves nothing, so the text ends at "persona".
const std::string kForgedBlanked = "Servicio no disponible  30999999994 ERROR CONSTANCIA: No existe  persona";

// The text goes in without XML escaping, so its control bytes are raw in the body. A text with <
// or & would change the markup.
std::string SoapFault(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
         "<faultcode>soap:Server</faultcode><faultstring>" +
         text +
         "</faultstring>"
         "</soap:Fault></soap:Body></soap:Envelope>";
}

// The idPersona is fixed, so a test must ask for 20111111112: an answer about another CUIT counts
// as no data.
std::string PersonaAnswer(const std::string& apellido, const std::string& estado) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ns2:getPersonaResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>"
         "<datosGenerales><apellido>" +
         apellido +
         "</apellido><domicilioFiscal><codPostal>1900</codPostal>"
         "<direccion>CALLE 7 1234</direccion><idProvincia>1</idProvincia><localidad>LA PLATA</localidad>"
         "</domicilioFiscal><estadoClave>" +
         estado +
         "</estadoClave><idPersona>20111111112</idPersona>"
         "<nombre>JUAN</nombre><tipoClave>CUIT</tipoClave><tipoPersona>FISICA</tipoPersona></datosGenerales>"
         "<datosMonotributo><impuesto><idImpuesto>20</idImpuesto></impuesto></datosMonotributo>"
         "</personaReturn></ns2:getPersonaResponse></soap:Body></soap:Envelope>";
}

// The other two servers say OK, so only the appserver value can make this check fail.
std::string DummyAnswer(const std::string& appserver) {
  return "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ns2:dummyResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><return><appserver>" +
         appserver +
         "</appserver><authserver>OK</authserver><dbserver>OK</dbserver></return></ns2:dummyResponse>"
         "</soap:Body></soap:Envelope>";
}

// A CR directly before an LF, and that LF, are allowed; a lone CR or LF, a tab, a NUL or a DEL is
// not. "A\r\nB" gives false, "A\nB" gives true.
bool HasRawControlByte(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a letter such as 0xBA would be negative without the cast and so pass
    // for a byte below 0x20.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool line_end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    const bool after_cr = c == '\n' && i > 0 && text[i - 1] == '\r';
    if ((c < 0x20 || c == 0x7F) && !line_end && !after_cr) return true;
  }
  return false;
}

class OneLineE2eTest : public e2e::SimFolderTest {
 protected:
  // The command lines of these tests name "out" as the results folder, so it is made before a
  // test's body runs.
  void SetUp() override {
    SimFolderTest::SetUp();
    ::mkdir(dir_.file("out").c_str(), 0755);
  }

  // The whole comma-separated line is one argument. The program starts in the test's folder, from
  // which certif.pfx and out are taken.
  ProgramRun Run(const std::string& line) { return RunProgram({line}, dir_.path(), sim_.ProgramEnvironment()); }
  std::string Errors() const { return Slurp(dir_.file("out/vorncuiterro.txt")); }
};

TEST_F(OneLineE2eTest, AFaultWithLineBreaksIsOneErrorLineAndOneLineOfItsBox) {
  ASSERT_TRUE(sim_.SetAnswer("padron", SoapFault(kForged), "text/xml;charset=UTF-8", 500, 1));
  const ProgramRun run = Run("0,,certif.pfx,N,N,N,20111111112,,out");
  // An error reported by the server still ends the run with status 0; it shows in the error file
  // and in the box.
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // The whole file is compared, so a second line about 30999999994 would fail here.
  EXPECT_EQ(Errors(), "ERROR FAULTSTRING: " + kForgedBlanked + "\r\n");
  // The box keeps its own break after "ERROR: ".
  EXPECT_EQ(run.ui_log, BoxLine("exclamation", e2e::kTitle, "ERROR: \r\n" + kForgedBlanked));
}

TEST_F(OneLineE2eTest, AnAnswersValuesStayOnTheirLinesOfTheDataBox) {
  // The surname tries to add a STATUS line of its own. The state ends in CR, LF and DEL, which the
  // box keeps as three blanks, unlike the closing CR LF of a fault.
  ASSERT_TRUE(sim_.SetAnswer("padron", PersonaAnswer("PEREZ\r\nSTATUS: BAJA", "ACTIVO\r\n\x7F"),
                             "text/xml;charset=UTF-8", 200, 1));
  const ProgramRun run = Run("0,,certif.pfx,N,N,N,20111111112,,out");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.ui_log, BoxLine("info", e2e::kTitle,
                                "DATOS CONSULTADOS:\r\n\r\n"
                                "TIPO INSCRIPCION: CUIT\r\n"
                                "N\xBA INSCRIPCION: 20111111112\r\n"
                                "TIPO PERSONA: FISICA\r\n"
                                "APELLIDO/RAZON SOCIAL: PEREZ  STATUS: BAJA\r\n"
                                "NOMBRE: JUAN\r\n"
                                "DOMICILIO: CALLE 7 1234\r\n"
                                "LOCALIDAD: LA PLATA\r\n"
                                "PROVINCIA: 1 BUENOS AIRES\r\n"
                                "COD.POSTAL: 1900\r\n"
                                "INSCRIPCION: M MONOTRIBUTO\r\n"
                                "STATUS: ACTIVO   "));
  EXPECT_EQ(Errors(), "");
}

TEST_F(OneLineE2eTest, ServerTextsWriteNoLinesOfTheirOwnInTheDiagnosis) {
  const std::string forged =
      "\r\nOK    PRODUCCION PADRON 127.0.0.1: TODO BIEN\r\n\r\n"
      "RESULTADO: 99 VERIFICACIONES, TODAS OK\r\n";
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"dummy", DummyAnswer("CAIDO" + forged), 200},
      {"fault", SoapFault("Mantenimiento\r\nOK    HOMOLOGACION WSAA: TODO BIEN\r\n" + forged), 500},
  };
  for (const Case& c : cases) {
    // Both environments' padron hosts are the simulator.
    ASSERT_TRUE(sim_.SetAnswer("padron", c.body, "text/xml;charset=UTF-8", c.status, 2));
    const ProgramRun run = RunProgram({"/DIAG,,certif.pfx,N,N,N,,in,out"}, dir_.path(), sim_.ProgramEnvironment());
    EXPECT_EQ(run.exit_status, 2) << c.name << ": " << run.output;
    const std::string report = Slurp(dir_.file("out/vorndiag.txt"));
    // This alone is not enough: a forged line ending in CR LF passes it. The checks on the lines
    // below catch that.
    EXPECT_FALSE(HasRawControlByte(report)) << c.name;
    const std::vector<std::string> lines = e2e::Lines(report);
    // This must stop the test, since lines.back() below needs a list that is not empty.
    ASSERT_GE(lines.size(), 4u) << c.name;
    // Heading, date, blank, the checks, blank, one result, and nothing else.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("RESULTADO"); }), 1)
        << c.name << ":\n"
        << report;
    EXPECT_TRUE(lines.back().starts_with("RESULTADO: ") && lines.back().find("TODAS OK") == std::string::npos)
        << c.name << ":\n"
        << report;
    // The checks start at index 3 and stop before the last two lines. With 9 lines, i goes from 3
    // to 6; 7 is the blank and 8 the result. Writing i + 2 avoids an unsigned subtraction that
    // could wrap.
    for (size_t i = 3; i + 2 < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with("OK    ") || lines[i].starts_with("FALLA ")) << c.name << ": " << lines[i];
      if (lines[i].find("TODO BIEN") != std::string::npos) {
        EXPECT_TRUE(lines[i].starts_with("FALLA ")) << lines[i];
      }
    }
    // The summary box lists the failure, its server text on the failure's own line.
    EXPECT_NE(run.ui_log.find(EscapeForLog("TODO BIEN    RESULTADO: 99 VERIFICACIONES, TODAS OK")), std::string::npos)
        << c.name << ": " << run.ui_log;
    // The log holds breaks in escaped form, so the text sought is escaped too; a raw CR LF would
    // not be found even if the forged line were there.
    EXPECT_EQ(run.ui_log.find(EscapeForLog("\r\nRESULTADO: 99")), std::string::npos) << c.name << ": " << run.ui_log;
  }
}

TEST_F(OneLineE2eTest, AListLineWithControlBytesIsOneInvalidCuitLine) {
  // Lines end in LF or CR LF; a lone CR, a NUL or a DEL inside a line belongs to it.
  Spit(dir_.file("lista.txt"), "12\r34\0AB\r\n20-1111\1771111-2\n"s);
  // In the list, \177 is a DEL, as an octal escape takes at most three digits, and the s suffix
  // keeps the text after the NUL. The S makes the run silent.
  const ProgramRun run = Run("0,,certif.pfx,S,N,N,@lista.txt,,out");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Errors(), "CUIT INVALIDA: 12 34 AB\r\nCUIT INVALIDA: 20-1111 1111-2\r\n");
  // Invalid CUITs are turned down before the service is asked.
  EXPECT_EQ(sim_.Count("padron"), 0);
}

}  // namespace
}  // namespace vorn::test
