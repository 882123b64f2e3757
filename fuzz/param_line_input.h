// The input of the parameter-line fuzz target, as the target and the replay of its corpus
// (tests/app/param_line_corpus_test.cc) both read it: one byte of switches, then the arguments
// separated by NUL bytes (or, with switch 0x20, one Windows command line whose first word is the
// program). The first argument that starts with "@" is not an argument: the rest of it is the list
// of dialog answers ("yes,no,20123456786").
// Switches: 0x01 DEBUG=SI, 0x02 another run holds the lock, 0x04 the certificate names no CUIT,
// 0x08 a setting could not be read, 0x10 the represented CUIT is a setting, 0x20 Windows command
// line, 0x40 the previous run's outputs are present.
#ifndef VORN_FUZZ_PARAM_LINE_INPUT_H_
#define VORN_FUZZ_PARAM_LINE_INPUT_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/param_line.h"

namespace vorn::fuzz {

struct ParamLineInput {
  std::uint8_t switches = 0;
  std::string_view rest;  // the input after the switches: the arguments as they came
  std::vector<std::string> arguments;
  std::string answers;

  bool debug() const { return switches & 0x01; }
  bool windows_line() const { return switches & 0x20; }
};

// nullopt for an empty input.
inline std::optional<ParamLineInput> DecodeParamLineInput(std::string_view data) {
  if (data.empty()) return std::nullopt;
  ParamLineInput input;
  input.switches = static_cast<std::uint8_t>(data[0]);
  input.rest = data.substr(1);
  if (input.windows_line()) {
    input.arguments = SplitWindowsCommandLine(input.rest);
    if (!input.arguments.empty()) input.arguments.erase(input.arguments.begin());  // the program itself
  } else {
    for (std::size_t start = 0; start <= input.rest.size();) {
      std::size_t nul = input.rest.find('\0', start);
      if (nul == std::string_view::npos) nul = input.rest.size();
      input.arguments.emplace_back(input.rest.substr(start, nul - start));
      start = nul + 1;
    }
  }
  const auto at = std::find_if(input.arguments.begin(), input.arguments.end(),
                               [](const std::string& a) { return a.starts_with("@"); });
  if (at != input.arguments.end()) {
    input.answers = at->substr(1);
    input.arguments.erase(at);
  }
  return input;
}

inline bool IsPlainNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// RunMain deletes files in the folders of positions 8 and 9 and looks for the file of position 3:
// a plain file name (or none) and plain folder names keep a run inside its scratch folder.
inline bool ConfinedFile(std::string_view name) {
  return name.empty() || (name.size() <= 64 && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
                            return IsPlainNameChar(c) || c == '.' || c == '-';
                          }));
}
inline bool ConfinedFolder(std::string_view folder) {
  if (folder.ends_with('/')) folder.remove_suffix(1);
  return folder.size() <= 16 && std::all_of(folder.begin(), folder.end(), IsPlainNameChar);
}
inline bool Confined(const ParamList& params) {
  return ConfinedFile(params[2]) && ConfinedFolder(params[7]) && ConfinedFolder(params[8]);
}

// The arguments, or, when positions 3, 8 or 9 would leave the scratch folder, one argument with
// those positions replaced: "other.pfx" for position 3, none for 8 and "out/" for 9.
inline std::vector<std::string> ConfinedArguments(std::vector<std::string> arguments) {
  ParamList params = SplitParameterLine(BuildParameterLine(arguments));
  if (Confined(params)) return arguments;
  if (!ConfinedFile(params[2])) params[2] = "other.pfx";
  if (!ConfinedFolder(params[7])) params[7] = "";
  if (!ConfinedFolder(params[8])) params[8] = "out/";
  std::string line;
  for (int i = 0; i < kPositions; ++i) line += (i ? "," : "") + params[i];
  return {line};
}

}  // namespace vorn::fuzz

#endif  // VORN_FUZZ_PARAM_LINE_INPUT_H_
