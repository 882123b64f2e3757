/*
 * Reads names, times and the CUIT out of OpenSSL objects and loads the providers. SubjectCuit
 * walks the subject's serialNumber entries and hands each to CuitFromSerialNumber, which does the
 * parsing. Texts are returned as copies, so they outlive the certificate.
 */
#include "common/openssl_handles.h"

#include <openssl/objects.h>
#include <openssl/provider.h>

namespace vorn {

std::string NameText(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!name || !bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return {};
  char* data = nullptr;
  // The bytes still belong to bio, so they are copied before it is freed on return.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Through OpenSSL's own arithmetic: timegm is not on every platform.
std::int64_t EpochSeconds(const ASN1_TIME* time) {
  Handle<ASN1_TIME, ASN1_TIME_free> epoch(ASN1_TIME_set(nullptr, 0));
  int days = 0, seconds = 0;
  if (!time || !epoch || ASN1_TIME_diff(&days, &seconds, epoch.get(), time) != 1) return 0;
  // Both parts carry the same sign, so times before 1970 come out negative; 1 day and 10 seconds
  // give 86410.
  return static_cast<std::int64_t>(days) * 86400 + seconds;
}

std::optional<std::string> CuitFromSerialNumber(const std::string& serial_number) {
  const std::size_t at = serial_number.find("CUIT ");
  // Five characters of prefix plus eleven digits must fit; only the first "CUIT " is tried.
  if (at == std::string::npos || serial_number.size() < at + 5 + 11) return std::nullopt;
  std::string digits = serial_number.substr(at + 5, 11);
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return digits;
}

std::optional<std::string> SubjectCuit(const X509* cert) {
  const X509_NAME* subject = X509_get_subject_name(cert);
  for (int i = X509_NAME_get_index_by_NID(subject, NID_serialNumber, -1); i >= 0;
       i = X509_NAME_get_index_by_NID(subject, NID_serialNumber, i)) {
    const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, i));
    const std::string value(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                            static_cast<std::size_t>(ASN1_STRING_length(data)));
    // An entry without a CUIT does not end the search.
    if (auto cuit = CuitFromSerialNumber(value)) return cuit;
  }
  return std::nullopt;
}

void LoadLegacyProviders() {
  // The handles are kept so that the providers stay owned.
  static OSSL_PROVIDER* const legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  // Static initialisation runs on the first call only, in this order.
  static OSSL_PROVIDER* const fallback = OSSL_PROVIDER_load(nullptr, "default");
  (void)legacy;
  (void)fallback;
}

}  // namespace vorn
