/*
 * Builds throwaway keys, a self-signed CA and certificates issued by it in memory with OpenSSL,
 * and serializes them for tests. A test makes a CA with MakeTestCa, passes it to IssueCertificate
 * with a public key and a subject, then turns the results into PEM, DER or PKCS#12 strings. In
 * both builders the signature comes last because it covers the fields set before it.
 */
#include "support/test_certificates.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

namespace vorn::test {
namespace {

std::string BioText(BIO* bio) {
  char* data = nullptr;
  // data points into the BIO's own buffer, so the bytes are copied out before the caller frees the
  // BIO.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

NameEntries HomologationCaName() { return {{"C", "AR"}, {"O", "AFIP"}, {"CN", "Computadores Test"}}; }
NameEntries ProductionCaName() { return {{"C", "AR"}, {"O", "AFIP"}, {"CN", "Computadores"}}; }

KeyPtr NewTestKey() { return KeyPtr(EVP_RSA_gen(2048)); }

X509_NAME* NewName(const NameEntries& entries) {
  X509_NAME* name = X509_NAME_new();
  for (const auto& [field, value] : entries)
    X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.data()),
                               static_cast<int>(value.size()), -1, 0);
  return name;
}

TestCa MakeTestCa(const NameEntries& entries) {
  TestCa ca{NewTestKey(), X509Ptr(X509_new())};
  X509_NAME* name = NewName(entries);
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(ca.cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(ca.cert.get()), 1);
  X509_set_subject_name(ca.cert.get(), name);
  X509_set_issuer_name(ca.cert.get(), name);
  // The setters store copies, so name is still ours to free.
  X509_NAME_free(name);
  X509_gmtime_adj(X509_getm_notBefore(ca.cert.get()), -86400L);
  X509_gmtime_adj(X509_getm_notAfter(ca.cert.get()), 3650L * 86400);
  // Must come before the extensions: the "hash" key identifier below is computed from this public
  // key.
  X509_set_pubkey(ca.cert.get(), ca.key.get());
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate because the CA signs itself.
  X509V3_set_ctx(&ctx, ca.cert.get(), ca.cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] :
       {std::pair{NID_basic_constraints, "critical,CA:TRUE"}, std::pair{NID_key_usage, "critical,keyCertSign,cRLSign"},
        std::pair{NID_subject_key_identifier, "hash"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext also copies, hence the free after it.
    X509_add_ext(ca.cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256());
  return ca;
}

X509Ptr IssueCertificate(const TestCa& ca, const EVP_PKEY* public_key, const X509_NAME* subject, long from_days,
                         long until_days) {
  static long serial = 1000;
  X509Ptr cert(X509_new());
  X509_set_version(cert.get(), 2);
  // The first certificate gets serial 1001, and later calls count up from there.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
  X509_set_subject_name(cert.get(), subject);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.cert.get()));
  // Days may be negative: -10 and -1 give a certificate that expired yesterday.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from_days * 86400);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), until_days * 86400);
  X509_set_pubkey(cert.get(), const_cast<EVP_PKEY*>(public_key));
  X509_sign(cert.get(), ca.key.get(), EVP_sha256());
  return cert;
}

std::string CertificatePem(const X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return BioText(bio.get());
}

std::string CertificateDer(const X509* cert) {
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself, which must go back through
  // OPENSSL_free.
  const int size = i2d_X509(cert, &der);
  std::string bytes(reinterpret_cast<char*>(der), size > 0 ? static_cast<size_t>(size) : 0);
  OPENSSL_free(der);
  return bytes;
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher writes the PKCS#8 key unencrypted.
  PEM_write_bio_PKCS8PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(bio.get());
}

std::string Pkcs12Der(EVP_PKEY* key, X509* cert, const std::string& password) {
  // The zeros select the library's default algorithms and iteration counts. A key that does not
  // match cert makes this fail, and the result is then an empty string.
  Pkcs12Ptr p12(PKCS12_create(password.c_str(), "test", key, cert, nullptr, 0, 0, 0, 0, 0));
  unsigned char* der = nullptr;
  const int size = p12 ? i2d_PKCS12(p12.get(), &der) : 0;
  std::string bytes(reinterpret_cast<char*>(der), size > 0 ? static_cast<size_t>(size) : 0);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace vorn::test
