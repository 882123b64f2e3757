#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fault.h"

extern char** environ;

namespace vorn {
namespace {

[[noreturn]] void RaiseProcessFault(const char* operation, int error, const std::string& program) {
  RaiseFault(Fault{"PROCESS", error, std::strerror(error), std::string(operation) + " " + program});
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

void OpenPipe(Pipe& p, const std::string& program) {
  int fds[2];
  // Close-on-exec on both ends: the child keeps only the copies dup2'ed onto 1 and 2.
  if (::pipe2(fds, O_CLOEXEC) != 0) RaiseProcessFault("pipe", errno, program);
  p.read_end.Reset(fds[0]);
  p.write_end.Reset(fds[1]);
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attr_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// posix_spawn has no umask attribute, and the child inherits the umask at the moment of the spawn.
// The program runs on one thread, so narrowing it around the spawn cannot leak into other work.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// The parent's environment with the additions in place of any variable of the same name.
std::vector<std::string> ChildEnvironment(const EnvironmentAdditions& extra_env) {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const auto& [name, value] : extra_env) {
      if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.emplace_back(entry);
  }
  for (const auto& [name, value] : extra_env) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes to their end together, so a child that fills one of them never blocks.
// Returns 0, or the errno of a failed poll (the pipes are then closed so the child cannot hang).
int Drain(Pipe& out, Pipe& err, ProcessResult& result) {
  Fd* fds[2] = {&out.read_end, &err.read_end};
  std::string* sinks[2] = {&result.std_out, &result.std_err};
  char buffer[65536];
  while (fds[0]->get() >= 0 || fds[1]->get() >= 0) {
    pollfd polled[2];
    for (int i = 0; i < 2; ++i) polled[i] = {fds[i]->get(), POLLIN, 0};  // a negative fd is skipped
    if (::poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      fds[0]->Close();
      fds[1]->Close();
      return error;
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) continue;
      ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        fds[i]->Close();
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
    }
  }
  return 0;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentAdditions& extra_env) {
  ProcessResult result;
  if (argv.empty()) return result;
  const std::string& program = argv.front();

  Pipe out, err;
  OpenPipe(out, program);
  OpenPipe(err, program);

  FileActions actions;
  int rc = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), out.write_end.get(), 1);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions.get(), err.write_end.get(), 2);
  // Descriptors the program opened without close-on-exec (or a library did) stay out of the tool.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  if (rc != 0) RaiseProcessFault("posix_spawn_file_actions", rc, program);

  SpawnAttributes attributes;
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGINT);
  sigaddset(&default_signals, SIGQUIT);
  // A new session has no controlling terminal: openssl asks for pass phrases on the terminal,
  // not on standard input, and would otherwise wait for someone to type.
  rc =
      ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
  if (rc != 0) RaiseProcessFault("posix_spawnattr", rc, program);

  std::vector<std::string> args(argv.begin(), argv.end());
  std::vector<char*> arg_pointers = PointerArray(args);
  std::vector<std::string> env = ChildEnvironment(extra_env);
  std::vector<char*> env_pointers = PointerArray(env);

  pid_t pid = -1;
  {
    ScopedUmask owner_only(077);
    // glibc reports a failed exec here too (ENOENT for a program not on PATH).
    rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), arg_pointers.data(),
                        env_pointers.data());
  }
  out.write_end.Close();
  err.write_end.Close();
  if (rc != 0) {
    result.program_file = FindProgram(program);
    result.program_found = !result.program_file.empty();
    return result;
  }

  int drain_error = Drain(out, err, result);
  result.exit_code = WaitForExit(pid);
  if (drain_error != 0) RaiseProcessFault("poll", drain_error, program);
  return result;
}

// posix_spawnp's search: a name with a slash is taken as it stands, else each PATH entry in
// order (an empty entry is the current folder; no PATH at all means the system's default list).
std::string FindProgram(const std::string& program) {
  auto executable = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
  };
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return executable(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    std::string file = (folder.empty() ? "." : folder) + "/" + program;
    if (executable(file)) return file;
    start = end + 1;
  }
  return {};
}

}  // namespace vorn
