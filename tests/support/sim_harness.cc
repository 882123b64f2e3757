/*
 * Runs child processes with a time limit and drives a local simulator for end-to-end tests. Spawn
 * starts a child as leader of its own session with its output going to a file, and WaitFor polls
 * it until it ends or the deadline passes, then kills its process group. The SimHarness
 * constructor starts the simulator this way, then polls two files until both hold a port number.
 * After that its control methods turn their arguments into a query string and send it through
 * Control to PlainHttp, one connection per call. RunProgram and RunCommand use the same Spawn and
 * WaitFor pair, reading the output file back before they delete their temporary folder.
 */
#include "support/sim_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace vorn::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MakeTempDir(const std::string& prefix) {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string, and that same
  // string is then the result. Empty means failure.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + ".XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Changes only A to Z, so header names compare the same under any locale.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// On success pid is positive and error is empty; on failure pid is -1 and error says why.
struct Spawned {
  pid_t pid = -1;
  std::string error;
};

// Starts argv in a new session (its own process group, no controlling terminal) with stdin
// from /dev/null and stdout and stderr appended to output_file.
Spawned Spawn(const std::vector<std::string>& argv, const std::string& workdir, const std::vector<std::string>& env,
              const std::string& output_file) {
  Spawned result;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the order added. The output file is opened before the change to workdir,
  // so a relative output_file is resolved against the caller's folder. Descriptor 2 is then a
  // duplicate of 1, which keeps both streams in one file in the order written.
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  // Blocked and ignored signals survive an exec. An empty mask and default handling for these
  // three keep the test process's settings from making the child deaf to the SIGTERM that Stop
  // sends.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The mask and default set above take effect only with their flags here. SETSID makes the
  // child's pid its process group id too, which WaitFor needs for its group kill.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The arrays point into the strings of argv and env, which outlive the call, and each needs a
  // closing null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // posix_spawn does not search PATH, so argv[0] must be a path. It returns the error number
  // itself instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawn(&result.pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // The pid is unspecified after a failed spawn, so it is set back to the value callers test
    // for.
    result.pid = -1;
    result.error = "cannot start " + argv[0] + ": " + std::strerror(rc);
  }
  return result;
}

// Waits for pid until the deadline; kills its process group after it. Exit code, or -1.
int WaitFor(pid_t pid, Clock::time_point deadline, bool* timed_out) {
  int status = 0;
  for (;;) {
    // The child is checked before the clock, so one that has already ended gives its real exit
    // code even when the deadline has passed.
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      // The negative pid addresses the whole group, so helpers the child started die with it. The
      // blocking waitpid afterwards reaps the child so that no zombie stays behind.
      if (timed_out) *timed_out = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Death by a signal also gives -1; only timed_out tells a timeout apart from it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // rfind(x, 0) == 0 is a prefix test. Dropping these entries keeps settings in the developer's
    // shell from changing a test's result.
    if (entry.rfind("VORNPADRON_", 0) == 0 || entry.rfind("DEBUG=", 0) == 0 || entry.rfind("SOLICITARTKT=", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  return env;
}

std::string BinaryDir() {
  const char* dir = std::getenv("VORN_BINARY_DIR");
  // A variable set to the empty string counts as unset, and the compiled-in path is used.
  return dir && *dir ? dir : VORN_BINARY_DIR;
}

std::string SourceDir() {
  const char* dir = std::getenv("VORN_SOURCE_DIR");
  return dir && *dir ? dir : VORN_SOURCE_DIR;
}

// One HTTP/1.1 exchange over plain TCP to 127.0.0.1:port.
HttpReply PlainHttp(int port, const std::string& method, const std::string& target, const std::string& body) {
  HttpReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  // Closes the socket on each of the early returns below.
  std::unique_ptr<int, void (*)(int*)> guard(new int(fd), [](int* p) {
    ::close(*p);
    std::default_delete<int>()(p);
  });
  // The limit of 30 seconds holds for each single send or recv, not for the exchange as a whole.
  timeval tv{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return reply;
  // target goes out as it is, so callers must have encoded it. Connection: close asks the server
  // to end the stream after its answer, which is what ends the recv loop below.
  const std::string request =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  size_t sent = 0;
  while (sent < request.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error return; otherwise SIGPIPE could end the test process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return reply;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // End of stream, a timeout and an error all stop the reading; whatever has arrived by then is
    // still parsed.
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  const size_t head_end = answer.find("\r\n\r\n");
  // Without a complete head the status stays 0, which callers read as no answer.
  if (answer.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) return reply;
  // "HTTP/1.1 " is 9 characters, so for "HTTP/1.1 200 OK" atoi starts at "200" and stops at the
  // space.
  reply.status = std::atoi(answer.c_str() + 9);
  reply.body = answer.substr(head_end + 4);
  // The control server sends a Content-Length; drop anything past it.
  const std::string head = LowerAscii(answer.substr(0, head_end));
  // The leading line break ties the match to the start of a header line, so a name that merely
  // ends in content-length does not match. The search text is 17 characters long, so the number is
  // read from cl + 17.
  const size_t cl = head.find("\r\ncontent-length:");
  if (cl != std::string::npos) {
    const size_t length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
    if (reply.body.size() > length) reply.body.resize(length);
  }
  return reply;
}

std::string UrlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 from becoming negative, which would be invalid for
  // isalnum and as an index into hex. A space (0x20) becomes %20, and ';' (0x3B) gives digits 3
  // and 11, so %3B.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Reads a port number written by the simulator; 0 until the file is complete.
int ReadPort(const std::string& file) {
  const std::string text = ReadFile(file);
  // The final newline marks a finished write: "80" may be the start of "8080\n", so it counts as 0
  // until the newline is there.
  if (text.empty() || text.back() != '\n') return 0;
  return std::atoi(text.c_str());
}

}  // namespace

std::string ProgramPath() { return BinaryDir() + "/vornpadron"; }
std::string SimulatorPath() { return BinaryDir() + "/vornpadron-sim"; }

std::string SimRequest::Header(const std::string& name) const {
  const std::string wanted = LowerAscii(name);
  for (const auto& [n, v] : headers) {
    if (LowerAscii(n) == wanted) return v;
  }
  return {};
}

const DemoCerts& GetDemoCerts() {
  // The initializer runs once per process, even with several threads calling, and a failure is
  // kept as well: later calls return the same error without running the script again.
  static const DemoCerts certs = [] {
    DemoCerts c;
    c.dir = BinaryDir() + "/test-certs";
    std::string output;
    const int rc = RunCommand({"/bin/bash", SourceDir() + "/scripts/make-demo-certs", c.dir}, "", &output, 120);
    if (rc != 0) c.error = "scripts/make-demo-certs failed (" + std::to_string(rc) + "): " + output;
    const std::string& d = c.dir;
    c.ca = d + "/ca.pem";
    c.ca_key = d + "/ca.key";
    c.server_cert = d + "/server.pem";
    c.server_key = d + "/server.key";
    c.other_ca = d + "/other-ca.pem";
    c.other_server_cert = d + "/other-server.pem";
    c.other_server_key = d + "/other-server.key";
    c.user_cert = d + "/user.pem";
    c.user_key = d + "/user.key";
    c.user_pfx = d + "/user.pfx";
    // Holds the content of the file, byte for byte, while the other members set here are paths.
    c.user_password = ReadFile(d + "/user.pass");
    c.user_nopass_pfx = d + "/user-nopass.pfx";
    c.user_legacy_pfx = d + "/user-legacy.pfx";
    c.untrusted_cert = d + "/untrusted.pem";
    c.untrusted_key = d + "/untrusted.key";
    c.untrusted_pfx = d + "/untrusted.pfx";
    return c;
  }();
  return certs;
}

SimHarness& SimHarness::Shared() {
  // Started once; if that fails, later callers get the same object with its error and no new
  // attempt.
  static SimHarness shared;
  return shared;
}

// Start failures do not throw but are left in error_, so callers must check ok() before using the
// ports. On return without an error, both ports are known.
SimHarness::SimHarness(const std::vector<std::string>& extra_args) {
  certs_ = GetDemoCerts();
  if (!certs_.error.empty()) {
    error_ = certs_.error;
    return;
  }
  if (::access(SimulatorPath().c_str(), X_OK) != 0) {
    error_ = SimulatorPath() + " is not built";
    return;
  }
  work_dir_ = MakeTempDir("vornsim");
  if (work_dir_.empty()) {
    error_ = "cannot make a temporary folder";
    return;
  }
  const std::string port_file = work_dir_ + "/port";
  const std::string control_file = work_dir_ + "/control-port";
  std::vector<std::string> argv = {SimulatorPath(), "--cert",          certs_.server_cert,
                                   "--key",         certs_.server_key, "--ca",
                                   certs_.ca,       "--portal",        certs_.dir,
                                   "--port-file",   port_file,         "--control-port-file",
                                   control_file,    "--parent-pid",    std::to_string(::getpid())};
  // Extra arguments go last so that they can override the ones above.
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  const Spawned child = Spawn(argv, work_dir_, BaseEnvironment(), work_dir_ + "/sim.log");
  if (child.pid < 0) {
    error_ = child.error;
    return;
  }
  pid_ = child.pid;
  // Both files are read again every 5 ms for up to 20 seconds, since the two ports may appear at
  // different times.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    port_ = ReadPort(port_file);
    control_port_ = ReadPort(control_file);
    if (port_ > 0 && control_port_ > 0) break;
    int status = 0;
    // Notices a simulator that died early, so the test fails at once with its log instead of
    // waiting out the deadline.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and the system may reuse its number; clearing pid_ keeps Stop
      // from signalling some other process.
      pid_ = -1;
      error_ = "vornpadron-sim ended at start: " + Log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (port_ <= 0 || control_port_ <= 0) {
    error_ = "vornpadron-sim did not start listening: " + Log();
    Stop();
  }
}

SimHarness::~SimHarness() {
  // The child must be gone before its working folder is removed, as it may still be writing there.
  Stop();
  if (!work_dir_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(work_dir_, ec);
  }
}

int SimHarness::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  bool timed_out = false;
  const int status = WaitFor(pid_, Clock::now() + std::chrono::seconds(10), &timed_out);
  // Makes a second call, such as the destructor's after an explicit Stop, return -1 without
  // sending a signal.
  pid_ = -1;
  return status;
}

std::string SimHarness::Log() const { return work_dir_.empty() ? std::string() : ReadFile(work_dir_ + "/sim.log"); }

EnvList SimHarness::ProgramEnvironment() const {
  const std::string h = host();
  return {{"VORNPADRON_WSAA_HOST_HOMO", h},   {"VORNPADRON_WSAA_HOST_PROD", h},  {"VORNPADRON_PADRON_HOST_HOMO", h},
          {"VORNPADRON_PADRON_HOST_PROD", h}, {"VORNPADRON_CONSTANCIA_HOST", h}, {"VORNPADRON_CA_FILE", certs_.ca},
          {"VORNPADRON_UI", "script"}};
}

HttpReply SimHarness::Control(const std::string& method, const std::string& target, const std::string& body) {
  // With no control port, the reply has status 0, so the methods built on Control report failure.
  if (control_port_ <= 0) return {};
  return PlainHttp(control_port_, method, target, body);
}

bool SimHarness::Reset() { return Control("POST", "/_control/reset").status == 200; }

bool SimHarness::SetFault(const std::string& endpoint, const std::string& kind, const std::string& arg, int count) {
  std::string target = "/_control/fault?endpoint=" + UrlEncode(endpoint) + "&kind=" + UrlEncode(kind);
  if (!arg.empty()) target += "&arg=" + UrlEncode(arg);
  // A count of 0 is left out of the query instead of being sent as a number; the same holds in
  // SetAnswer.
  if (count > 0) target += "&count=" + std::to_string(count);
  return Control("POST", target).status == 200;
}

bool SimHarness::SetAnswer(const std::string& endpoint, const std::string& body, const std::string& content_type,
                           int status, int count) {
  // Uses the fault endpoint with the kind "body"; the answer itself travels as the request body,
  // so it needs no encoding.
  std::string target = "/_control/fault?endpoint=" + UrlEncode(endpoint) +
                       "&kind=body&status=" + std::to_string(status) + "&content_type=" + UrlEncode(content_type);
  if (count > 0) target += "&count=" + std::to_string(count);
  return Control("POST", target, body).status == 200;
}

bool SimHarness::Configure(const std::string& query) {
  // query is appended unencoded because it holds several name=value pairs; callers must escape
  // special characters in the values.
  return Control("POST", "/_control/config?" + query).status == 200;
}

long SimHarness::Count(const std::string& endpoint) {
  const HttpReply r = Control("GET", "/_control/count?endpoint=" + UrlEncode(endpoint));
  // -1 means the query failed, which keeps it distinct from a true count of 0.
  return r.status == 200 ? std::atol(r.body.c_str()) : -1;
}

std::string SimHarness::Stats() { return Control("GET", "/_control/stats").body; }

SimRequest SimHarness::LastRequest(const std::string& endpoint) {
  SimRequest request;
  const HttpReply r = Control("GET", "/_control/last?endpoint=" + UrlEncode(endpoint));
  if (r.status != 200) return request;
  const size_t end = r.body.find("\r\n\r\n");
  if (end == std::string::npos) return request;
  request.present = true;
  // head includes the empty line, and as it starts at offset 0, end is valid in both r.body and
  // head.
  request.head = r.body.substr(0, end + 4);
  request.body = r.body.substr(end + 4);
  size_t pos = request.head.find("\r\n");
  const std::string line = request.head.substr(0, pos);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  // Splits at the first and last space, so a target that contains spaces stays whole. With a
  // single space sp1 equals sp2 and the three fields stay empty.
  if (sp1 != std::string::npos && sp2 > sp1) {
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    request.version = line.substr(sp2 + 1);
  }
  pos += 2;
  // For "GET / HTTP/1.1\r\nA: b\r\n\r\n", pos starts at 16 and end is 20. The line break after "A:
  // b" is found at 20, so pos becomes 22 and the loop stops before the empty line.
  while (pos < end) {
    const size_t eol = request.head.find("\r\n", pos);
    const std::string header = request.head.substr(pos, eol - pos);
    const size_t colon = header.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
      request.headers.emplace_back(header.substr(0, colon), header.substr(v));
    }
    pos = eol + 2;
  }
  return request;
}

int RunCommand(const std::vector<std::string>& argv, const std::string& workdir, std::string* output,
               int timeout_seconds) {
  const std::string dir = MakeTempDir("vorncmd");
  const std::string out_file = dir + "/output";
  const Spawned child = Spawn(argv, workdir, BaseEnvironment(), out_file);
  int status = -1;
  if (child.pid > 0) {
    status = WaitFor(child.pid, Clock::now() + std::chrono::seconds(timeout_seconds), nullptr);
  }
  // The output has to be read before the folder is removed below; if nothing was started, the
  // caller gets the spawn error instead.
  if (output) *output = child.pid > 0 ? ReadFile(out_file) : child.error;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return status;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workdir, const EnvList& env,
                      int timeout_seconds) {
  ProgramRun run;
  std::error_code ec;
  std::filesystem::create_directories(workdir, ec);
  const std::string scratch = MakeTempDir("vornrun");
  std::vector<std::string> environment;
  // A variable of env replaces the inherited one of the same name (PATH, say).
  for (const std::string& entry : BaseEnvironment()) {
    const std::string name = entry.substr(0, entry.find('='));
    if (std::none_of(env.begin(), env.end(), [&name](const auto& e) { return e.first == name; })) {
      environment.push_back(entry);
    }
  }
  std::string ui_log;
  bool has_ui = false;
  for (const auto& [key, value] : env) {
    environment.push_back(key + "=" + value);
    if (key == "VORNPADRON_UI_LOG") ui_log = value;
    if (key == "VORNPADRON_UI") has_ui = true;
  }
  if (!has_ui) environment.push_back("VORNPADRON_UI=script");
  // When env names no transcript file, one is made in scratch, outside workdir, so a test that
  // lists workdir does not find it there.
  const bool own_log = ui_log.empty();
  if (own_log) {
    ui_log = scratch + "/ui.log";
    environment.push_back("VORNPADRON_UI_LOG=" + ui_log);
  }
  std::vector<std::string> argv = {ProgramPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const Spawned child = Spawn(argv, workdir, environment, scratch + "/output");
  if (child.pid > 0) {
    run.started = true;
    run.exit_status = WaitFor(child.pid, Clock::now() + std::chrono::seconds(timeout_seconds), &run.timed_out);
    run.output = ReadFile(scratch + "/output");
  } else {
    run.output = child.error;
  }
  // Read before scratch is removed, since the transcript may be in it. It stays empty if the
  // program wrote none.
  run.ui_log = ReadFile(ui_log);
  std::filesystem::remove_all(scratch, ec);
  return run;
}

EnvList Override(EnvList env, const EnvList& changes) {
  for (const auto& change : changes) {
    // env is a copy, so the caller's list is untouched. {A=1} with changes {A=2, B=3} gives {A=2,
    // B=3}, with A keeping its position.
    auto same = std::find_if(env.begin(), env.end(), [&change](const auto& e) { return e.first == change.first; });
    if (same != env.end()) {
      same->second = change.second;
    } else {
      env.push_back(change);
    }
  }
  return env;
}

}  // namespace vorn::test
