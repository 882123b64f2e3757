// The parameter line: how the command line becomes up to eleven comma-separated positions.
#ifndef VORN_APP_PARAM_LINE_H_
#define VORN_APP_PARAM_LINE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"

namespace vorn {

inline constexpr int kPositions = 11;
using ParamList = std::array<std::string, kPositions>;  // index 0 is position 1

// Windows command-line splitting: outside double quotes blanks, tabs, CR and LF separate
// arguments; a double quote switches quoting and is removed; "" alone gives an empty argument;
// backslashes mean nothing. The first argument is the program itself.
std::vector<std::string> SplitWindowsCommandLine(std::string_view command_line);

// The parameter line from the arguments after the program: those starting with "//" dropped, the first
// seven joined, trimmed, every space removed.
std::string BuildParameterLine(const std::vector<std::string>& arguments);

// Where position 10, the certificate password, came from: per argument that holds part of it,
// the stretch from its first to its last byte. Empty when the line has no password.
std::vector<ArgumentBytes> PasswordArgumentBytes(const std::vector<std::string>& arguments);

// The line cut at every comma, brought to eleven entries.
ParamList SplitParameterLine(std::string_view line);

// Fills the empty positions 3 to 11 with their defaults; position 1 stays as it is.
void ApplyDefaults(ParamList& params);

// "S", "s" or "Ss": the non-empty pieces of "Ss".
bool IsYes(std::string_view value);

// Help and version requests: position 1, trimmed and upper-cased, found inside the request text.
bool IsHelpRequest(std::string_view position1);
bool IsVersionRequest(std::string_view position1);
// Diagnosis: position 1, trimmed and upper-cased, exactly "/DIAG" or "DIAG" (no piece of them).
bool IsDiagnosisRequest(std::string_view position1);
// The certificate modes, matched the same way: "/CSR" or "CSR", "/PFX" or "PFX".
bool IsCsrRequest(std::string_view position1);
bool IsPfxRequest(std::string_view position1);

// A folder of two characters or more gets the platform separator appended when missing.
std::string NormaliseFolder(std::string folder);

// The CUIT to query as its 11 digits: a dash or a dot between two digits is dropped (20-12345678-9,
// 20.123.456.789). nullopt for anything else: another character, a separator at either end or
// beside another one, fewer or more than 11 digits. The CUIT goes into the request envelope and
// into file names, so nothing unchecked may reach either.
std::optional<std::string> CuitDigits(std::string_view value);

}  // namespace vorn

#endif  // VORN_APP_PARAM_LINE_H_
