// The process's own command line as the other processes of the machine can read it.
#ifndef VORN_PLATFORM_COMMAND_LINE_H_
#define VORN_PLATFORM_COMMAND_LINE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// A stretch of one argument: argument 0 is argv[1], the first after the program; offset and
// length count bytes of that argument as main received it.
struct ArgumentBytes {
  std::size_t argument = 0;
  std::size_t offset = 0;
  std::size_t length = 0;

  bool operator==(const ArgumentBytes&) const = default;
};

// Overwrites each stretch with '*' wherever other processes read this process's command line,
// so that a secret on it (the certificate password) stops showing in process listings. Call it
// once the arguments have been copied and before anything slow: until then the secret shows.
// What the program already copied keeps the real bytes; the length of the command line stays
// as it was. Stretches beyond an argument's end are cut at that end; unknown arguments are
// ignored. Nothing is reported: a command line that cannot be changed stays as it is.
// argc and argv are main's own; the argument strings are the memory that /proc/<pid>/cmdline and
// ps show, so they are overwritten in place. POSIX only: Windows lets no other user read a
// process's command line, and the Windows program has no use for it.
void ConcealArgumentBytes(int argc, char** argv, const std::vector<ArgumentBytes>& stretches);

// How the program tells its arguments apart on a line that comes whole, the program first.
using LineSplitter = std::function<std::vector<std::string>(std::string_view line)>;
// Which bytes of the arguments are a secret.
using SecretFinder = std::function<std::vector<ArgumentBytes>(const std::vector<std::string>& arguments)>;

// The program's arguments, the program itself left out. POSIX: main's, as the shell split them,
// their secret bytes then concealed (ConcealArgumentBytes). Windows hands a program one line,
// split here by split (the C runtime's split gives quotes and backslashes other meanings), and
// lets no other user read it: nothing to conceal.
std::vector<std::string> TakeProgramArguments(int argc, char** argv, const LineSplitter& split,
                                              const SecretFinder& secret);

}  // namespace vorn

#endif  // VORN_PLATFORM_COMMAND_LINE_H_
