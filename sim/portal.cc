/*
 * Signs certificate requests with one of two client CAs and records which certificate subject may
 * use which service. FromFolder loads both CAs or yields nothing, and from then on they are read
 * but not changed. Issue turns a PEM request into a signed PEM certificate and keeps no record of
 * it; Authorize later recognises that certificate by its issuer name and signature and stores a
 * RelationKey in SimState. Input that fails a check comes back as a 400 text answer, not through
 * an error string.
 */
#include "sim/portal.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>

#include "sim/cms_check.h"

namespace vorn::sim {

namespace {

// 63,072,000 seconds, which is 730 days: a leap day inside the period makes the end fall one
// calendar day earlier.
constexpr std::int64_t kValiditySeconds = 2 * 365 * 24 * 3600;  // AFIP's computer certificates
constexpr const char* kText = "text/plain; charset=utf-8";

// These deleters let unique_ptr release the OpenSSL objects on every early return; unique_ptr does
// not call them for a null pointer.
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct RequestFree {
  void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

// After a successful LoadCa both cert and key are set. subject serves the issuer comparison in
// Authorize, der the byte comparison in IssuingEnvironment.
struct ClientCa {
  std::string file;
  CertPtr cert;
  std::unique_ptr<EVP_PKEY, KeyFree> key;
  std::string subject;  // as WSAA writes names
  std::string der;
};

// The BIO reads straight from bytes without copying them, so the caller's buffer must outlive it.
std::unique_ptr<BIO, BioFree> ReadBuffer(std::string_view bytes) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// The key path is the certificate path with its last four characters replaced:
// "d/afip-homo-ca.pem" gives "d/afip-homo-ca.key". The name must therefore end in a four-character
// extension.
bool LoadCa(const std::string& pem_file, ClientCa& ca, std::string* error) {
  const std::string key_file = pem_file.substr(0, pem_file.size() - 4) + ".key";
  std::unique_ptr<BIO, BioFree> pem(BIO_new_file(pem_file.c_str(), "r"));
  std::unique_ptr<BIO, BioFree> key(BIO_new_file(key_file.c_str(), "r"));
  if (pem) ca.cert.reset(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
  if (key) ca.key.reset(PEM_read_bio_PrivateKey(key.get(), nullptr, nullptr, nullptr));
  // Failed PEM reads leave entries in the thread's OpenSSL error queue, where a later, unrelated
  // call could pick them up.
  ERR_clear_error();
  if (!ca.cert || !ca.key) {
    if (error) *error = "cannot read the portal's client CA " + pem_file + " and its key " + key_file;
    return false;
  }
  ca.file = pem_file;
  ca.subject = WsaaName(X509_get_subject_name(ca.cert.get()));
  // Given a null pointer, i2d_X509 allocates the buffer itself, so it has to be released with
  // OPENSSL_free after the copy.
  unsigned char* der = nullptr;
  const int size = i2d_X509(ca.cert.get(), &der);
  if (size > 0) ca.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(size));
  OPENSSL_free(der);
  return true;
}

Answer Refusal(const std::string& text) { return Answer{400, kText, text + "\n"}; }

// Five characters of prefix and eleven digits make 16: "CUIT 20123456789" passes, while "CUIT
// 20-12345678-9" has 18 and fails. The check digit is not computed.
bool IsCuitSerial(const std::string& value) {
  if (value.size() != 16 || value.compare(0, 5, "CUIT ") != 0) return false;
  for (size_t i = 5; i < value.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  }
  return true;
}

// Takes the first entry of that type, converted to UTF-8. A missing entry and one that cannot be
// converted both give "", which Issue treats as absent.
std::string EntryText(X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return "";
  unsigned char* utf8 = nullptr;
  const int len = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  std::string text = len > 0 ? std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(len)) : "";
  OPENSSL_free(utf8);
  return text;
}

// X509_add_ext stores a copy, so the extension is freed here whether or not it was added; -1
// appends it after the others.
bool AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  const bool added = extension && X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

}  // namespace

struct CertificatePortal::Impl {
  ClientCa homologation;
  ClientCa production;

  const ClientCa& Of(Environment environment) const {
    return environment == Environment::kProduction ? production : homologation;
  }
};

CertificatePortal::CertificatePortal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
CertificatePortal::~CertificatePortal() = default;

std::unique_ptr<CertificatePortal> CertificatePortal::FromFolder(const std::string& dir, std::string* error) {
  auto impl = std::make_unique<Impl>();
  if (!LoadCa(dir + "/" + kHomologationCaFile, impl->homologation, error) ||
      !LoadCa(dir + "/" + kProductionCaFile, impl->production, error)) {
    return nullptr;
  }
  return std::unique_ptr<CertificatePortal>(new CertificatePortal(std::move(impl)));
}

// Subject and public key are taken from the request; issuer, serial, dates and extensions are set
// here, whatever the request asks for.
Answer CertificatePortal::Issue(Environment environment, std::string_view csr_pem, std::int64_t now_ms) const {
  auto in = ReadBuffer(csr_pem);
  std::unique_ptr<X509_REQ, RequestFree> request(in ? PEM_read_bio_X509_REQ(in.get(), nullptr, nullptr, nullptr)
                                                    : nullptr);
  // A borrowed pointer: request owns the key and must live until the certificate has taken it
  // over.
  EVP_PKEY* public_key = request ? X509_REQ_get0_pubkey(request.get()) : nullptr;
  // The request is signed with its own key, so this check shows that the sender holds the matching
  // private key.
  if (!public_key || X509_REQ_verify(request.get(), public_key) != 1) {
    ERR_clear_error();
    return Refusal("El archivo no es un pedido de certificado (CSR) PKCS#10 valido en formato PEM.");
  }
  X509_NAME* subject = X509_REQ_get_subject_name(request.get());
  if (EntryText(subject, NID_commonName).empty()) {
    return Refusal("El DN del pedido no tiene CN (el alias del computador).");
  }
  if (!IsCuitSerial(EntryText(subject, NID_serialNumber))) {
    return Refusal("El DN del pedido no tiene serialNumber de la forma \"CUIT nnnnnnnnnnn\".");
  }

  const ClientCa& ca = impl_->Of(environment);
  CertPtr cert(X509_new());
  unsigned char serial_bytes[8];
  RAND_bytes(serial_bytes, sizeof serial_bytes);
  serial_bytes[0] &= 0x7F;  // a positive serial
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  const std::time_t now = static_cast<std::time_t>(now_ms / 1000);
  // The chain stops at the first failing step. Version 2 means X.509 v3, as the field counts from
  // zero, and extensions need v3.
  bool made = cert && serial && X509_set_version(cert.get(), 2) == 1 &&
              BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get())) != nullptr &&
              X509_set_subject_name(cert.get(), subject) == 1 &&
              X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.cert.get())) == 1 &&
              X509_set_pubkey(cert.get(), public_key) == 1 &&
              ASN1_TIME_set(X509_getm_notBefore(cert.get()), now) != nullptr &&
              ASN1_TIME_set(X509_getm_notAfter(cert.get()), now + kValiditySeconds) != nullptr;
  BN_free(serial);
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, ca.cert.get(), cert.get(), nullptr, nullptr, 0);
  // "hash" is computed from the new certificate's public key and "keyid" is read from the CA
  // certificate, so key and context must be set before. The signature covers all of it and has to
  // come last.
  made = made && AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment") &&
         AddExtension(cert.get(), &ctx, NID_ext_key_usage, "clientAuth") &&
         AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash") &&
         AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid") &&
         X509_sign(cert.get(), ca.key.get(), EVP_sha256()) > 0;
  std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
  if (!made || !out || PEM_write_bio_X509(out.get(), cert.get()) != 1) {
    ERR_clear_error();
    return Answer{500, kText, "No se pudo emitir el certificado.\n"};
  }
  char* data = nullptr;
  // data points into memory that out owns; the string copies it before out is destroyed.
  const long size = BIO_get_mem_data(out.get(), &data);
  return Answer{200, "application/x-pem-file", std::string(data, static_cast<size_t>(size))};
}

Answer CertificatePortal::Authorize(Environment environment, std::string_view cert_pem, std::string_view service,
                                    SimState& state) const {
  if (service.empty()) return Refusal("Falta el servicio (parametro servicio).");
  auto in = ReadBuffer(cert_pem);
  CertPtr cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  if (!cert) return Refusal("El archivo no es un certificado en formato PEM.");
  const ClientCa& ca = impl_->Of(environment);
  EVP_PKEY* ca_key = X509_get0_pubkey(ca.cert.get());
  // The name comparison picks out the right CA, and the signature check proves that its key really
  // signed the certificate.
  if (WsaaName(X509_get_issuer_name(cert.get())) != ca.subject || X509_verify(cert.get(), ca_key) != 1) {
    ERR_clear_error();
    return Refusal("El certificado no fue emitido en este ambiente.");
  }
  const std::string subject = WsaaName(X509_get_subject_name(cert.get()));
  // Relations are a set, so authorizing the same pair twice changes nothing. The service name is
  // stored as given.
  state.Relate(RelationKey(environment, subject, service));
  return Answer{200, kText, "Autorizacion creada: " + subject + " -> " + std::string(service) + "\n"};
}

// Compares the whole encoded certificate: a renewed CA with the same name and key does not match.
std::optional<Environment> CertificatePortal::IssuingEnvironment(std::string_view issuer_der) const {
  if (issuer_der == impl_->homologation.der) return Environment::kHomologation;
  if (issuer_der == impl_->production.der) return Environment::kProduction;
  return std::nullopt;
}

std::vector<std::string> CertificatePortal::CaFiles() const {
  return {impl_->homologation.file, impl_->production.file};
}

// The line ends keep the parts apart, so subject "a" with service "bc" and subject "ab" with
// service "c" get different keys. Lookups must use the same WsaaName form of the subject that
// Authorize stores.
std::string RelationKey(Environment environment, std::string_view subject, std::string_view service) {
  return std::string(environment == Environment::kProduction ? "prod" : "homo") + "\n" + std::string(subject) + "\n" +
         std::string(service);
}

}  // namespace vorn::sim
