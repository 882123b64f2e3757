// A run of the real program that the test controls while it is under way: started in its own
// process group, it can be watched, killed at a chosen moment or waited for. Used where
// RunProgram (which only waits) is not enough: crashes at a given point, overlapping runs, copies
// of the program in other folders.
#ifndef VORN_TESTS_E2E_BACKGROUND_RUN_H_
#define VORN_TESTS_E2E_BACKGROUND_RUN_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/sim_harness.h"

namespace vorn::test {

class BackgroundRun {
 public:
  // program: the binary to run (ProgramPath() or a copy). The environment is built as RunProgram
  // builds it: this process's less VORNPADRON_*, DEBUG and SOLICITARTKT, plus env (which replaces
  // a variable of the same name, PATH for instance), dialogs on the script backend with a
  // transcript outside workdir.
  BackgroundRun(const std::string& program, const std::vector<std::string>& args, const std::string& workdir,
                const EnvList& env);
  // Kills whatever is left of the run.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }
  // Whether the process has not ended yet.
  bool Running();
  // SIGKILL to the whole process group, then reaps the process.
  void Kill();
  // Waits for the end (killing the group after timeout_seconds); exit status, transcript, output.
  ProgramRun Wait(int timeout_seconds = 60);
  // Standard output and standard error so far.
  std::string OutputSoFar() const;

 private:
  void Reap(int status);

  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = -1;
  std::string error_;
  std::string scratch_;
  std::string ui_log_;
};

// A run of the program whose files cannot grow past limit bytes, as on a full disk (needs
// /usr/bin/prlimit). SIGXFSZ is ignored, and so inherited ignored: the program sees the failed
// write instead of being killed by it.
ProgramRun RunOnAFullDisk(long limit, const std::string& line, const std::string& dir, const EnvList& env);

// Polls condition every few milliseconds until it holds or timeout passes; its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// Copies the program and its dialog module into folder (made when missing); the copy's path.
std::string CopyProgramTo(const std::string& folder);

}  // namespace vorn::test

#endif  // VORN_TESTS_E2E_BACKGROUND_RUN_H_
