// Keys and certificates made in-process for the certificate modes' tests: a CA named like one of
// AFIP's, and client certificates it issues for a given public key, valid for a chosen span.
#ifndef VORN_TESTS_SUPPORT_TEST_CERTIFICATES_H_
#define VORN_TESTS_SUPPORT_TEST_CERTIFICATES_H_

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <utility>
#include <vector>

#include "common/openssl_handles.h"

namespace vorn::test {

using NameEntries = std::vector<std::pair<std::string, std::string>>;  // {"CN", "Computadores Test"}

// The names of AFIP's client CAs.
NameEntries HomologationCaName();
NameEntries ProductionCaName();

KeyPtr NewTestKey();                             // RSA 2048
X509_NAME* NewName(const NameEntries& entries);  // caller owns

struct TestCa {
  KeyPtr key;
  X509Ptr cert;
};
TestCa MakeTestCa(const NameEntries& name);

// A certificate of ca for public_key with subject, valid from now + from_days to now + until_days.
X509Ptr IssueCertificate(const TestCa& ca, const EVP_PKEY* public_key, const X509_NAME* subject, long from_days,
                         long until_days);

std::string CertificatePem(const X509* cert);
std::string CertificateDer(const X509* cert);
// The private key as /CSR writes it when there is no password.
std::string KeyPem(EVP_PKEY* key);
// A PKCS#12 file of key and cert under password.
std::string Pkcs12Der(EVP_PKEY* key, X509* cert, const std::string& password);

}  // namespace vorn::test

#endif  // VORN_TESTS_SUPPORT_TEST_CERTIFICATES_H_
