// The represented CUIT as the PKCS#12 certificate's subject names it.
#ifndef VORN_APP_CERTIFICATE_CUIT_H_
#define VORN_APP_CERTIFICATE_CUIT_H_

#include <optional>
#include <string>

namespace vorn {

// The 11 digits after "CUIT " in the subject's serialNumber of the certificate that goes with
// the key in pfx_file; nullopt when the file cannot be read with any form of password (see
// platform/password_forms.h) or names no CUIT.
std::optional<std::string> CuitFromCertificate(const std::string& pfx_file, const std::string& password);

}  // namespace vorn

#endif  // VORN_APP_CERTIFICATE_CUIT_H_
