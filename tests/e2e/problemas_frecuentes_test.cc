// docs/problemas-frecuentes.md: every entry's message, produced by the real program against the
// simulator, exactly as the entry quotes it (box and error file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

// Runs the program once per table entry, each time with the simulator, settings or folder arranged
// to provoke one particular failure, and checks that the dialogs and error file contain the quoted
// pieces. The fixture resets the shared simulator and supplies an empty folder; the test body
// builds a Scene from them, and the entry's function alters that Scene before running the program
// and returning a Seen. The expected pieces live in this table, while the guide itself is searched
// just for the entry's heading. Changing a message therefore means editing both the table and the
// guide.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A non-empty VORN_SOURCE_DIR in the environment wins over the macro of the same name fixed at
// build time, so a moved source tree can still be found.
std::string Guide() {
  const char* source = std::getenv("VORN_SOURCE_DIR");
  return Slurp(std::string(source && *source ? source : VORN_SOURCE_DIR) + "/docs/problemas-frecuentes.md");
}

// What one run left for the user to read.
struct Seen {
  std::string boxes;       // the dialog transcript
  std::string error_file;  // vorncuiterro.txt
};

// Holds references to the fixture's simulator and folder, so it must not outlive the test. An
// entry changes env, pfx or line first and calls Run last, since Run reads them at that moment.
struct Scene {
  SimHarness& sim;
  TempDir& dir;
  EnvList env;      // the simulator's settings, to change
  std::string pfx;  // certif.pfx; empty: none
  std::string line = std::string("0,,certif.pfx,N,N,N,") + kDemoTaxpayerCuit;

  Seen Run() {
    // With pfx empty nothing is written, and the command line still names certif.pfx.
    if (!pfx.empty()) Spit(dir.file("certif.pfx"), Slurp(pfx));
    const ProgramRun run = RunProgram({line}, dir.path(), env);
    return {run.ui_log, Slurp(dir.file("vorncuiterro.txt"))};
  }
};

struct Entry {
  const char* name;
  const char* heading;  // the entry's title in the guide
  // Arranges the failure and runs the program. It usually ends in Scene::Run, but may start the
  // program itself when one plain run is not enough.
  std::function<Seen(Scene&)> produce;
  // Line breaks inside a box appear in the transcript as the characters \r\n spelled out, hence
  // the doubled backslashes; the error file has real CR LF bytes.
  std::vector<std::string> in_box;         // pieces of the boxes, compared in upper case
  std::vector<std::string> in_error_file;  // pieces of the error file, as they stand
};

class ProblemasFrecuentesTest : public ::testing::TestWithParam<Entry> {
 protected:
  // A missing program or simulator skips the test instead of failing it; a simulator that is there
  // but cannot be reset is a failure.
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
  }
  // The simulator is shared between tests, so a fault or setting left behind would reach the next
  // one.
  void TearDown() override { sim_.Reset(); }

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

TEST_P(ProblemasFrecuentesTest, TheProgramShowsWhatTheEntryQuotes) {
  const Entry& entry = GetParam();
  // The newlines on both sides make this match a whole heading line, not a longer title that
  // merely starts the same. EXPECT lets the messages be checked even when the heading is missing.
  EXPECT_NE(Guide().find(std::string("\n## ") + entry.heading + "\n"), std::string::npos)
      << "docs/problemas-frecuentes.md has no entry " << entry.heading;
  // The initializers follow the member order of Scene; line is left out and keeps its default
  // query.
  Scene scene{sim_, dir_, sim_.ProgramEnvironment(), sim_.certs().user_nopass_pfx};
  const Seen seen = entry.produce(scene);
  for (const std::string& piece : entry.in_box) {
    EXPECT_NE(Upper(seen.boxes).find(Upper(piece)), std::string::npos) << piece << "\n" << seen.boxes;
  }
  for (const std::string& piece : entry.in_error_file) {
    EXPECT_NE(seen.error_file.find(piece), std::string::npos) << piece << "\n" << seen.error_file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Guide, ProblemasFrecuentesTest,
    ::testing::Values(
        Entry{"coe_notAuthorized",
              "coe.notAuthorized",
              [](Scene& s) {
                // A service id that this certificate has no access to.
                s.sim.Configure("authorized_services=ws_sr_padron_a5");
                // The refusal needs both halves: the simulator authorizes ws_sr_padron_a5 while
                // the program asks for another service.
                s.env = Override(s.env, {{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}});
                return s.Run();
              },
              {"Computador no autorizado a acceder al servicio", "PROBLEMAS CON EL TICKET DE ACCESO..."},
              {"PROBLEMAS CON EL TICKET DE ACCESO"}},
        Entry{"coe_alreadyAuthenticated",
              "coe.alreadyAuthenticated",
              [](Scene& s) {
                s.sim.SetFault("wsaa", "already");
                return s.Run();
              },
              {"El CEE ya posee un TA valido para el acceso al WSN solicitado"},
              {"PROBLEMAS CON EL TICKET DE ACCESO"}},
        Entry{"cms_cert_untrusted",
              "cms.cert.untrusted",
              [](Scene& s) {
                s.pfx = s.sim.certs().untrusted_pfx;
                return s.Run();
              },
              {"Certificado no emitido por AC de confianza"},
              {"PROBLEMAS CON EL TICKET DE ACCESO"}},
        Entry{"xml_generationTime_invalid",
              "xml.generationTime.invalid",
              [](Scene& s) {
                // Requests are dated an hour back: only a clock more than that ahead of AFIP's fails.
                s.sim.Configure("clock_offset=-7200");
                // The simulator's clock is two hours behind, so a request dated one hour back
                // still lies 3600 seconds in its future.
                return s.Run();
              },
              {"generationTime posee formato o dato invalido"},
              {"PROBLEMAS CON EL TICKET DE ACCESO"}},
        Entry{"cuit_representada_ajena",
              "Este token no le permite actuar en representacion de la CUIT",
              [](Scene& s) {
                // The same number is quoted in both expected messages below, so change them
                // together.
                s.env = Override(s.env, {{"VORNPADRON_CUIT_REPRESENTADA", "20111111112"}});
                return s.Run();
              },
              {"Este token no le permite actuar en representacion de la CUIT 20111111112"},
              {"ERROR FAULTSTRING: Este token no le permite actuar en representacion de la CUIT 20111111112"}},
        Entry{"no_existe_persona",
              "No existe persona con ese Id",
              [](Scene& s) {
                s.line = "0,,certif.pfx,N,N,N,20000000001";
                return s.Run();
              },
              {"ERROR: \\r\\nNo existe persona con ese Id"},
              {"ERROR FAULTSTRING: No existe persona con ese Id"}},
        Entry{"tls_clave_debil",
              "Falla del saludo TLS (dh key too small)",
              [](Scene& s) {
                // A stricter level than the servers' keys meet: the same refusal as AFIP's small DH keys.
                s.env = Override(s.env, {{"VORNPADRON_TLS_CIPHERS", "DEFAULT@SECLEVEL=3"}});
                return s.Run();
              },
              {"stop\tProgram Error\tError HTTP/60\\r\\nSSL certificate problem: EE certificate key too weak"},
              {}},
        Entry{"tls_ca_desconocida",
              "SSL certificate problem (certificado del servidor no reconocido)",
              [](Scene& s) {
                // A second simulator whose CA differs from the one in s.env, which still comes
                // from the first; both hosts must point to it.
                const std::string host = e2e::UntrustedSim().host();
                s.env = Override(s.env, {{"VORNPADRON_WSAA_HOST_HOMO", host}, {"VORNPADRON_PADRON_HOST_HOMO", host}});
                return s.Run();
              },
              {"stop\tProgram Error\tError HTTP/60\\r\\nSSL certificate problem: self-signed certificate in "
               "certificate chain"},
              {}},
        Entry{"falta_certificado",
              "FALTA ARCHIVO CERTIFICADO",
              [](Scene& s) {
                s.pfx.clear();
                return s.Run();
              },
              {"exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO CERTIFICADO\\r\\ncertif.pfx"},
              {"FALTA ARCHIVO CERTIFICADO\r\n"}},
        Entry{"cuit_representada_indeterminada",
              "NO SE PUDO DETERMINAR LA CUIT REPRESENTADA",
              [](Scene& s) {
                s.pfx = s.sim.certs().user_pfx;  // protected, and no password on the line
                return s.Run();
              },
              {"NO SE PUDO DETERMINAR LA CUIT REPRESENTADA"},
              {"NO SE PUDO DETERMINAR LA CUIT REPRESENTADA\r\n"}},
        Entry{"falta_openssl",
              "Falta el programa openssl",
              [](Scene& s) {
                // The tool stays installed; it just cannot be found through this PATH.
                s.env = Override(s.env, {{"PATH", "/nonexistent"}});
                return s.Run();
              },
              {"ERROR OPENSSL.EXE AL CREAR CRT Y KEY", "POSIBLE FALTA DE OPENSSL.EXE O NO ESTA EN EL PATH"},
              {"PROBLEMAS CON EL TICKET DE ACCESO"}},
        Entry{"ya_en_ejecucion",
              "Program is already running!",
              [](Scene& s) {
                // The first run holds the program's lock while WSAA keeps it waiting.
                s.sim.SetFault("wsaa", "delay", "3", 1);
                // Scene::Run would block until the program ended, so its preparation is repeated
                // here and the run goes to another thread.
                Spit(s.dir.file("certif.pfx"), Slurp(s.pfx));
                const EnvList env = s.env;
                const std::string folder = s.dir.path(), line = s.line;
                // The async policy is needed: a deferred task would not start before first.wait(),
                // and the loop below would use up its 20 seconds. The lambda captures locals by
                // reference, which holds because the wait comes before they go out of scope.
                auto first = std::async(std::launch::async, [&] { return RunProgram({line}, folder, env, 30); });
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // A counted WSAA request proves that the first run is under way. If none comes in
                // time the loop gives up, and the missing box fails the test instead of hanging
                // it.
                while (s.sim.Count("wsaa") < 1 && std::chrono::steady_clock::now() < deadline) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // A separate folder keeps the two runs' error files apart. It has no certif.pfx,
                // so the expected box also shows that the running check comes before the one for
                // the certificate.
                TempDir other(false);
                const ProgramRun second = RunProgram({line}, other.path(), env);
                // The first run must finish before the fixture resets the simulator and its folder
                // goes away.
                first.wait();
                return Seen{second.ui_log, Slurp(other.file("vorncuiterro.txt"))};
              },
              {"stop\t\tProgram is already running!"},
              {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn::test
