// The file of CUITs of a list run (position 7 "@FILE"): one CUIT per line, written as people
// write them.
#ifndef VORN_PADRON_CUIT_LIST_FILE_H_
#define VORN_PADRON_CUIT_LIST_FILE_H_

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct CuitList {
  std::vector<std::string> cuits;          // 11 digits each, first occurrence, file order
  std::vector<std::string> invalid_lines;  // lines that are not a CUIT, trimmed, file order
};

// Dashes, dots and blanks are dropped from each line; empty lines and lines starting with "#"
// are skipped; what is then not exactly 11 digits is an invalid line. Lines end in LF or CR LF;
// a UTF-8 byte order mark in front of the first line is ignored (editors add it).
CuitList ParseCuitList(std::string_view text);

// Whether position 7 names a CUIT list file ("@" and the file name).
bool IsCuitListArgument(std::string_view position7);

// The file that "@" + name means: name as it stands when absolute, else inside the input folder.
std::string CuitListPath(const std::string& input_folder, const std::string& name);

}  // namespace vorn

#endif  // VORN_PADRON_CUIT_LIST_FILE_H_
