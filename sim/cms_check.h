// Verifies the CMS SignedData of a loginCms call the way WSAA does: DER, content attached,
// signature valid, signer certificate issued by a trusted CA and within its validity.
#ifndef VORN_SIM_CMS_CHECK_H_
#define VORN_SIM_CMS_CHECK_H_

#include <memory>
#include <string>
#include <string_view>

#include <openssl/types.h>

namespace vorn::sim {

enum class CmsVerdict {
  kOk,
  kBad,          // not a DER SignedData, detached, no signer certificate
  kSignInvalid,  // signature or digest does not match
  kUntrusted,    // signer certificate not issued by a trusted CA
  kExpired,      // signer certificate outside its validity
};

struct CmsCheck {
  CmsVerdict verdict = CmsVerdict::kBad;
  std::string content;  // the signed content (the login ticket request)
  std::string subject;  // signer subject as WSAA writes it: "SERIALNUMBER=CUIT 20123456786, CN=demo, O=Demo SA, C=AR"
  std::string cuit;     // the 11 digits of the subject's serialNumber "CUIT nnnnnnnnnnn", empty without one
  std::string issuer;   // the trusted certificate that issued the signer's (DER), once verified
  std::string detail;   // OpenSSL's reason, for the log
};

// A certificate name as WSAA writes it (Java's X500Principal: last component first, upper-case
// keywords): "SERIALNUMBER=CUIT 20123456786, CN=demo, O=Demo SA, C=AR". cuit, when given, gets
// the 11 digits of a serialNumber "CUIT nnnnnnnnnnn" (left alone without one).
std::string WsaaName(X509_NAME* name, std::string* cuit = nullptr);

class CmsVerifier {
 public:
  // Trusts the certificates of ca_file (PEM, one or more). Null with error set when unreadable.
  static std::unique_ptr<CmsVerifier> FromCaFile(const std::string& ca_file, std::string* error);
  ~CmsVerifier();
  CmsVerifier(const CmsVerifier&) = delete;
  CmsVerifier& operator=(const CmsVerifier&) = delete;

  // Trusts the certificates of ca_file as well; before the first Verify.
  bool AddCaFile(const std::string& ca_file, std::string* error);

  // Thread-safe.
  CmsCheck Verify(std::string_view der) const;

 private:
  struct Impl;
  explicit CmsVerifier(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::sim

#endif  // VORN_SIM_CMS_CHECK_H_
