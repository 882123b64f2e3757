#include "app/certificate_cuit.h"

#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <memory>

#include "common/files.h"

namespace vorn {
namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;

void FreeCertStack(STACK_OF(X509)* certs) { sk_X509_pop_free(certs, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<FreeCertStack>>;

// Certificates protected with RC2-40 need the legacy provider, which OpenSSL 3 does not load
// by itself; the default provider must then be loaded explicitly too.
void LoadLegacyProviders() {
  static const bool loaded = [] {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    return true;
  }();
  (void)loaded;
}

}  // namespace

std::optional<std::string> CuitFromSerialNumber(const std::string& serial_number) {
  size_t at = serial_number.find("CUIT ");
  if (at == std::string::npos || serial_number.size() < at + 5 + 11) return std::nullopt;
  std::string digits = serial_number.substr(at + 5, 11);
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return digits;
}

std::optional<std::string> CuitFromCertificate(const std::string& pfx_file, const std::string& password) {
  const std::string bytes = ReadWholeFile(pfx_file);
  if (bytes.empty()) return std::nullopt;
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) return std::nullopt;
  Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!p12) return std::nullopt;

  EVP_PKEY* key_raw = nullptr;
  X509* cert_raw = nullptr;
  STACK_OF(X509)* chain_raw = nullptr;
  int parsed = PKCS12_parse(p12.get(), password.c_str(), &key_raw, &cert_raw, &chain_raw);
  if (!parsed) {
    LoadLegacyProviders();
    parsed = PKCS12_parse(p12.get(), password.c_str(), &key_raw, &cert_raw, &chain_raw);
  }
  KeyPtr key(key_raw);
  X509Ptr cert(cert_raw);
  CertStackPtr chain(chain_raw);
  if (!parsed || !cert) return std::nullopt;

  const X509_NAME* subject = X509_get_subject_name(cert.get());
  for (int i = X509_NAME_get_index_by_NID(subject, NID_serialNumber, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_serialNumber, i)) {
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                      static_cast<size_t>(ASN1_STRING_length(data)));
    if (auto cuit = CuitFromSerialNumber(value)) return cuit;
  }
  return std::nullopt;
}

}  // namespace vorn
