// The Windows program under wine, case by case beside the Linux program: both run against the
// same simulator with the same parameter line and settings, each in a folder of its own, and
// must leave the same files and the same dialog transcript, byte for byte. The Windows program
// is named by VORN_WIN_EXE (the Windows build's ctest sets it); the Linux one is the build's own.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "win/wine_e2e_common.h"

namespace vorn::test {
namespace {

const std::vector<std::string> kResults = {"vorncuit.csv", "vorncuitimp.csv", "vorncuiterro.txt"};

TEST_F(WineE2eTest, FreshTicketThenCachedTicketGiveTheLinuxFiles) {
  const std::string line = "0,,certif.pfx,N,N,N,20111111112";
  RunBoth({line});
  EXPECT_EQ(Sim().Count("wsaa"), 1);
  EXPECT_EQ(Sim().Count("padron"), 1);
  ExpectSameFiles(kResults);
  ExpectSameNames();
  EXPECT_NE(windows_.file("vorncuit.csv"), "");
  EXPECT_NE(windows_.run.ui_log, "");  // not silent: the data box
  EXPECT_GT(windows_.file(kTicket).size(), 1200u);
  EXPECT_EQ(windows_.file(kTicket).back(), '\x1A');

  // The ticket of the first run serves the second: no call to WSAA.
  RunBoth({line});
  EXPECT_EQ(Sim().Count("wsaa"), 0);
  EXPECT_EQ(Sim().Count("padron"), 1);
  ExpectSameFiles(kResults);
  ExpectSameNames();
}

// Records with commas, accented letters and old code-page bytes, an output folder of its own, and
// the query's answer kept per CUIT.
TEST_F(WineE2eTest, AwkwardRecordsInAnOutputFolder) {
  for (TempDir* dir : {&linux_dir_, &windows_dir_}) std::filesystem::create_directory(dir->file("out"));
  for (const char* cuit : {"20131313137", "27555555550", "20181818183", "30666666662"}) {
    SCOPED_TRACE(cuit);
    RunBoth({"0,,certif.pfx,N,N,N," + std::string(cuit) + ",,out,,S"});
    ExpectSameFiles({"out/vorncuit.csv", "out/vorncuitimp.csv", "out/vorncuiterro.txt",
                     "respuestaa5_" + std::string(cuit) + ".xml"});
    EXPECT_NE(windows_.file("out/vorncuit.csv"), "");
  }
}

TEST_F(WineE2eTest, PadronErrorSectionsAndUnknownPerson) {
  for (const char* cuit : {"20141414144", "27151515156", "20123456786"}) {
    SCOPED_TRACE(cuit);
    RunBoth({"0,,certif.pfx,N,N,N," + std::string(cuit)});
    ExpectSameFiles(kResults);
    EXPECT_NE(windows_.file("vorncuiterro.txt"), "");
  }
}

// WSAA refuses the service: the yes/no box offers a retry, answered Yes and then No.
TEST_F(WineE2eTest, WsaaFaultWithScriptedRetry) {
  RunBoth({"0,,certif.pfx,S,N,N,20111111112"},
          {{"VORNPADRON_SERVICE", "ws_sr_constancia_inscripcion"}, {"VORNPADRON_UI_ANSWERS", "yes"}});
  EXPECT_EQ(Sim().Count("wsaa"), 2);
  EXPECT_EQ(Sim().Count("padron"), 0);
  EXPECT_NE(windows_.run.ui_log.find("\tyes\n"), std::string::npos) << windows_.run.ui_log;
  ExpectSameFiles(kResults);
}

// The openssl tool signs (and extracts), the bundled openssl.exe on Windows; the old RC2-40
// certificate needs the legacy provider, in the program (the represented CUIT) and in the tool.
TEST_F(WineE2eTest, SigningRoutesWithTheBundledOpenssl) {
  struct Case {
    std::string pfx, password;
    const char* signing;
  };
  const Case cases[] = {{certs().user_pfx, certs().user_password, "openssl"},
                        {certs().user_legacy_pfx, certs().user_password, "openssl"},
                        {certs().user_legacy_pfx, certs().user_password, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pfx + (c.signing ? " openssl" : " in-process"));
    for (TempDir* dir : {&linux_dir_, &windows_dir_}) {
      std::filesystem::remove(dir->file(kTicket));
      Spit(dir->file("certif.pfx"), Slurp(c.pfx));
      // Extracted again from this certificate file.
      std::filesystem::remove(dir->file("20123456786_test.crt"));
      std::filesystem::remove(dir->file("20123456786_test.key"));
    }
    EnvList extra;
    if (c.signing) extra.emplace_back("SOLICITARTKT", c.signing);
    RunBoth({"0,,certif.pfx,S,N,N,20111111112,,," + c.password}, extra);
    EXPECT_EQ(Sim().Count("wsaa"), 1);
    EXPECT_EQ(Sim().Count("padron"), 1);
    ExpectSameFiles(kResults);
    ExpectSameNames();
    EXPECT_NE(windows_.file("vorncuit.csv"), "");
    // The key is stored encrypted under the certificate's password.
    EXPECT_EQ(windows_.file("20123456786_test.key").find("BEGIN PRIVATE KEY"), std::string::npos);
  }
}

TEST_F(WineE2eTest, HelpAndVersionBoxes) {
  for (const char* request : {"?", "V"}) {
    SCOPED_TRACE(request);
    RunBoth({request});
    // Both carry a stamp of the right form, and nothing else differs (compared by RunBoth).
    EXPECT_NE(WithoutBuildStamp(windows_.run.ui_log), windows_.run.ui_log);
    EXPECT_NE(WithoutBuildStamp(linux_.run.ui_log), linux_.run.ui_log);
    ExpectSameNames();
  }
}

// The padron service drops the connection: the fault handler's stop box, status 1, the fault log.
TEST_F(WineE2eTest, TransportFailureEndsInTheFaultHandler) {
  const EnvList env = Sim().ProgramEnvironment();
  ASSERT_TRUE(Sim().Reset());
  ASSERT_TRUE(Sim().SetFault("padron", "drop"));
  linux_ = RunIn(ProgramPath(), {"0,,certif.pfx,S,N,N,20111111112"}, linux_dir_.path(), env);
  ASSERT_TRUE(Sim().Reset());
  ASSERT_TRUE(Sim().SetFault("padron", "drop"));
  windows_ = RunIn(WineProgram(), {"0,,certif.pfx,S,N,N,20111111112"}, windows_dir_.path(), env);
  ASSERT_TRUE(Sim().SetFault("padron", "none"));

  EXPECT_EQ(linux_.run.exit_status, 1);
  EXPECT_EQ(windows_.run.exit_status, 1) << windows_.run.output;
  EXPECT_EQ(windows_.run.ui_log, linux_.run.ui_log);
  EXPECT_EQ(windows_.run.ui_log.rfind("stop\tProgram Error\t", 0), 0u) << windows_.run.ui_log;
  ExpectSameFiles(kResults);
  const std::string fault_log = windows_.file("ErrorLog.htm");
  EXPECT_NE(fault_log.find("LLAMARALWSNEG"), std::string::npos) << fault_log;
  EXPECT_NE(linux_.file("ErrorLog.htm"), "");
}

// The wine prefix's user folders, where the Windows program's temporary folder lies.
std::string WineUsersFolder() { return WinePrefix() + "/drive_c/users"; }

// The work folders of ticket requests under the prefix's user folders (links not followed).
std::vector<std::string> WorkFoldersUnder(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator
           it(folder, std::filesystem::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_directory() && it->path().filename().string().rfind("vornpadron-work-", 0) == 0) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// Started from a folder it may not write (its own under Program Files), the Windows program renews
// its ticket, the certificate extracted by the bundled openssl.exe included: the work files are in
// a folder of the run's own in the user's temporary folder while WSAA is asked, and neither that
// folder nor anything in the current one stays.
TEST_F(WineE2eTest, RenewalFromAReadOnlyCurrentFolder) {
  // root writes wherever the mode says not to, unless it gives up that power for the run. Wine's
  // server opens the files for the program: it too must be one started without that power, so
  // the run starts a server of its own, and the next test a full one again.
  const bool root = ::geteuid() == 0;
  if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root needs setpriv to meet a read-only folder";
  const std::string launcher = windows_dir_.file("read-only-run");
  Spit(launcher,
       "#!/bin/sh\nexport VORN_WINE_NEW_SESSION=1\nexec " +
           std::string(root ? "/usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search,-fowner -- " : "") + "'" +
           WineProgram() + "' \"$@\"\n");
  ::chmod(launcher.c_str(), 0755);
  struct ServerStop {
    ~ServerStop() {
      std::string output;
      RunCommand({"/usr/bin/env", "WINEPREFIX=" + WinePrefix(), "wineserver", "-k"}, "", &output);
    }
  } stop_server_after;
  const std::string current = windows_dir_.file("programa");
  const std::string in = windows_dir_.file("in");
  const std::string out = windows_dir_.file("out");
  for (const std::string& folder : {current, in, out}) std::filesystem::create_directories(folder);
  Spit(current + "/certif.pfx", Slurp(certs().user_nopass_pfx));
  ::chmod(current.c_str(), 0555);
  const std::vector<std::string> before = WorkFoldersUnder(WineUsersFolder());

  ASSERT_TRUE(Sim().Reset());
  ASSERT_TRUE(Sim().SetFault("wsaa", "delay", "3", 1));  // time to look at the work folder
  BackgroundRun run(launcher, {"0,,certif.pfx,S,N,N,20111111112," + in + "," + out}, current,
                    Sim().ProgramEnvironment());
  std::string work_folder;
  WaitUntil(
      [&] {
        for (const std::string& folder : WorkFoldersUnder(WineUsersFolder())) {
          if (std::filesystem::exists(folder + "/pedido_ticket.xml") &&
              std::filesystem::exists(folder + "/firmado.tmp")) {
            work_folder = folder;
          }
        }
        return !work_folder.empty() || !run.Running();
      },
      std::chrono::seconds(kTimeout));
  const ProgramRun done = run.Wait(kTimeout);
  ::chmod(current.c_str(), 0755);

  EXPECT_EQ(done.exit_status, 0) << done.output;
  EXPECT_EQ(done.ui_log, "");
  EXPECT_NE(work_folder, "") << "no work folder seen under " << WineUsersFolder();
  EXPECT_EQ(Sim().Count("wsaa"), 1);
  EXPECT_EQ(Sim().Count("padron"), 1);
  EXPECT_NE(Slurp(out + "/vorncuit.csv"), "");
  EXPECT_GT(Slurp(out + "/" + kTicket).size(), 1200u);
  std::vector<std::string> current_names;
  for (const auto& entry : std::filesystem::directory_iterator(current)) {
    current_names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(current_names, std::vector<std::string>{"certif.pfx"});
  EXPECT_EQ(WorkFoldersUnder(WineUsersFolder()), before);
}

// A second start of the same exe while the first waits for WSAA is refused, whatever its folder.
TEST_F(WineE2eTest, SingleInstance) {
  const EnvList env = Sim().ProgramEnvironment();
  ASSERT_TRUE(Sim().Reset());
  ASSERT_TRUE(Sim().SetFault("wsaa", "delay", "6", 1));
  BackgroundRun first(WineProgram(), {"0,,certif.pfx,S,N,N,20111111112"}, windows_dir_.path(), env);
  ASSERT_TRUE(WaitUntil([] { return Sim().Count("wsaa") >= 1; }, std::chrono::seconds(60)));

  TempDir other(false);
  const Outcome second = RunIn(WineProgram(), {"0,,certif.pfx,S,N,N,20111111112"}, other.path(), env);
  EXPECT_TRUE(first.Running()) << "the first run ended too soon";
  EXPECT_EQ(second.run.exit_status, 1);
  EXPECT_EQ(second.run.ui_log, "stop\t\tProgram is already running!\n");
  EXPECT_TRUE(second.files.empty());

  const ProgramRun done = first.Wait(kTimeout);
  EXPECT_EQ(done.exit_status, 0) << done.output;
  EXPECT_EQ(done.ui_log, "");
  EXPECT_NE(Slurp(windows_dir_.file("vorncuit.csv")), "");
}

const char kSummaryBox[] = "info\tVORNPADRON 2.0 20200922\tCUITS CONSULTADAS: 4, CON DATOS: 0, CON ERRORES: 4\n";
const char kList[] = "20111111112\r\n20222222223\r\n20333333334\r\n27555555550\r\n";
const std::vector<std::string> kListCuits = {"20111111112", "20222222223", "20333333334", "27555555550"};

// A padron service that refuses every connection: after two transport failures in a row the run
// asks nothing more, and each CUIT not yet asked gets its line. One CUIT per getPersona request
// (this simulator grants only the padron service's older id).
TEST_F(WineE2eTest, AListRunStopsAskingAServiceThatDoesNotAnswer) {
  for (TempDir* dir : {&linux_dir_, &windows_dir_}) Spit(dir->file("lista.txt"), kList);
  RunBoth({"0,,certif.pfx,N,N,N,@lista.txt"},
          {{"VORNPADRON_PADRON_HOST_HOMO", "127.0.0.1:" + std::to_string(ClosedPort())}});
  EXPECT_EQ(windows_.run.exit_status, 0);
  EXPECT_EQ(windows_.run.ui_log, kSummaryBox);
  EXPECT_FALSE(windows_.has("vorncuit.csv"));
  // The transport's own text (with its milliseconds) differs from build to build; the rest not.
  const std::vector<std::string> errors = Lines(windows_.file("vorncuiterro.txt"));
  ASSERT_EQ(errors.size(), 4u) << windows_.file("vorncuiterro.txt");
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(errors[i].rfind(kListCuits[i] + " ERROR DE COMUNICACION: ", 0), 0u) << errors[i];
  for (size_t i = 2; i < 4; ++i) EXPECT_EQ(errors[i], kListCuits[i] + " NO CONSULTADA: SERVICIO SIN RESPUESTA");
  EXPECT_EQ(Lines(linux_.file("vorncuiterro.txt")).size(), 4u);
}

// Empty answers: what a single query shows in a box about its request is a line of each CUIT in
// a list run. A silent run shows no box at all (the Windows boxes would wait for a click per
// request), one with boxes only the summary.
TEST_F(WineE2eTest, AListRunShowsNoBoxPerRequest) {
  for (TempDir* dir : {&linux_dir_, &windows_dir_}) Spit(dir->file("lista.txt"), kList);
  const EnvList env = Sim().ProgramEnvironment();
  std::string errors;
  for (const std::string& cuit : kListCuits)
    errors += cuit + " Error;Respuesta VACIA\r\n" + cuit + " ERROR INDETERMINADO... REVISAR XML DE RESPUESTA\r\n";
  for (const bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "with boxes");
    const std::vector<std::string> args = {std::string("0,,certif.pfx,") + (silent ? "S" : "N") + ",N,N,@lista.txt"};
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetFault("padron", "empty"));
    linux_ = RunIn(ProgramPath(), args, linux_dir_.path(), env);
    ASSERT_TRUE(Sim().Reset());
    ASSERT_TRUE(Sim().SetFault("padron", "empty"));
    windows_ = RunIn(WineProgram(), args, windows_dir_.path(), env);
    EXPECT_EQ(Sim().Count("padron"), 4);
    ASSERT_TRUE(Sim().SetFault("padron", "none"));

    EXPECT_EQ(windows_.run.exit_status, 0) << windows_.run.output;
    EXPECT_EQ(windows_.run.ui_log, silent ? "" : kSummaryBox);
    EXPECT_EQ(windows_.run.ui_log, linux_.run.ui_log);
    EXPECT_EQ(windows_.file("vorncuiterro.txt"), errors);
    ExpectSameFiles(kResults);
  }
}

// Settings files as Notepad saves them give what the Linux program makes of them: a byte order
// mark or UTF-16 hides no key, a misspelt key and a zone without Argentina's offset stop the run,
// and a UTF-8 file name with an accent names the folder it says.
TEST_F(WineE2eTest, SettingsFilesAsNotepadSavesThem) {
  const std::string line = "0,,certif.pfx,S,N,N,20111111112";
  const std::string represented = "cuit_representada=20111111112\r\n";
  std::string utf16 = "\xFF\xFE";
  for (char c : represented) utf16 += std::string{c, '\0'};
  const struct {
    const char* what;
    std::string ini;
    bool asks;
  } cases[] = {
      {"UTF-8 byte order mark", "\xEF\xBB\xBF" + represented, true},
      {"UTF-16", utf16, true},
      {"misspelt key", "cuit_represetnada=20111111112\r\n", false},
      {"UTC", "timezone=UTC\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (TempDir* dir : {&linux_dir_, &windows_dir_}) Spit(dir->file("vornpadron.ini"), c.ini);
    RunBoth({line});
    ExpectSameFiles(kResults);
    EXPECT_EQ(Sim().Count("padron"), c.asks ? 1 : 0);
    if (c.asks) {
      EXPECT_NE(Sim().LastRequest("padron").body.find("<cuitRepresentada>20111111112<"), std::string::npos);
    } else {
      EXPECT_NE(windows_.file("vorncuiterro.txt").rfind("CONFIGURACION INVALIDA EN vornpadron.ini: ", 0),
                std::string::npos);
    }
  }

  // The CA file in a folder with an accent, named in UTF-8 without a mark (Notepad's default),
  // relative to the settings file: the Windows program must turn it into its code page's name.
  EnvList env;
  for (const auto& [name, value] : Sim().ProgramEnvironment())
    if (name != "VORNPADRON_CA_FILE") env.emplace_back(name, value);
  for (TempDir* dir : {&linux_dir_, &windows_dir_}) {
    std::filesystem::create_directory(dir->file("Facturaci\xC3\xB3n"));
    Spit(dir->file("Facturaci\xC3\xB3n/ca.pem"), Slurp(Sim().ca_file()));
    Spit(dir->file("vornpadron.ini"), "ca_file=Facturaci\xC3\xB3n\\ca.pem\r\n");
  }
  ASSERT_TRUE(Sim().Reset());
  windows_ = RunIn(WineProgram(), {line}, windows_dir_.path(), env);
  EXPECT_EQ(windows_.run.exit_status, 0) << windows_.run.output;
  EXPECT_EQ(windows_.run.ui_log, "");
  EXPECT_EQ(Sim().Count("padron"), 1);
  EXPECT_NE(windows_.file("vorncuit.csv"), "");
}

// Notepad's "Unicode" list: the records of the same list saved as ANSI.
TEST_F(WineE2eTest, AUtf16ListGivesTheRecords) {
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("20111111112\r\n30666666662\r\n")) utf16 += std::string{c, '\0'};
  for (TempDir* dir : {&linux_dir_, &windows_dir_}) Spit(dir->file("lista.txt"), utf16);
  RunBoth({"0,,certif.pfx,S,N,N,@lista.txt"});
  ExpectSameFiles(kResults);
  EXPECT_EQ(Lines(windows_.file("vorncuit.csv")).size(), 2u) << windows_.file("vorncuiterro.txt");
  EXPECT_FALSE(windows_.has("vorncuiterro.txt"));
}

// Windows paths ignore case: another spelling of the running program's path is the same program.
TEST_F(WineE2eTest, AnotherSpellingOfTheProgramPathIsTheSameProgram) {
  // wine, like Windows, finds the program file whatever the case of its name.
  const std::string exe = WindowsExe();
  const std::string upper = exe.substr(0, exe.rfind('/') + 1) + "VORNPADRON.EXE";
  TempDir scripts(false);
  const std::string upper_program = WineLauncher(scripts.file("upper.sh"), upper);

  const EnvList env = Sim().ProgramEnvironment();
  ASSERT_TRUE(Sim().Reset());
  ASSERT_TRUE(Sim().SetFault("wsaa", "delay", "6", 1));
  BackgroundRun first(WineProgram(), {"0,,certif.pfx,S,N,N,20111111112"}, windows_dir_.path(), env);
  ASSERT_TRUE(WaitUntil([] { return Sim().Count("wsaa") >= 1; }, std::chrono::seconds(60)));
  TempDir other(false);
  const Outcome second = RunIn(upper_program, {"0,,certif.pfx,S,N,N,20111111112"}, other.path(), env);
  EXPECT_TRUE(first.Running()) << "the first run ended too soon";
  EXPECT_EQ(second.run.exit_status, 1) << second.run.output;
  EXPECT_EQ(second.run.ui_log, "stop\t\tProgram is already running!\n");
  EXPECT_EQ(first.Wait(kTimeout).exit_status, 0);
}

}  // namespace
}  // namespace vorn::test
