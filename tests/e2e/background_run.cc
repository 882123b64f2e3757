#include "e2e/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace vorn::test {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps settings of the developer's shell out of the run. DEBUG is matched with its equals sign,
// so a variable such as DEBUGINFOD_URLS passes.
bool Drops(const std::string& entry) {
  return entry.rfind("VORNPADRON_", 0) == 0 || entry.rfind("DEBUG=", 0) == 0 || entry.rfind("SOLICITARTKT=", 0) == 0;
}

std::string ModuleBeside(const std::string& program) {
  return std::filesystem::path(program).parent_path().string() + "/vornpadron-gui.so";
}

}  // namespace

// Failures to make the scratch folder or to spawn are kept in error_ rather than thrown; Wait
// hands the text back as the output.
BackgroundRun::BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workdir, const EnvList& env) {
  std::error_code ec;
  std::filesystem::create_directories(workdir, ec);
  std::string pattern = (std::filesystem::temp_directory_path() / "vornbg.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error_ = "cannot make a temporary folder";
    return;
  }
  scratch_ = pattern;

  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    // The equals sign makes the whole name match, so setting PATH does not remove PATHEXT. Without
    // the removal the child would get the name twice.
    for (const auto& [key, value] : env) replaced = replaced || entry.rfind(key + "=", 0) == 0;
    if (!Drops(entry) && !replaced) environment.push_back(entry);
  }
  bool has_ui = false;
  for (const auto& [key, value] : env) {
    environment.push_back(key + "=" + value);
    if (key == "VORNPADRON_UI_LOG") ui_log_ = value;
    if (key == "VORNPADRON_UI") has_ui = true;
  }
  if (!has_ui) environment.emplace_back("VORNPADRON_UI=script");
  if (ui_log_.empty()) {
    ui_log_ = scratch_ + "/ui.log";
    environment.push_back("VORNPADRON_UI_LOG=" + ui_log_);
  }

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> arg_pointers;
  // Pointers are taken once the vector is complete, because growth would move the strings and
  // leave earlier pointers dangling.
  for (std::string& a : argv) arg_pointers.push_back(a.data());
  arg_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (std::string& e : environment) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);

  const std::string output = scratch_ + "/output";
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Standard error shares the open file of standard output, so the two appear in the order they
  // were written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
  // The child would otherwise inherit the signals blocked in the calling thread.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // A new session is a new process group: a kill of the group reaches the program and nothing else
  // of the test.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  // posix_spawn returns the error number itself and does not promise to set errno, hence
  // strerror(rc).
  const int rc = ::posix_spawn(&pid_, arg_pointers[0], &actions, &attr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    pid_ = -1;
    error_ = "cannot start " + program + ": " + std::strerror(rc);
  }
}

// The process is ended before its folder is removed, as it could still be writing there.
BackgroundRun::~BackgroundRun() {
  if (started() && !ended_) Kill();
  if (!scratch_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }
}

// A death by signal has no exit code and is recorded as -1.
void BackgroundRun::Reap(int status) {
  ended_ = true;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Not a pure query: with WNOHANG, waitpid returns 0 while the child lives, and the call that finds
// it ended also collects its status.
bool BackgroundRun::Running() {
  if (!started() || ended_) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) Reap(status);
  return !ended_;
}

// The negative id addresses the whole group, children included. The wait afterwards leaves no
// zombie, and a program that ended just before the signal keeps its real status.
void BackgroundRun::Kill() {
  if (!started() || ended_) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Reap(status);
}

ProgramRun BackgroundRun::Wait(int timeout_seconds) {
  ProgramRun run;
  run.started = started();
  if (!started()) {
    run.output = error_;
    return run;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  while (Running()) {
    if (Clock::now() >= deadline) {
      run.timed_out = true;
      Kill();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.exit_status = exit_status_;
  run.ui_log = Slurp(ui_log_);
  run.output = Slurp(scratch_ + "/output");
  return run;
}

std::string BackgroundRun::OutputSoFar() const {
  return scratch_.empty() ? std::string() : Slurp(scratch_ + "/output");
}

ProgramRun RunOnAFullDisk(long limit, const std::string& line, const std::string& dir, const EnvList& env) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  BackgroundRun run("/usr/bin/prlimit", {"--fsize=" + std::to_string(limit), ProgramPath(), line}, dir, env);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  return run.Wait(60);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    // Asked once more, since the condition may have come true during the last sleep.
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string CopyProgramTo(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  const std::string copy = folder + "/vornpadron";
  fs::copy_file(ProgramPath(), copy, fs::copy_options::overwrite_existing);
  const std::string module = ModuleBeside(ProgramPath());
  // The module is optional; when it was built, it has to lie beside the copy under the same name.
  if (fs::exists(module)) fs::copy_file(module, ModuleBeside(copy), fs::copy_options::overwrite_existing);
  return copy;
}

}  // namespace vorn::test
