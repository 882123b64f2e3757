// Which of AFIP's environments a client certificate was issued for. AFIP signs the certificates
// of its homologation portal (WSASS) and those of its production portal with different CAs, and
// each WSAA trusts only its own: a certificate taken to the other environment is refused as
// "cms.cert.untrusted". The issuer is all that tells them apart.
#ifndef VORN_COMMON_CERTIFICATE_ISSUER_H_
#define VORN_COMMON_CERTIFICATE_ISSUER_H_

#include <openssl/x509.h>

namespace vorn {

enum class IssuerEnvironment { kHomologation, kProduction, kUnknown };

// Judged by the issuer's C, O and CN; any other issuer (a private CA, a test CA, a CA that AFIP
// names anew some day) is kUnknown, which never stops anything by itself.
IssuerEnvironment EnvironmentOfIssuer(const X509_NAME* issuer);

// "HOMOLOGACION", "PRODUCCION" or "DESCONOCIDO".
const char* IssuerEnvironmentText(IssuerEnvironment environment);

}  // namespace vorn

#endif  // VORN_COMMON_CERTIFICATE_ISSUER_H_
