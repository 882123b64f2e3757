/*
 * Builds the enrolment paths by text alone, without looking at the disk; folders are joined with
 * no separator added, so input_folder must already end in one.
 */
#include "enroll/enroll_files.h"

namespace vorn {

std::string BaseNameOf(std::string_view pfx_file) {
  // Either separator: a line written for Windows names its folders with "\".
  const size_t slash = pfx_file.find_last_of("/\\:");
  std::string_view name = slash == std::string_view::npos ? pfx_file : pfx_file.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A dot in first place is not an extension: ".pfx" stays whole, while "a.b.pfx" becomes "a.b".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name.empty() ? std::string("certif") : std::string(name);
}

std::string EnrollFile(const std::string& input_folder, std::string_view pfx_file, std::string_view extension) {
  return input_folder + BaseNameOf(pfx_file) + std::string(extension);
}

std::string InInputFolder(const std::string& input_folder, const std::string& name) {
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
  return absolute ? name : input_folder + name;
}

}  // namespace vorn
