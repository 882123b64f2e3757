// Where the certificate modes keep the key and the request: in the input folder, under the base
// name of the PKCS#12 file that the key will end up in (certif.pfx: certif.key, certif.csr).
#ifndef VORN_ENROLL_ENROLL_FILES_H_
#define VORN_ENROLL_ENROLL_FILES_H_

#include <string>
#include <string_view>

namespace vorn {

// The file name of pfx_file without its folder and without its last extension ("certif" for
// C:\certs\certif.pfx and for certif); "certif" when nothing is left.
std::string BaseNameOf(std::string_view pfx_file);

// input_folder (normalised) + base name + extension (".key", ".csr", ".crt").
std::string EnrollFile(const std::string& input_folder, std::string_view pfx_file, std::string_view extension);

// A name given on the line: as it is when absolute on either platform ("/x", "\x", "C:x"), else
// in input_folder.
std::string InInputFolder(const std::string& input_folder, const std::string& name);

}  // namespace vorn

#endif  // VORN_ENROLL_ENROLL_FILES_H_
