// The two modes that take a user from no certificate to the PKCS#12 file that queries read.
//   /CSR: a new key and the certificate request to upload to AFIP, and the steps that follow.
//   /PFX: the certificate AFIP returned and that key, checked and put into the PKCS#12 file.
#ifndef VORN_ENROLL_CERTIFICATE_MODES_H_
#define VORN_ENROLL_CERTIFICATE_MODES_H_

#include "enroll/enroll_request.h"

namespace vorn {

struct Run;

// The alias when position 2 is empty.
inline constexpr const char* kDefaultAlias = "vornpadron";

// Reads positions 2 (alias), 3 (PKCS#12 file, for the base name), 7 (CUIT), 8, 9 and 10
// (password of the key) and the setting certificado_organizacion. Writes <base>.key (never over
// an existing one) and <base>.csr in the input folder and pasos-certificado.txt in the output
// folder. Returns kEnrollDone or kEnrollRefused.
int RunCsrMode(const Run& run, const EnrollRequest& request);

// Reads positions 2 (AFIP's certificate, in the input folder unless absolute), 3 (the PKCS#12
// file to write, never over an existing one), 8, 9 and 10 (password of the key and of the new
// file), and <base>.key in the input folder. Returns kEnrollDone or kEnrollRefused.
int RunPfxMode(const Run& run, const EnrollRequest& request);

}  // namespace vorn

#endif  // VORN_ENROLL_CERTIFICATE_MODES_H_
