// The temporary-folder and whole-file helpers of the unit tests, and the runner of the openssl tool
// for the test PKI, for the Windows build: the same behaviour as tests/support/temp_dir.cc and
// run_tool_posix.cc with the standard library and the program's own process runner.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/pki.h"
#include "support/temp_dir.h"

namespace vorn::testing {

TempDir::TempDir(bool enter) {
  std::random_device random;
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() / ("vorntest." + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("no temporary folder could be made");
  if (enter) {
    previous_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!previous_cwd_.empty()) std::filesystem::current_path(previous_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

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

std::string AfipFixture(const std::string& name) { return Slurp(std::string(VORN_FIXTURES_DIR) + "/afip/" + name); }

}  // namespace vorn::testing
