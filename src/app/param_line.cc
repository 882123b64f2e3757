/*
 * Turns the program's arguments into eleven text positions and interprets some of them. RunMain
 * builds the line, splits it at the commas, fills in the defaults and then matches position 1
 * against the modes. Finding the password's bytes in the arguments goes through the same tracked
 * line as building it, so both agree on which byte belongs to which position. The functions keep
 * no state between calls.
 */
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
  // An empty key has to be ruled out first, since find reports an empty text at 0 and a blank
  // position 1 would ask for help. Pieces count: "h", "/" and "ayu" all match the help text.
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
      // The moved-from string has an unspecified value, so the clear below is needed before the
      // next argument starts.
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  // The last argument has no blank after it; one whose quote was never closed also ends here,
  // blanks included.
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

namespace {

// One byte of the parameter line and where it came from in the arguments.
struct LineByte {
  char c;
  ArgumentBytes origin;  // one byte long
};

// The parameter line byte by byte, each with its origin; BuildParameterLine keeps the bytes.
std::vector<LineByte> TrackedParameterLine(const std::vector<std::string>& arguments) {
  std::vector<LineByte> joined;
  int taken = 0;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Skipped before the count, so a "//" argument does not use up one of the seven.
    if (argument.starts_with("//")) continue;
    if (taken++ == 7) break;
    for (size_t at = 0; at < argument.size(); ++at) joined.push_back({argument[at], {i, at, 1}});
  }
  size_t begin = 0;
  size_t end = joined.size();
  while (begin < end && IsBlankChar(joined[begin].c)) ++begin;
  while (end > begin && IsBlankChar(joined[end - 1].c)) --end;
  std::vector<LineByte> line;
  line.reserve(end - begin);
  // Inside the line only the space character goes; a tab within a quoted argument stays.
  for (size_t i = begin; i < end; ++i)
    if (joined[i].c != ' ') line.push_back(joined[i]);
  return line;
}

}  // namespace

std::string BuildParameterLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const LineByte& byte : TrackedParameterLine(arguments)) line += byte.c;
  return line;
}

std::vector<ArgumentBytes> PasswordArgumentBytes(const std::vector<std::string>& arguments) {
  constexpr int kPasswordPosition = 10;
  const std::vector<LineByte> line = TrackedParameterLine(arguments);
  size_t begin = 0;
  // Position 10 starts after the ninth comma, counted on the joined line because a position may
  // span several arguments.
  for (int commas = 0; commas < kPasswordPosition - 1; ++commas) {
    while (begin < line.size() && line[begin].c != ',') ++begin;
    if (begin == line.size()) return {};
    ++begin;
  }
  size_t end = begin;
  while (end < line.size() && line[end].c != ',') ++end;

  // One stretch per argument, from its first byte of the password to its last: the blanks that
  // the line dropped between them go too, so the stretch shows no word boundaries.
  std::vector<ArgumentBytes> stretches;
  for (size_t i = begin; i < end; ++i) {
    const ArgumentBytes& origin = line[i].origin;
    if (!stretches.empty() && stretches.back().argument == origin.argument) {
      // Measured in the argument, not in the line: for "ab cd" from offset 0 the last byte is at
      // 4, so the length is 4 + 1 - 0 = 5, dropped space included.
      stretches.back().length = origin.offset + 1 - stretches.back().offset;
    } else {
      stretches.push_back(origin);
    }
  }
  return stretches;
}

ParamList SplitParameterLine(std::string_view line) {
  ParamList params;
  size_t start = 0;
  // "1,,c.pfx" gives "1", "" and "c.pfx" and leaves the other eight empty. Whatever follows an
  // eleventh comma is dropped.
  for (int i = 0; i < kPositions; ++i) {
    size_t comma = line.find(',', start);
    params[i] =
        std::string(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return params;
}

// RunMain reads the silent mode before this call, because afterwards a position 4 left empty looks
// the same as a written "S".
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

bool IsCsrRequest(std::string_view position1) {
  const std::string key = UpperAscii(TrimValue(TrimSpaces(position1)));
  return key == "/CSR" || key == "CSR";
}

bool IsPfxRequest(std::string_view position1) {
  const std::string key = UpperAscii(TrimValue(TrimSpaces(position1)));
  return key == "/PFX" || key == "PFX";
}

std::string NormaliseFolder(std::string folder) {
  // Empty stays empty, so that file names built on it fall in the current folder instead of the
  // root.
  if (folder.size() >= 2 && folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

std::optional<std::string> CuitDigits(std::string_view value) {
  auto digit = [&value](size_t i) { return i < value.size() && value[i] >= '0' && value[i] <= '9'; };
  std::string digits;
  for (size_t i = 0; i < value.size(); ++i) {
    if (digit(i)) {
      // Only the shape is checked, not the verifier digit. In "20--1" the first dash has no digit
      // after it, which refuses the whole value.
      digits += value[i];
    } else if (!((value[i] == '-' || value[i] == '.') && i > 0 && digit(i - 1) && digit(i + 1))) {
      return std::nullopt;
    }
  }
  if (digits.size() != 11) return std::nullopt;
  return digits;
}

}  // namespace vorn
