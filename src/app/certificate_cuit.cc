#include "app/certificate_cuit.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <utility>
#include <vector>

#include "common/openssl_handles.h"
#include "platform/files.h"
#include "platform/password_forms.h"

namespace vorn {
namespace {

void FreeBags(STACK_OF(PKCS12_SAFEBAG) * bags) { sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free); }
void FreeSafes(STACK_OF(PKCS7) * safes) { sk_PKCS7_pop_free(safes, PKCS7_free); }
using BagsPtr = Handle<STACK_OF(PKCS12_SAFEBAG), FreeBags>;
using SafesPtr = Handle<STACK_OF(PKCS7), FreeSafes>;

const ASN1_OCTET_STRING* LocalKeyId(const PKCS12_SAFEBAG* bag) {
  const ASN1_TYPE* id = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  return id && id->type == V_ASN1_OCTET_STRING ? id->value.octet_string : nullptr;
}

struct Bags {
  std::vector<BagsPtr> owned;
  std::vector<const ASN1_OCTET_STRING*> key_ids;
  std::vector<std::pair<const ASN1_OCTET_STRING*, const PKCS12_SAFEBAG*>> certs;
};

void Collect(const STACK_OF(PKCS12_SAFEBAG) * bags, Bags& found) {
  for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
    const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
    switch (PKCS12_SAFEBAG_get_nid(bag)) {
      case NID_keyBag:
      case NID_pkcs8ShroudedKeyBag: found.key_ids.push_back(LocalKeyId(bag)); break;
      case NID_certBag:
        if (PKCS12_SAFEBAG_get_bag_nid(bag) == NID_x509Certificate) found.certs.emplace_back(LocalKeyId(bag), bag);
        break;
      case NID_safeContentsBag: Collect(PKCS12_SAFEBAG_get0_safes(bag), found); break;
      default: break;
    }
  }
}

BagsPtr OpenSafe(PKCS7* safe, const std::string& password) {
  if (PKCS7_type_is_data(safe)) return BagsPtr(PKCS12_unpack_p7data(safe));
  if (!PKCS7_type_is_encrypted(safe)) return nullptr;
  BagsPtr bags(PKCS12_unpack_p7encdata(safe, password.c_str(), -1));
  // An empty password may have been applied as no password at all.
  if (!bags && password.empty()) bags.reset(PKCS12_unpack_p7encdata(safe, nullptr, 0));
  return bags;
}

// The certificate that carries the key's local key id, read without decrypting the key or
// checking the file's MAC: each of those is one more password derivation, as costly as the one
// that opens the certificates, and a run that has its ticket needs neither. False when a safe does not open with the
// password; *cert stays null when the file does not name that certificate plainly (no key, several keys, no id, no
// single match).
bool FindCertificateOfKey(const PKCS12* p12, const std::string& password, X509Ptr* cert) {
  SafesPtr safes(PKCS12_unpack_authsafes(p12));
  if (!safes) return true;
  Bags found;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    BagsPtr bags = OpenSafe(sk_PKCS7_value(safes.get(), i), password);
    if (!bags) return false;
    Collect(bags.get(), found);
    found.owned.push_back(std::move(bags));
  }
  if (found.key_ids.size() != 1 || !found.key_ids[0]) return true;
  const PKCS12_SAFEBAG* match = nullptr;
  for (const auto& [id, bag] : found.certs) {
    if (!id || ASN1_STRING_cmp(id, found.key_ids[0]) != 0) continue;
    if (match) return true;
    match = bag;
  }
  if (match) cert->reset(PKCS12_SAFEBAG_get1_cert(match));
  return true;
}

// The certificate that goes with the key, as PKCS12_parse finds it: MAC checked, key decrypted.
X509Ptr CertificateParsed(PKCS12* p12, const std::string& password) {
  EVP_PKEY* key_raw = nullptr;
  X509* cert_raw = nullptr;
  STACK_OF(X509)* chain_raw = nullptr;
  int parsed = PKCS12_parse(p12, password.c_str(), &key_raw, &cert_raw, &chain_raw);
  if (!parsed) {
    LoadLegacyProviders();
    parsed = PKCS12_parse(p12, password.c_str(), &key_raw, &cert_raw, &chain_raw);
  }
  KeyPtr key(key_raw);
  X509Ptr cert(cert_raw);
  CertStackPtr chain(chain_raw);
  return parsed ? std::move(cert) : nullptr;
}

X509Ptr CertificateOpened(PKCS12* p12, const std::string& password) {
  X509Ptr cert;
  if (!FindCertificateOfKey(p12, password, &cert)) {
    LoadLegacyProviders();  // a safe under RC2-40 opens only with the legacy algorithms
    FindCertificateOfKey(p12, password, &cert);
  }
  if (!cert) cert = CertificateParsed(p12, password);
  return cert;
}

}  // namespace

std::optional<std::string> CuitFromCertificate(const std::string& pfx_file, const std::string& password) {
  const std::string bytes = ReadFileBytes(pfx_file);
  if (bytes.empty()) return std::nullopt;
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) return std::nullopt;
  Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!p12) return std::nullopt;

  ErrorQueueCleaner clean_errors_on_return;
  for (const std::string& form : PasswordForms(password)) {
    if (X509Ptr cert = CertificateOpened(p12.get(), form)) return SubjectCuit(cert.get());
  }
  return std::nullopt;
}

}  // namespace vorn
