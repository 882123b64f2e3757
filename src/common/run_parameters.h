// What one run was asked to do: the parameter line's positions, decoded once and never changed.
#ifndef VORN_COMMON_RUN_PARAMETERS_H_
#define VORN_COMMON_RUN_PARAMETERS_H_

#include <string>

namespace vorn {

// Position 1 "1" is production; every other value is homologation.
enum class Environment { kHomologation, kProduction };

struct RunParameters {
  std::string version;            // the program's name and version: the title of its boxes
  bool debug = false;             // DEBUG=si: work files kept, request dumps, valores.txt, rawresponse.txt
  bool external_signing = false;  // SOLICITARTKT=openssl: the login request signed by the openssl tool
  Environment environment = Environment::kHomologation;
  std::string pfx_file;                    // position 3, the PKCS#12 file
  std::string pfx_password;                // position 10, else the environment's (see password_from_environment)
  bool password_from_environment = false;  // position 10 was empty: the password is VORNPADRON_PASSWORD's
  bool silent = false;                     // position 4: the boxes that report the answer stay hidden
  // Positions 5 and 6 count only when they are exactly "S".
  bool fetch_constancia = false;
  bool open_constancia = false;
  std::string cuit;  // position 7 as given: a CUIT, "@FILE", or empty
  // Positions 8 and 9, each ending in the platform's separator unless empty.
  std::string input_folder;
  std::string output_folder;
  bool keep_answers = false;  // position 11: each answer kept as an XML file
  // The result files of a query, in the output folder.
  std::string records_file;
  std::string taxes_file;
  std::string error_file;
  std::string json_file;  // the whole answers as JSON, when the json setting asks for them
};

}  // namespace vorn

#endif  // VORN_COMMON_RUN_PARAMETERS_H_
