// The runner of the openssl tool for the test PKI in the Windows build: run_tool_posix.cc's
// behaviour with the Windows build's own openssl.exe and the program's process runner.
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace vorn::test {

// The openssl of the Windows build (beside the program), not whatever the search would find. Its
// compiled-in configuration file does not exist on a test machine, and "req" needs one.
int RunTool(const std::vector<std::string>& argv) {
  static const std::string config = [] {
    const std::string file = std::string(VORN_BINARY_DIR) + "/test-openssl.cnf";
    Spit(file, "[req]\ndistinguished_name = dn\n[dn]\n");
    return file;
  }();
  std::vector<std::string> command = argv;
  if (!command.empty() && command[0] == "openssl") command[0] = std::string(VORN_BINARY_DIR) + "/openssl.exe";
  return RunProcess(command, {{"OPENSSL_CONF", config}}).exit_code;
}

}  // namespace vorn::test
