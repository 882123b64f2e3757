#include "auth/tool_password.h"

#include "platform/files.h"
#include "platform/work_folder.h"

namespace vorn {
namespace {

constexpr char kPasswordVariable[] = "VORN_TOOL_PASSWORD";
constexpr char kPasswordFile[] = "clave.txt";
// The tool reads a pass phrase line into a buffer of 1024 bytes, its line end included.
constexpr size_t kLongestLine = 1000;
// Lines enough for the options of one command (-password and -passout, or -passin).
constexpr int kLines = 2;

}  // namespace

bool FitsOnAPasswordLine(const std::string& password) {
  return password.size() <= kLongestLine && password.find_first_of(std::string("\r\n\x1A\0", 4)) == std::string::npos;
}

ToolPassword::ToolPassword(const std::string& password) {
  if (password.empty()) return;  // the tool is given empty pass: values instead
  if (FitsOnAPasswordLine(password)) folder_ = MakePrivateWorkFolder();
  if (!folder_.empty()) {
    std::string lines;
    for (int i = 0; i < kLines; ++i) lines += password + "\n";
    const std::string file = folder_ + kPasswordFile;
    if (WriteFreshFile(file, lines, 0600)) {
      argument_ = "file:" + file;
      return;
    }
  }
  argument_ = std::string("env:") + kPasswordVariable;
  environment_.emplace_back(kPasswordVariable, password);
}

ToolPassword::~ToolPassword() {
  if (!folder_.empty()) RemoveFolderTree(folder_);
}

}  // namespace vorn
