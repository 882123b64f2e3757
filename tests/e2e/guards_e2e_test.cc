// The real program against the simulator (or a small server of its own) where a value from the
// caller, the settings or the answer could otherwise break a result: control bytes in a record,
// the password in the process listing, a CUIT that is not eleven digits, a setting that
// overflows, a server that only speaks an old TLS, an answer nested a hundred thousand deep.
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "platform/dialogs_script.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace vorn::test {
namespace {

using namespace std::string_literals;

constexpr char kTitle[] = "VORNPADRON 2.0 20200922";
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112";

std::optional<std::string> FileBytes(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  return Slurp(path);
}

// A getPersona answer for the simulator's taxpayer with the given address, wrapped in depth
// extra elements around datosGenerales.
std::string PadronAnswer(const std::string& apellido, const std::string& direccion, const std::string& localidad,
                         const std::string& id_persona, const std::string& estado, int depth = 0) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<capa>";
    close += "</capa>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<ns2:getPersonaResponse xmlns:ns2=\"http://a5.soap.ws.server.puc.sr/\"><personaReturn>" +
         open + "<datosGenerales><apellido>" + apellido +
         "</apellido><domicilioFiscal><codPostal>1900</codPostal>"
         "<direccion>" +
         direccion + "</direccion><idProvincia>1</idProvincia><localidad>" + localidad +
         "</localidad></domicilioFiscal><estadoClave>" + estado + "</estadoClave><idPersona>" + id_persona +
         "</idPersona><nombre>JUAN</nombre><tipoClave>CUIT</tipoClave><tipoPersona>FISICA</tipoPersona>"
         "</datosGenerales>" +
         close +
         "<datosMonotributo><impuesto><idImpuesto>20</idImpuesto></impuesto></datosMonotributo>"
         "</personaReturn></ns2:getPersonaResponse></soap:Body></soap:Envelope>";
}

class GuardsE2eTest : public e2e::SimFolderTest {
 protected:
  ProgramRun Run(const std::vector<std::string>& args, const EnvList& extra = {}) {
    return RunProgram(args, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }

  std::optional<std::string> Record() const { return FileBytes(dir_.file("vorncuit.csv")); }
  std::optional<std::string> Taxes() const { return FileBytes(dir_.file("vorncuitimp.csv")); }
  std::optional<std::string> Errors() const { return FileBytes(dir_.file("vorncuiterro.txt")); }
};

TEST_F(GuardsE2eTest, ControlBytesInTheAnswerBecomeBlanksInBothCsvFiles) {
  // idPersona stays the CUIT asked: an answer naming another person is no data at all.
  ASSERT_TRUE(sim_.SetAnswer("padron",
                             PadronAnswer("PE\tREZ", "CALLE\r\n7\0 1234"s, "LA\nPLATA", "20111111112", "ACTIVO\x7F"),
                             "text/xml;charset=UTF-8"));
  const ProgramRun run = Run({kLine});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.ui_log, "");
  EXPECT_EQ(Record(),
            "CUIT,20111111112,FISICA,PE REZ,JUAN,CALLE  7  1234,LA PLATA,1,B,BUENOS AIRES,1900,M,"
            "MONOTRIBUTO,ACTIVO ,20123456786\r\n"s);
  EXPECT_EQ(Taxes(), "20111111112, 20\r\n"s);
  EXPECT_EQ(Errors(), std::nullopt);
}

TEST_F(GuardsE2eTest, PasswordIsGoneFromTheProcessListingWhileTheRunUsesIt) {
  Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_pfx));
  const std::string password = sim_.certs().user_password;
  ASSERT_GE(password.size(), 4u);
  // Split over two arguments as a shell would split "pass word": each part is hidden in place.
  const std::string first = std::string(kLine) + ",,," + password.substr(0, 3);
  const std::string second = password.substr(3);
  ASSERT_TRUE(sim_.SetFault("padron", "delay", "3", 1));  // holds the run while it is looked at
  BackgroundRun run(ProgramPath(), {first, second}, dir_.path(), sim_.ProgramEnvironment());
  ASSERT_TRUE(run.started()) << run.error();
  // Once the ticket is asked for, the arguments are long read.
  ASSERT_TRUE(WaitUntil([&] { return sim_.Count("wsaa") > 0; }, std::chrono::seconds(30)));
  const std::string listed = Slurp("/proc/" + std::to_string(run.pid()) + "/cmdline");
  EXPECT_EQ(listed,
            ProgramPath() + '\0' + std::string(kLine) + ",,,***" + '\0' + std::string(second.size(), '*') + '\0');
  EXPECT_EQ(listed.find(password), std::string::npos);
  const ProgramRun done = run.Wait();
  // The program kept the password for itself: the PKCS#12 file opened and the query ran.
  EXPECT_EQ(done.exit_status, 0) << done.output;
  EXPECT_EQ(done.ui_log, "");
  EXPECT_TRUE(Record().has_value());
}

TEST_F(GuardsE2eTest, CuitIsItsDigitsOrIsRefusedBeforeAnyRequest) {
  const struct {
    const char* value;
    bool typed;           // in the input window instead of on the line
    const char* queried;  // nullptr: refused
  } kCases[] = {
      {"20-11111111-2", false, "20111111112"},
      {"20.111.111.112", false, "20111111112"},
      {"20111111112", true, "20111111112"},
      {"2011111111", true, nullptr},  // ten digits: no longer queried with a blank in front
      {"2011111111", false, nullptr},
      {"20111111112</idPersona><x>", false, nullptr},
      {"20111111112-", false, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.value) + (c.typed ? " typed" : " on the line"));
    ASSERT_TRUE(sim_.Reset());
    ASSERT_TRUE(sim_.Configure("already_window=-1"));
    std::remove(dir_.file("vorna5_20123456786_test.tkt").c_str());
    const std::string line = c.typed ? "0,,certif.pfx,S" : "0,,certif.pfx,S,N,N,"s + c.value;
    const ProgramRun run = Run({line}, {{"VORNPADRON_UI_ANSWERS", c.typed ? c.value : ""}});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::string input = c.typed ? "input\tIngrese CUIT sin separadores\tCUIT\t"s + c.value + "\n" : "";
    if (c.queried) {
      EXPECT_EQ(run.ui_log, input);
      EXPECT_NE(sim_.LastRequest("padron").body.find("<idPersona>"s + c.queried + "</idPersona>\r\n"),
                std::string::npos);
      EXPECT_TRUE(Record().has_value());
    } else {
      EXPECT_EQ(run.ui_log,
                input + "exclamation\t" + kTitle + "\t" + EscapeForLog("CUIT INVALIDA: "s + c.value) + "\n");
      EXPECT_EQ(Errors(), "CUIT INVALIDA: "s + c.value + "\r\n");
      EXPECT_EQ(sim_.Count("wsaa"), 0);
      EXPECT_EQ(sim_.Count("padron"), 0);
      EXPECT_EQ(Record(), std::nullopt);
    }
  }
}

TEST_F(GuardsE2eTest, TimeoutThatWouldOverflowIsRefusedLikeAnyBadSetting) {
  const ProgramRun run = Run({kLine}, {{"VORNPADRON_TIMEOUT", "18446744073709552"}});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::string error = "CONFIGURACION INVALIDA EN VORNPADRON_TIMEOUT: timeout=18446744073709552";
  EXPECT_EQ(run.ui_log, "exclamation\t"s + kTitle + "\t" + error + "\n");
  EXPECT_EQ(Errors(), error + "\r\n");
  EXPECT_EQ(sim_.Count("wsaa"), 0);
  EXPECT_EQ(sim_.Count("padron"), 0);
}

TEST_F(GuardsE2eTest, ServerOfferingOnlyTls11IsRefusedWhateverTheCipherSetting) {
  TlsTestServer old_server(TestTlsCerts().server_cert, TestTlsCerts().server_key, TLS1_1_VERSION);
  old_server.SetReply({HttpAnswer("<x/>")});
  const std::string host = "127.0.0.1:" + std::to_string(old_server.port());
  const ProgramRun run = Run({kLine}, {{"VORNPADRON_WSAA_HOST_HOMO", host},
                                       {"VORNPADRON_PADRON_HOST_HOMO", host},
                                       {"VORNPADRON_CA_FILE", TestTlsCerts().ca},
                                       {"VORNPADRON_TLS_CIPHERS", "DEFAULT@SECLEVEL=0"}});
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_EQ(run.ui_log.rfind("stop\tProgram Error\t", 0), 0u) << run.ui_log;
  EXPECT_EQ(old_server.last_request(), "");  // not a byte of the signed request went out
}

TEST_F(GuardsE2eTest, DeeplyNestedAnswerGivesTheSameRecord) {
  ASSERT_TRUE(sim_.SetAnswer("padron",
                             PadronAnswer("PEREZ", "CALLE 7 1234", "LA PLATA", "20111111112", "ACTIVO", 200000),
                             "text/xml;charset=UTF-8"));
  const ProgramRun run = Run({kLine});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.ui_log, "");
  EXPECT_EQ(Record(),
            "CUIT,20111111112,FISICA,PEREZ,JUAN,CALLE 7 1234,LA PLATA,1,B,BUENOS AIRES,1900,M,"
            "MONOTRIBUTO,ACTIVO,20123456786\r\n"s);
  EXPECT_EQ(Taxes(), "20111111112, 20\r\n"s);
}

}  // namespace
}  // namespace vorn::test
