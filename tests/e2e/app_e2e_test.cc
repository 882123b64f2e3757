// The program as a whole: help and version, the single-instance rule, the start-up checks, the
// terminal dialogs without a terminal, and odd input, each through the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialogs_script.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test {
namespace {

constexpr char kVersion[] = "VORNPADRON 2.0 20200922";
// Positions in order: test mode, an unused one, the certificate, silent mode on, no constancia
// fetched or shown, and the CUIT to ask for. Folders and password are left out and take their
// defaults.
constexpr char kLine[] = "0,,certif.pfx,S,N,N,20111111112";
// What a run clears before it starts its work.
constexpr const char* kPreviousOutputs[] = {
    "vorncuit.csv",  "vorncuitimp.csv", "vorncuiterro.txt",      "pedido.xml",
    "respuesta.xml", "xmlrequest.xml",  "xmlrequestfirmado.xml", "xmlresponse.xml"};

using Seconds = std::chrono::duration<double>;

bool Exists(const std::string& file) { return ::access(file.c_str(), F_OK) == 0; }

// Each file's text names the file itself, so a later comparison tells an untouched file from one
// removed, rewritten or swapped with another.
void LeavePreviousOutputs(const TempDir& dir) {
  for (const char* name : kPreviousOutputs) Spit(dir.file(name), std::string("previous ") + name + "\r\n");
}

// Expected log lines come from ScriptDialogs itself, so its escaping and field order are not
// copied into the tests. Literal log lines elsewhere in the tests still pin that format.
std::string InfoLine(const std::string& text, const std::string& title) {
  ScriptDialogs dialogs("", "");
  dialogs.Info(text, title);
  return dialogs.transcript();
}

std::string ExclamationLine(const std::string& text) {
  ScriptDialogs dialogs("", "");
  dialogs.Exclamation(text, kVersion);
  return dialogs.transcript();
}

// The simulator is shared by the tests of the process, while the working folder belongs to one
// test. Request counts are therefore meaningful only after a Reset.
class AppE2eTest : public ::testing::Test {
 protected:
  // A missing binary or simulator skips the test instead of failing it. The certificate is copied
  // in under the name that kLine gives.
  void SetUp() override {
    if (::access(ProgramPath().c_str(), X_OK) != 0) GTEST_SKIP() << ProgramPath() << " is not built";
    if (!sim_.ok()) GTEST_SKIP() << sim_.error();
    ASSERT_TRUE(sim_.Reset());
    Spit(dir_.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
  }

  // The extra settings are laid over the simulator's environment, so a test can change one without
  // losing the rest.
  ProgramRun Run(const std::vector<std::string>& args, const EnvList& extra = {}) {
    return RunProgram(args, dir_.path(), Override(sim_.ProgramEnvironment(), extra));
  }

  // Counts run from the last Reset, so a test that loops over cases must reset before each one to
  // judge it alone.
  bool NoQuery() { return sim_.Count("wsaa") == 0 && sim_.Count("padron") == 0; }

  SimHarness& sim_ = SimHarness::Shared();
  TempDir dir_{false};
};

TEST_F(AppE2eTest, HelpAndVersionBoxesAreExactAndTouchNothing) {
  LeavePreviousOutputs(dir_);
  const ProgramRun help = Run({"?"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output, "");

  // The build stamp is the one value the program does not fix: read it, check its form.
  const std::string head = "info\tVERSION VORNPADRON 2.0 20200922  COMPILACION ";
  ASSERT_EQ(help.ui_log.rfind(head, 0), 0u) << help.ui_log;
  // A log line is kind, title and text parted by tabs, so the stamp runs from the end of the known
  // title head to the next tab.
  const std::string stamp = help.ui_log.substr(head.size(), help.ui_log.find('\t', head.size()) - head.size());
  const std::string form = "99999999-99:99:99";  // 9: a digit
  // The size is compared first and the loop stops at the first mismatch, so no index goes past
  // either string.
  bool shaped = stamp.size() == form.size();
  for (size_t i = 0; shaped && i < form.size(); ++i) {
    shaped = form[i] == '9' ? (stamp[i] >= '0' && stamp[i] <= '9') : stamp[i] == form[i];
  }
  // Must end the test on failure: the calls below take fixed positions and std::stoi throws on
  // text that is not a number.
  ASSERT_TRUE(shaped) << stamp;
  // Reads two digits at a position: in 20260314-09:26:53, position 4 gives month 3 and position 9
  // gives hour 9.
  auto number = [&stamp](size_t at) { return std::stoi(stamp.substr(at, 2)); };
  EXPECT_TRUE(number(4) >= 1 && number(4) <= 12 && number(6) >= 1 && number(6) <= 31) << stamp;
  EXPECT_TRUE(number(9) < 24 && number(12) < 60 && number(15) < 60) << stamp;
  // The build machine's zone is not known here: no date anywhere on Earth is later than UTC+14's.
  const std::time_t latest_now = std::time(nullptr) + 14 * 3600;
  std::tm today{};
  ::gmtime_r(&latest_now, &today);
  // Eight digits and the closing zero byte.
  char today_text[9];
  std::strftime(today_text, sizeof today_text, "%Y%m%d", &today);
  // Year, month and day with leading zeros sort as text in date order, so plain string comparison
  // is enough.
  EXPECT_GE(stamp.substr(0, 8), "20200922");
  EXPECT_LE(stamp.substr(0, 8), today_text);

  const std::string title = "VERSION VORNPADRON 2.0 20200922  COMPILACION " + stamp;
  const std::string last_lines = "VERSION VORNPADRON 2.0 20200922\r\nCOMPILACION " + stamp + "\r\n";
  EXPECT_EQ(help.ui_log,
            InfoLine("\r\n"
                     "SINTAXIS DE USO:\r\n"
                     "vornpadron [modo uso],[no usado],[archivo certificado],[modo silencioso (S/N)],\r\n"
                     "[recupera constancia (S/N)],[muestra constancia (S/N)],[cuit a consultar o vacio]\r\n"
                     "\r\n"
                     "[path archivos de entrada],[path archivos de salida],[contrase\361a certificado pfx],"
                     "[guarda xml (S/N)]\r\n"
                     "\r\n"
                     "Modo de uso: 0=prueba  1=producci\xF3n  /DIAG=diagn\xF3stico (vorndiag.txt)  DEFAULT=0\r\n"
                     "Archivo Certificado: DEFAULT=certif.pfx\r\n"
                     "Modo silencioso: S=si  N=no  DEFAULT=S\r\n"
                     "Path archivos de entrada: DEFAULT=carpeta corriente\r\n"
                     "Path archivos de salida: DEFAULT=carpeta corriente\r\n" +
                         last_lines,
                     title));

  const ProgramRun version = Run({"V"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "");
  EXPECT_EQ(version.ui_log, InfoLine("\r\n" + last_lines, title));

  // Help and version must end before the step that clears earlier outputs, so the files keep their
  // text.
  for (const char* name : kPreviousOutputs) {
    EXPECT_EQ(Slurp(dir_.file(name)), std::string("previous ") + name + "\r\n") << name;
  }
  EXPECT_TRUE(NoQuery());
}

TEST_F(AppE2eTest, SecondInstanceIsRefusedWhileTheFirstRuns) {
  // The delayed WSAA answer keeps the first run alive while the second starts and ends.
  ASSERT_TRUE(sim_.SetFault("wsaa", "delay", "3", 1));
  const EnvList env = sim_.ProgramEnvironment();
  const std::string first_dir = dir_.path();
  // The lambda holds references to env and first_dir, so both must be declared before the future.
  // If an assertion leaves the test early, the future's destructor waits for the run to end while
  // they still exist.
  std::future<ProgramRun> first =
      std::async(std::launch::async, [&env, &first_dir] { return RunProgram({kLine}, first_dir, env, 30); });
  // The first run holds the lock for as long as WSAA keeps it waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls for the first request, since only then is the first run known to be past the lock. A
  // fixed sleep would be too short on a slow machine.
  while (sim_.Count("wsaa") < 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(sim_.Count("wsaa"), 1);

  // The second run gets a folder of its own, so the refusal cannot come from sharing one. Its old
  // outputs must survive, which shows that the lock is checked before they are cleared.
  TempDir other(false);
  LeavePreviousOutputs(other);
  const ProgramRun second = RunProgram({kLine}, other.path(), env, 30);
  // Checked right after the second run ends: had the first already finished, the refusal would say
  // nothing about two runs at once.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the first run ended too soon";
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(second.ui_log, "stop\t\tProgram is already running!\n");
  EXPECT_EQ(second.output, "");
  for (const char* name : kPreviousOutputs) EXPECT_TRUE(Exists(other.file(name))) << name;

  const ProgramRun done = first.get();
  EXPECT_EQ(done.exit_status, 0);
  EXPECT_EQ(done.ui_log, "");
  EXPECT_NE(Slurp(dir_.file("vorncuit.csv")), "");
  // One request to each service is what the first run needs alone, so the refused run sent none.
  EXPECT_EQ(sim_.Count("wsaa"), 1);
  EXPECT_EQ(sim_.Count("padron"), 1);
}

TEST_F(AppE2eTest, MissingCertificateEndsTheRunAfterClearingThePreviousOne) {
  LeavePreviousOutputs(dir_);
  const ProgramRun run = Run({"0,,falta.pfx,S,N,N,20111111112"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, "");
  // The box shows the folder with symbolic links resolved. Only the folder goes through canonical,
  // which throws for a path that does not exist, as the certificate's does not.
  EXPECT_EQ(run.ui_log, ExclamationLine("FALTA ARCHIVO CERTIFICADO\r\nfalta.pfx\r\nRUTA BUSCADA: " +
                                        std::filesystem::canonical(dir_.path()).string() + "/falta.pfx"));
  // The error file is cleared and then written anew with the first line of the box only; the name
  // and the path searched stay in the box.
  EXPECT_EQ(Slurp(dir_.file("vorncuiterro.txt")), "FALTA ARCHIVO CERTIFICADO\r\n");
  for (const char* name : kPreviousOutputs) {
    if (std::string(name) != "vorncuiterro.txt") {
      EXPECT_FALSE(Exists(dir_.file(name))) << name;
    }
  }
  EXPECT_TRUE(NoQuery());
}

// Runs the program with its standard output and standard error apart, in a session of its own
// (so without a controlling terminal).
struct SplitRun {
  int exit_status = -1;
  std::string out, err;
  double seconds = 0;
};

SplitRun RunApart(const std::string& dir, const std::vector<std::string>& settings, const std::string& line) {
  // The second "sh" becomes $0, so "$@" starts at env, which sets the variables and starts the
  // program. With exec the shell is replaced, and the status returned is the program's own.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>stderr.txt", "sh", "/usr/bin/env"};
  argv.insert(argv.end(), settings.begin(), settings.end());
  argv.push_back(ProgramPath());
  argv.push_back(line);
  SplitRun run;
  const auto start = std::chrono::steady_clock::now();
  run.exit_status = RunCommand(argv, dir, &run.out, 20);
  run.seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  run.err = Slurp(dir + "/stderr.txt");
  return run;
}

// With nobody to answer, a question counts as declined: the run ends with status 0 and writes no
// result. The time limit catches a program that waits for input.
TEST_F(AppE2eTest, TerminalQuestionsAnswerAtOnceWithoutATerminal) {
  struct Case {
    std::vector<std::string> settings;
    const char* line;
    const char* shown;  // on standard error, UTF-8
  };
  const Case cases[] = {
      {{"VORNPADRON_UI=terminal"}, "0,,certif.pfx,S,N,N", "[ENTRADA] Ingrese CUIT sin separadores\n"},
      {{"VORNPADRON_UI=terminal", "DEBUG=si"},
       kLine,
       "[INFO] VORNPADRON 2.0 20200922\nMODO DEBUG\n[PREGUNTA] DEBUG... \xC2\277CONTINUA?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir(false);
    Spit(dir.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
    const SplitRun run = RunApart(dir.path(), c.settings, c.line);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_LT(run.seconds, 10);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir.file("vorncuit.csv")));
  }
  EXPECT_TRUE(NoQuery());
}

TEST_F(AppE2eTest, OddArgumentsNeverCrashTheProgram) {
  // Linux limits a single argument to 128 KB, so 100 KB plus the leading "0,," still reaches the
  // program.
  const std::string long_value(100 * 1024, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* first_box;  // how the dialog log begins
    int exit_status = 0;
  };
  const Case cases[] = {
      {"control and high bytes in position 1", {"\x01\xFF"}, "input\tIngrese CUIT sin separadores\t"},
      {"100 KB in position 1", {long_value}, "input\tIngrese CUIT sin separadores\t"},
      {"100 KB certificate name",
       {"0,," + long_value},
       "exclamation\tVORNPADRON 2.0 20200922\tFALTA ARCHIVO CERTIFICADO\\r\\nAAAAAAAA"},
      {"odd CUIT",
       {"0,,certif.pfx,N,N,N,\x01\xFF<&>\"'"},
       "exclamation\tVORNPADRON 2.0 20200922\tCUIT INVALIDA:  \\xff<&>\"'\n"},
      {"odd folders",
       {std::string(kLine) + ",\xFF\x01,\xFE\x02"},
       "exclamation\tVORNPADRON 2.0 20200922\tSIGNFILE: Error al abrir crt \\xff\\x01/20123456786_test.crt\n",
       1},  // there is no such output folder, so no error file records the failure
      {"quotes, blanks and more than seven arguments",
       {"\"", "\\", ",", "\t", "\xFF", "//x", "0", "1", "2"},
       "input\tIngrese CUIT sin separadores\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir(false);
    Spit(dir.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
    // The program starts without a shell here, so quotes, backslashes and tabs arrive as written.
    const ProgramRun run = RunProgram(c.args, dir.path(), sim_.ProgramEnvironment(), 30);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, c.exit_status) << run.ui_log;
    EXPECT_EQ(run.output, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Messages are cut to 300 characters because a box may repeat the 100 KB value.
    EXPECT_EQ(run.ui_log.rfind(c.first_box, 0), 0u) << run.ui_log.substr(0, 300);
    EXPECT_EQ(run.ui_log.find("Program Error"), std::string::npos) << run.ui_log.substr(0, 300);
  }
}

TEST_F(AppE2eTest, BadSettingsAreReportedAndNothingIsAsked) {
  struct Case {
    const char* ini;  // nullptr: no file
    EnvList env;
    std::string error;
  };
  // The error names where the value came from, the variable or the file, then key=value without
  // the blanks around the sign: "timeout = 2x" is reported as timeout=2x. Zero is refused as well
  // as text that is no number.
  const Case cases[] = {
      {nullptr, {{"VORNPADRON_TIMEOUT", "abc"}}, "CONFIGURACION INVALIDA EN VORNPADRON_TIMEOUT: timeout=abc"},
      {"# limits\r\ntimeout = 2x\r\n", {}, "CONFIGURACION INVALIDA EN vornpadron.ini: timeout=2x"},
      {"connect_timeout=0\n", {}, "CONFIGURACION INVALIDA EN vornpadron.ini: connect_timeout=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ASSERT_TRUE(sim_.Reset());
    TempDir dir(false);
    Spit(dir.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
    // Old outputs are laid down first, so the missing vorncuit.csv shows that they were cleared
    // even though the settings were bad.
    LeavePreviousOutputs(dir);
    if (c.ini) Spit(dir.file("vornpadron.ini"), c.ini);
    const ProgramRun run = RunProgram({kLine}, dir.path(), Override(sim_.ProgramEnvironment(), c.env), 30);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.ui_log, ExclamationLine(c.error));
    EXPECT_EQ(Slurp(dir.file("vorncuiterro.txt")), c.error + "\r\n");
    EXPECT_FALSE(Exists(dir.file("vorncuit.csv")));
    EXPECT_TRUE(NoQuery());
  }
}

// A settings file that cannot be read must not leave the run on default settings, nor hold it up.
TEST_F(AppE2eTest, SettingsFileThatCannotBeReadIsReported) {
  struct Case {
    const char* name;
    // Returns 0 on success, as the system calls do, so the test can assert that the obstacle is
    // really in place.
    std::function<int(const std::string&)> make;
  };
  // Opening a fifo for reading normally blocks until a writer appears, so a plain open would hang
  // here and run into the 10 second limit below.
  std::vector<Case> cases = {
      {"folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700); }},
      {"fifo without a writer", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600); }},
  };
  if (::geteuid() != 0) {  // root reads whatever the mode says
    cases.push_back({"no read permission", [](const std::string& path) {
                       // The content is a valid setting and the mode is changed after writing, so
                       // only the failed read can cause the error.
                       Spit(path, "timeout=5\n");
                       return ::chmod(path.c_str(), 0200);
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim_.Reset());
    TempDir dir(false);
    Spit(dir.file("certif.pfx"), Slurp(sim_.certs().user_nopass_pfx));
    ASSERT_EQ(c.make(dir.file("vornpadron.ini")), 0);
    const ProgramRun run = RunProgram({kLine}, dir.path(), sim_.ProgramEnvironment(), 10);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.ui_log, ExclamationLine("NO SE PUDO LEER vornpadron.ini"));
    EXPECT_EQ(Slurp(dir.file("vorncuiterro.txt")), "NO SE PUDO LEER vornpadron.ini\r\n");
    EXPECT_TRUE(NoQuery());
  }
}

}  // namespace
}  // namespace vorn::test
