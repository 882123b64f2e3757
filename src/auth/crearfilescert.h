// Extraction of the certificate and key PEM files from the PKCS#12 file with the openssl tool.
#ifndef VORN_AUTH_CREARFILESCERT_H_
#define VORN_AUTH_CREARFILESCERT_H_

#include <string>

namespace vorn {

struct RunContext;

// CPATHIN + cuit + "_prod"/"_test" + extension (".crt", ".key", ".source").
std::string PemFileName(const RunContext& ctx, const std::string& cuit, const std::string& extension);

// True when the certificate and key files have been written; false after a box.
bool CREARFILESCERT(RunContext& ctx, const std::string& represented_cuit);

}  // namespace vorn

#endif  // VORN_AUTH_CREARFILESCERT_H_
