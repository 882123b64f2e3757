// The certificate password as the openssl tool is given it: in a file of its own, in a private
// work folder, named on the command line. The tool reads a file's bytes as they are, while on
// Windows whatever reaches it through its environment or command line is read back through the
// ANSI code page, and a UTF-8 password would not arrive as the bytes that opened the file; the
// command line, besides, shows in every process listing.
#ifndef VORN_AUTH_TOOL_PASSWORD_H_
#define VORN_AUTH_TOOL_PASSWORD_H_

#include <string>

#include "platform/process.h"

namespace vorn {

class ToolPassword {
 public:
  // A password the tool cannot read back whole from a line of a file (a line break, a byte the
  // Windows text mode reads as an end, too long for its buffer), or one whose folder cannot be
  // made, goes through the tool's environment instead. An empty password has neither.
  explicit ToolPassword(const std::string& password);
  // The folder goes, with the file, however the tool ended.
  ~ToolPassword();
  ToolPassword(const ToolPassword&) = delete;
  ToolPassword& operator=(const ToolPassword&) = delete;

  // The pass phrase argument ("file:..." or "env:..."), the same for each of the tool's password
  // options: the file holds the password once for each of them, on lines of its own, since the
  // tool reads one line per option when they name the same file.
  const std::string& argument() const { return argument_; }
  // What the tool's environment needs for it: nothing when the file is used.
  const EnvironmentAdditions& environment() const { return environment_; }

 private:
  std::string folder_;
  std::string argument_;
  EnvironmentAdditions environment_;
};

// Whether the tool reads password back whole from one line of a file.
bool FitsOnAPasswordLine(const std::string& password);

}  // namespace vorn

#endif  // VORN_AUTH_TOOL_PASSWORD_H_
