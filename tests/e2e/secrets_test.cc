// Secrets in the real program: the certificate password reaches no file, no box and no child's
// command line, even in debug runs; the files that hold the key or the access ticket are the
// owner's alone; and no setting or environment makes a server of an untrusted CA acceptable.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/e2e_common.h"
#include "support/sim_harness.h"
#include "support/temp_dir.h"

namespace vorn::test::e2e {
namespace {

namespace fs = std::filesystem;

// The runs' umask: the usual one, under which a file created without care is readable by all.
class UsualUmask {
 public:
  UsualUmask() : previous_(::umask(022)) {}
  ~UsualUmask() { ::umask(previous_); }
  UsualUmask(const UsualUmask&) = delete;
  UsualUmask& operator=(const UsualUmask&) = delete;

 private:
  mode_t previous_;
};

unsigned Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const size_t begin = text.find(open);
  if (begin == std::string::npos) return {};
  const size_t end = text.find(close, begin + open.size());
  return end == std::string::npos ? std::string() : text.substr(begin + open.size(), end - begin - open.size());
}

std::string RealOpenssl() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/openssl";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "openssl";
}

// An `openssl` first in PATH that records each command line it is given (as the process table
// shows it) and the mode of the tool's temporary PEM output before and after the real tool runs.
class OpensslSpy {
 public:
  explicit OpensslSpy(const std::string& folder) : folder_(folder) {
    const std::string real = RealOpenssl();
    fs::create_directories(folder_);
    Spit(folder_ + "/openssl",
         "#!/bin/sh\n"
         "tr '\\000' ' ' < /proc/$$/cmdline >> '" +
             folder_ +
             "/cmdlines'\n"
             "echo >> '" +
             folder_ +
             "/cmdlines'\n"
             "if [ -f tempcrt.pem ]; then stat -c %a tempcrt.pem >> '" +
             folder_ +
             "/modes'; fi\n"
             "if [ -n \"${VORNPADRON_PASSWORD+set}\" ]; then echo inherited >> '" +
             folder_ +
             "/inherited'; fi\n"
             "'" +
             real +
             "' \"$@\"\n"
             "rc=$?\n"
             "if [ -f tempcrt.pem ]; then stat -c %a tempcrt.pem >> '" +
             folder_ +
             "/modes'; fi\n"
             "exit $rc\n");
    fs::permissions(folder_ + "/openssl", fs::perms::owner_all);
  }
  std::string Path() const {
    const char* path = std::getenv("PATH");
    return folder_ + ":" + (path ? path : "/usr/bin:/bin");
  }
  std::string CommandLines() const { return Slurp(folder_ + "/cmdlines"); }
  std::string TempPemModes() const { return Slurp(folder_ + "/modes"); }
  // Whether the tool found VORNPADRON_PASSWORD in its environment.
  bool InheritedPasswordVariable() const { return fs::exists(folder_ + "/inherited"); }

 private:
  std::string folder_;
};

struct SecretRun {
  const char* name;
  const char* signing;       // SOLICITARTKT
  const char* padron_fault;  // "none", or a fault that stops the run after the ticket was read
  int exit_status;
};

TEST(Secrets, PasswordGoesNowhereAndSecretFilesAreOwnerOnly) {
  const Reference& ref = GetReference();
  if (!ref.error.empty()) GTEST_SKIP() << ref.error;
  SimHarness& sim = Sim();
  const std::string password = sim.certs().user_password;
  ASSERT_GE(password.size(), 6u);
  UsualUmask umask;

  const SecretRun runs[] = {
      {"in-process signing", "", "none", 0},
      {"openssl signing", "openssl", "none", 0},
      // Ends in the fault handler with the ticket's pairs still in the debug dump of the flattening.
      {"padron call cut", "", "drop", 1},
  };
  for (const SecretRun& r : runs) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(sim.Reset());
    ASSERT_TRUE(sim.SetFault("padron", r.padron_fault));
    TempDir dir(false);
    const OpensslSpy spy(dir.path() + "/spy");
    fs::create_directories(dir.file("in"));
    fs::create_directories(dir.file("out"));
    Spit(dir.file("certif.pfx"), Slurp(sim.certs().user_pfx));

    EnvList env = sim.ProgramEnvironment();
    env = With(env, "DEBUG", "si");
    env = With(env, "VORNPADRON_UI_ANSWERS", "yes");
    env = With(env, "PATH", spy.Path());
    if (*r.signing) env = With(env, "SOLICITARTKT", r.signing);
    const std::string line = std::string("0,,certif.pfx,N,N,N,") + kDemoTaxpayerCuit + ",in,out," + password + ",S";
    const ProgramRun run = BackgroundRun(ProgramPath(), {line}, dir.path(), env).Wait();
    ASSERT_EQ(run.exit_status, r.exit_status) << run.output << run.ui_log;

    // The summary of the debug run masks the password without telling its length.
    EXPECT_NE(run.ui_log.find("PASSWORD CERTIF.         : ********\\r\\n"), std::string::npos) << run.ui_log;
    EXPECT_EQ(run.ui_log.find(password), std::string::npos);
    EXPECT_EQ(run.output.find(password), std::string::npos);

    // Nothing the run left anywhere holds the password; the debug copies of the tool's commands
    // are there, masked.
    ASSERT_TRUE(fs::exists(dir.file("comando2.bat")));
    if (*r.signing) {
      ASSERT_TRUE(fs::exists(dir.file("comando.bat")));
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file() || entry.path().parent_path() == dir.file("spy")) continue;
      EXPECT_EQ(Slurp(entry.path().string()).find(password), std::string::npos) << entry.path();
    }

    // Nor did any command line: the tool ran for the extraction (and for the signing when asked).
    const std::string command_lines = spy.CommandLines();
    EXPECT_NE(command_lines.find(" pkcs12 "), std::string::npos) << command_lines;
    EXPECT_EQ(command_lines.find(" smime ") != std::string::npos, *r.signing != '\0') << command_lines;
    EXPECT_EQ(command_lines.find(password), std::string::npos) << command_lines;
    // The tool's output was a file of the owner's before the tool started, not a name it made.
    EXPECT_EQ(spy.TempPemModes(), "600\n600\n");
    EXPECT_FALSE(fs::exists(dir.file("tempcrt.pem")));

    // The key stays encrypted under the password, in a file of the owner's.
    const std::string key_file = dir.file(std::string("in/") + KeyName());
    EXPECT_EQ(Slurp(key_file).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(Mode(key_file), 0600u);

    // Token and sign open the padron to whoever holds them: every file that has them is the owner's.
    const std::string ticket_file = dir.file(std::string("out/") + TicketName());
    const std::string ticket = Slurp(ticket_file);
    const std::string token = Between(ticket, "<token>", "</token>");
    const std::string sign = Between(ticket, "<sign>", "</sign>");
    ASSERT_GT(token.size(), 100u);
    ASSERT_GT(sign.size(), 100u);
    EXPECT_EQ(Mode(ticket_file), 0600u);
    int holders = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string bytes = Slurp(entry.path().string());
      if (bytes.find(token) == std::string::npos && bytes.find(sign) == std::string::npos) continue;
      ++holders;
      EXPECT_EQ(Mode(entry.path().string()), 0600u) << entry.path();
    }
    EXPECT_GE(holders, 2);  // the ticket and the debug request dump at least
  }
}

// Position 10 left empty: the password comes from VORNPADRON_PASSWORD, out of every other user's
// sight, for a query, a list and the diagnosis alike. The debug summary masks it, it reaches no
// file, and the tool the run starts does not inherit the variable.
TEST(Secrets, ThePasswordCanComeFromTheEnvironment) {
  SimHarness& sim = Sim();
  if (!sim.ok()) GTEST_SKIP() << sim.error();
  const std::string password = sim.certs().user_password;
  const struct {
    const char* what;
    const char* position7_and_mode;  // position 1 and 7
    const char* result;              // a file that the run writes only with the certificate open
    const char* holds;               // and what it holds
  } kCases[] = {
      {"query", "0,,certif.pfx,N,N,N,20111111112", "out/vorncuit.csv", "CUIT,20111111112,"},
      {"list", "0,,certif.pfx,N,N,N,@lista.txt", "out/vorncuit.csv", "CUIT,20111111112,"},
      {"diagnosis", "/DIAG,,certif.pfx,N,N,N,", "out/vorndiag.txt",
       "OK    CERTIFICADO: CONTRASE\321A: LA CONTRASE\321A ABRE EL CERTIFICADO"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sim.Reset());
    TempDir dir(false);
    const OpensslSpy spy(dir.path() + "/spy");
    fs::create_directories(dir.file("in"));
    fs::create_directories(dir.file("out"));
    // No PEM files yet: the tool takes them out of the PKCS#12 file, which needs the password.
    Spit(dir.file("certif.pfx"), Slurp(sim.certs().user_pfx));
    Spit(dir.file("in/lista.txt"), "20111111112\n");

    EnvList env = sim.ProgramEnvironment();
    env = With(env, "VORNPADRON_PASSWORD", password);
    env = With(env, "DEBUG", "si");
    env = With(env, "VORNPADRON_UI_ANSWERS", "yes");
    env = With(env, "PATH", spy.Path());
    const ProgramRun run = RunProgram({std::string(c.position7_and_mode) + ",in,out"}, dir.path(), env);
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(Slurp(dir.file(c.result)).find(c.holds), std::string::npos) << run.ui_log;

    EXPECT_NE(run.ui_log.find("PASSWORD CERTIF.         : ********\\r\\n"), std::string::npos) << run.ui_log;
    EXPECT_EQ(run.ui_log.find(password), std::string::npos);
    EXPECT_EQ(run.output.find(password), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file() || entry.path().parent_path() == dir.file("spy")) continue;
      EXPECT_EQ(Slurp(entry.path().string()).find(password), std::string::npos) << entry.path();
    }
    EXPECT_NE(spy.CommandLines(), "");
    EXPECT_EQ(spy.CommandLines().find(password), std::string::npos);
    EXPECT_FALSE(spy.InheritedPasswordVariable());
  }
}

// Settings and variables that other programs read to loosen TLS checks. None of them gets the
// program to talk to a server whose certificate comes from a CA it does not trust: the handshake
// fails before a byte of the request is sent; in the settings file, such keys are unknown and
// stop the run before any request.
TEST(Secrets, NoSettingMakesAnUntrustedServerAcceptable) {
  const Reference& ref = GetReference();
  if (!ref.error.empty()) GTEST_SKIP() << ref.error;
  SimHarness& other = UntrustedSim();
  if (!other.ok()) GTEST_SKIP() << other.error();
  const std::string other_ca = other.certs().other_ca;
  const EnvList attempts[] = {
      {{"VORNPADRON_TLS_VERIFY", "0"},
       {"VORNPADRON_SSL_VERIFY", "0"},
       {"VORNPADRON_VERIFY", "no"},
       {"VORNPADRON_VERIFY_PEER", "0"},
       {"VORNPADRON_INSECURE", "1"},
       {"VORNPADRON_SSL_VERIFYPEER", "0"}},
      {{"VORNPADRON_TLS_CIPHERS", "ALL:aNULL:@SECLEVEL=0"}},
      {{"VORNPADRON_CA_FILE", ""}},
      {{"CURL_CA_BUNDLE", other_ca},
       {"CURL_SSL_NO_VERIFY", "1"},
       {"GIT_SSL_NO_VERIFY", "1"},
       {"NODE_TLS_REJECT_UNAUTHORIZED", "0"},
       {"PYTHONHTTPSVERIFY", "0"}},
      // OpenSSL's own default locations are the system's trust configuration, not a way around
      // it; libcurl loads its configured bundle instead, so they change nothing either.
      {{"SSL_CERT_FILE", other_ca}, {"SSL_CERT_DIR", fs::path(other_ca).parent_path().string()}},
  };
  for (const EnvList& attempt : attempts) {
    SCOPED_TRACE(attempt.front().first);
    ASSERT_TRUE(other.Reset());
    TempDir dir(false);
    PrepareFolder(dir.path(), Ticket::kNone);
    EnvList env = other.ProgramEnvironment();
    for (const auto& [key, value] : attempt) env = With(env, key, value);
    const ProgramRun run = RunProgram({QueryLine()}, dir.path(), env);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(run.ui_log.rfind("stop\tProgram Error\tError HTTP/60\\r\\n", 0), 0u) << run.ui_log;
    EXPECT_EQ(other.Count("wsaa"), 0);
    EXPECT_FALSE(fs::exists(dir.file(TicketName())));
  }
  ASSERT_TRUE(other.Reset());
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  Spit(dir.file("vornpadron.ini"), "tls_verify=0\nssl_verify=0\nverify_peer=no\ninsecure=1\nverify=0\n");
  const ProgramRun run = RunProgram({QueryLine()}, dir.path(), other.ProgramEnvironment());
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(Lines(run.ui_log).size(), 5u) << run.ui_log;
  EXPECT_NE(run.ui_log.find("CONFIGURACION INVALIDA EN vornpadron.ini: insecure=1"), std::string::npos) << run.ui_log;
  EXPECT_EQ(other.Count("wsaa"), 0);
}

// A server without any certificate (anonymous key exchange, which only a cipher setting could
// let the handshake choose) is refused like an untrusted one.
TEST(Secrets, ServerWithoutCertificateIsRefused) {
  const Reference& ref = GetReference();
  if (!ref.error.empty()) GTEST_SKIP() << ref.error;
  TempDir dir(false);
  PrepareFolder(dir.path(), Ticket::kNone);
  BackgroundRun server(
      RealOpenssl(),
      {"s_server", "-accept", "127.0.0.1:0", "-nocert", "-cipher", "aNULL:@SECLEVEL=0", "-tls1_2", "-www"},
      dir.file("server"), {});
  if (!server.started()) GTEST_SKIP() << server.error();
  std::string port;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::string out = server.OutputSoFar();
        const size_t at = out.find("ACCEPT 127.0.0.1:");
        if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
        port = out.substr(at + 17, out.find('\n', at) - at - 17);
        return true;
      },
      std::chrono::seconds(20)));

  EnvList env = Sim().ProgramEnvironment();
  env = With(env, "VORNPADRON_WSAA_HOST_HOMO", "127.0.0.1:" + port);
  env = With(env, "VORNPADRON_TLS_CIPHERS", "aNULL:@SECLEVEL=0");
  const ProgramRun run = RunProgram({QueryLine()}, dir.path(), env);
  EXPECT_EQ(run.exit_status, 1) << run.output;
  EXPECT_EQ(run.ui_log.rfind("stop\tProgram Error\tError HTTP/60\\r\\n", 0), 0u) << run.ui_log;
  EXPECT_TRUE(server.Running());  // refused by the program, not by a server that went away
  EXPECT_FALSE(fs::exists(dir.file(TicketName())));
}

}  // namespace
}  // namespace vorn::test::e2e
