#include "app/param_line.h"

#include "common/text.h"
#include "platform/paths.h"

namespace vorn {
namespace {

struct Default {
  int position;  // 1-based
  const char* value;
};

// Positions 7 to 10 default to empty text, which they already are.
constexpr Default kDefaults[] = {{3, "certif.pfx"}, {4, "S"}, {5, "N"}, {6, "N"}, {11, "N"}};

bool IsWindowsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position 1 trimmed and upper-cased, searched for inside request.
bool IsPieceOf(std::string_view position1, std::string_view request) {
  std::string key = UpperAscii(TrimValue(TrimSpaces(position1)));
  return !key.empty() && request.find(key) != std::string_view::npos;
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && IsWindowsBlank(c)) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

std::string BuildParameterLine(const std::vector<std::string>& arguments) {
  std::string joined;
  int taken = 0;
  for (const std::string& argument : arguments) {
    if (argument.starts_with("//")) continue;
    if (taken++ == 7) break;
    joined += argument;
  }
  std::string_view trimmed = joined;
  while (!trimmed.empty() && IsBlankChar(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && IsBlankChar(trimmed.back())) trimmed.remove_suffix(1);
  std::string line;
  line.reserve(trimmed.size());
  for (char c : trimmed)
    if (c != ' ') line += c;
  return line;
}

ParamList SplitParameterLine(std::string_view line) {
  ParamList params;
  size_t start = 0;
  for (int i = 0; i < kPositions; ++i) {
    size_t comma = line.find(',', start);
    params[i] = std::string(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return params;
}

void ApplyDefaults(ParamList& params) {
  for (const Default& d : kDefaults)
    if (params[d.position - 1].empty()) params[d.position - 1] = d.value;
}

bool IsYes(std::string_view value) { return value == "S" || value == "s" || value == "Ss"; }

bool IsHelpRequest(std::string_view position1) { return IsPieceOf(position1, "/H|/?|AYUDA"); }

bool IsVersionRequest(std::string_view position1) { return IsPieceOf(position1, "/V|/VERSION"); }

bool IsDiagnosisRequest(std::string_view position1) {
  const std::string key = UpperAscii(TrimValue(TrimSpaces(position1)));
  return key == "/DIAG" || key == "DIAG";
}

std::string NormaliseFolder(std::string folder) {
  if (folder.size() >= 2 && folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

}  // namespace vorn
