// How the run names a file it looked for and did not find. A relative name is looked for in the
// current folder, which is seldom the folder the user had in mind (the program's, the input
// folder): the full path says where the file was expected.
#ifndef VORN_REPORT_MISSING_FILE_H_
#define VORN_REPORT_MISSING_FILE_H_

#include <string>
#include <string_view>

namespace vorn {

// The full path that name was looked for at; empty when name is that path already.
std::string PathLookedFor(const std::string& name);

// The box text: heading, CR LF and the name as given, then, when it differs, CR LF,
// "RUTA BUSCADA: " and the full path.
std::string MissingFileText(std::string_view heading, const std::string& name);

}  // namespace vorn

#endif  // VORN_REPORT_MISSING_FILE_H_
