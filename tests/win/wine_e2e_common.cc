#include "win/wine_e2e_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace vorn::test {

std::string WindowsExe() {
  const char* exe = std::getenv("VORN_WIN_EXE");
  return exe ? exe : "";
}

std::string WineLauncher(const std::string& script, const std::string& exe) {
  Spit(script, "#!/bin/sh\nexec '" + std::string(VORN_SOURCE_DIR) + "/tests/win/wine-run' '" + exe + "' \"$@\"\n");
  ::chmod(script.c_str(), 0755);
  return script;
}

const std::string& WineProgram() {
  static const std::string path = [] {
    const std::string dir = std::filesystem::temp_directory_path() / ("vorn-wine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return WineLauncher(dir + "/vornpadron", WindowsExe());
  }();
  return path;
}

std::map<std::string, std::string> FilesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), dir).string()] = Slurp(entry.path().string());
    }
  }
  return files;
}

Outcome RunIn(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
              const EnvList& env) {
  BackgroundRun background(program, args, dir, env);
  Outcome outcome;
  outcome.run = background.Wait(kTimeout);
  outcome.files = FilesIn(dir);
  return outcome;
}

int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  return port;  // the socket stays bound (and never listens) for the rest of the test process
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string WithoutBuildStamp(const std::string& text) {
  static const std::regex stamp("COMPILACION [0-9]{8}-[0-9]{2}:[0-9]{2}:[0-9]{2}");
  return std::regex_replace(text, stamp, "COMPILACION yyyymmdd-hh:mm:ss");
}

std::string WinePrefix() {
  const char* prefix = std::getenv("VORN_WINEPREFIX");
  return prefix && *prefix ? prefix : std::string(VORN_SOURCE_DIR) + "/build-win/wineprefix";
}

}  // namespace vorn::test
