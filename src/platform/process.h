// Running an external tool (openssl): started directly with an argument vector (no shell), in a
// new session without standard input, so it can never wait for typed input; both outputs captured.
#ifndef VORN_PLATFORM_PROCESS_H_
#define VORN_PLATFORM_PROCESS_H_

#include <string>
#include <utility>
#include <vector>

namespace vorn {

struct ProcessResult {
  int exit_code = -1;  // -1: could not be started; -2: no exit code could be read
  std::string std_out;
  std::string std_err;
  // When it could not be started: the file that was found and failed to start, or, when none was
  // found, the first place it was looked for (on Windows, beside the program); empty when neither
  // is known.
  std::string program_file;
  bool program_found = false;
};

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// REQUIRES: argv is not empty. argv[0] is found by the system's program search: PATH; on Windows
// the program's own folder, the current folder and the system folders before it. extra_env is set
// in the child only. On POSIX the child runs with umask 077, so whatever it writes is readable by
// the owner only; on Windows its files take the permissions their folder passes on.
ProcessResult RunProcess(const std::vector<std::string>& argv, const EnvironmentAdditions& extra_env = {});

// The file that RunProcess would start for program (a bare name looked up as the operating
// system's program search does); empty when there is none.
std::string FindProgram(const std::string& program);

}  // namespace vorn

#endif  // VORN_PLATFORM_PROCESS_H_
