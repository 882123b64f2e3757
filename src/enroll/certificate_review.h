// What /PFX checks in the certificate AFIP returned before it puts it with the key: that it is
// the key's, whose CUIT it names, how long it is valid and which environment it was issued for.
#ifndef VORN_ENROLL_CERTIFICATE_REVIEW_H_
#define VORN_ENROLL_CERTIFICATE_REVIEW_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/certificate_issuer.h"
#include "common/openssl_handles.h"

namespace vorn {

// Under this many days left, the user is told to ask AFIP for the next certificate now.
inline constexpr std::int64_t kRenewalWarningDays = 30;

struct CertificateReview {
  std::vector<std::string> refusals;  // each alone keeps the PKCS#12 file from being written
  std::vector<std::string> warnings;  // written all the same, but the user must know
  std::vector<std::string> facts;     // "CUIT: ...", "AMBIENTE: ...", "VIGENCIA: ..."
  std::string cuit;                   // empty when the subject names none
  IssuerEnvironment environment = IssuerEnvironment::kUnknown;
};

CertificateReview ReviewCertificate(const X509* cert, const EVP_PKEY* key, std::int64_t now_millis);

// A certificate in PEM (the first one) or DER; null when bytes hold neither.
X509Ptr ParseCertificate(const std::string& bytes);

}  // namespace vorn

#endif  // VORN_ENROLL_CERTIFICATE_REVIEW_H_
