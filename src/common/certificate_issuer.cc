#include "common/certificate_issuer.h"

#include <openssl/asn1.h>
#include <openssl/obj_mac.h>

#include <string>

namespace vorn {
namespace {

// The issuers of AFIP's client certificates as its published certification chains name them:
// homologation "C=AR, O=AFIP, CN=Computadores Test" (under "AC Raiz Test"), production
// "C=AR, O=AFIP, CN=Computadores" (under "AFIP Root CA 2").
constexpr const char* kHomologationCn = "Computadores Test";
constexpr const char* kProductionCn = "Computadores";

// The one entry of that kind, as UTF-8; empty when absent or repeated.
std::string OnlyEntry(const X509_NAME* name, int nid) {
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at < 0 || X509_NAME_get_index_by_NID(name, nid, at) >= 0) return {};
  const ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
  unsigned char* utf8 = nullptr;
  const int size = ASN1_STRING_to_UTF8(&utf8, data);
  if (size < 0) return {};
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(size));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

IssuerEnvironment EnvironmentOfIssuer(const X509_NAME* issuer) {
  if (!issuer || OnlyEntry(issuer, NID_countryName) != "AR" || OnlyEntry(issuer, NID_organizationName) != "AFIP")
    return IssuerEnvironment::kUnknown;
  const std::string cn = OnlyEntry(issuer, NID_commonName);
  if (cn == kHomologationCn) return IssuerEnvironment::kHomologation;
  if (cn == kProductionCn) return IssuerEnvironment::kProduction;
  return IssuerEnvironment::kUnknown;
}

const char* IssuerEnvironmentText(IssuerEnvironment environment) {
  switch (environment) {
    case IssuerEnvironment::kHomologation: return "HOMOLOGACION";
    case IssuerEnvironment::kProduction: return "PRODUCCION";
    case IssuerEnvironment::kUnknown: break;
  }
  return "DESCONOCIDO";
}

}  // namespace vorn
