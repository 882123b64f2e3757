// Owning handles for the OpenSSL objects that reading certificates deals in, the two pieces of
// OpenSSL state that such reading needs around it, and what is read out of a certificate: names,
// times and the CUIT.
#ifndef VORN_COMMON_OPENSSL_HANDLES_H_
#define VORN_COMMON_OPENSSL_HANDLES_H_

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/handle.h"

namespace vorn {

using Pkcs12Ptr = Handle<PKCS12, PKCS12_free>;
using X509Ptr = Handle<X509, X509_free>;
using KeyPtr = Handle<EVP_PKEY, EVP_PKEY_free>;
using BioPtr = Handle<BIO, BIO_free>;
inline void FreeCertStack(STACK_OF(X509) * certs) { sk_X509_pop_free(certs, X509_free); }
using CertStackPtr = Handle<STACK_OF(X509), FreeCertStack>;

// Failed attempts leave entries on OpenSSL's error queue, which a later TLS failure would
// otherwise report as its own.
struct ErrorQueueCleaner {
  ~ErrorQueueCleaner() { ERR_clear_error(); }
};

// Certificates protected with RC2-40 open only with the legacy provider, which OpenSSL 3 does not
// load by itself (the default one must then be named too). Loaded once; they stay for the run.
void LoadLegacyProviders();

// RFC 2253 form; bytes from 0x80 up are escaped, so the text is plain ASCII. Empty for no name.
std::string NameText(const X509_NAME* name);

// Seconds since the epoch; 0 when time is missing or unreadable.
std::int64_t EpochSeconds(const ASN1_TIME* time);

// The 11 digits after "CUIT " in a serialNumber value, or nullopt.
std::optional<std::string> CuitFromSerialNumber(const std::string& serial_number);

// The CUIT of the first serialNumber of the certificate's subject that names one, or nullopt.
std::optional<std::string> SubjectCuit(const X509* cert);

}  // namespace vorn

#endif  // VORN_COMMON_OPENSSL_HANDLES_H_
