// AFIP's certificate portals, as far as a new user's first hour needs them. Homologation (the
// self-service of homologation APIs) and production (the digital certificate administrator) each
// sign a computer's certificate request with a client CA of their own, and a relation step
// grants that computer a web service. WSAA trusts each CA for its own environment only: a
// homologation certificate used in production is "cms.cert.untrusted", as at AFIP.
#ifndef VORN_SIM_PORTAL_H_
#define VORN_SIM_PORTAL_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/answer.h"
#include "sim/login_ticket.h"
#include "sim/sim_state.h"

namespace vorn::sim {

// The files a portal folder holds (scripts/make-demo-certs makes them).
inline constexpr const char* kHomologationCaFile = "afip-homo-ca.pem";
inline constexpr const char* kProductionCaFile = "afip-prod-ca.pem";

class CertificatePortal {
 public:
  // The two client CAs of dir: afip-homo-ca.pem/.key and afip-prod-ca.pem/.key.
  static std::unique_ptr<CertificatePortal> FromFolder(const std::string& dir, std::string* error);
  ~CertificatePortal();
  CertificatePortal(const CertificatePortal&) = delete;
  CertificatePortal& operator=(const CertificatePortal&) = delete;

  // A PEM certificate request in; the certificate of that environment's CA out (PEM), valid for
  // two years from now_ms. A request that is no valid PKCS#10, or whose subject lacks a CN or a
  // serialNumber "CUIT nnnnnnnnnnn", is refused with 400 and the reason.
  Answer Issue(Environment environment, std::string_view csr_pem, std::int64_t now_ms) const;

  // The relation step: the computer of cert_pem (issued by this environment's CA) may ask WSAA
  // for tickets of service from now on.
  Answer Authorize(Environment environment, std::string_view cert_pem, std::string_view service, SimState& state) const;

  // The environment whose client CA is this certificate (DER), if any.
  std::optional<Environment> IssuingEnvironment(std::string_view issuer_der) const;

  // The CA files, for WSAA's trust store.
  std::vector<std::string> CaFiles() const;

 private:
  struct Impl;
  explicit CertificatePortal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The key under which a relation is kept: environment, computer (its subject as WSAA writes it)
// and service.
std::string RelationKey(Environment environment, std::string_view subject, std::string_view service);

}  // namespace vorn::sim

#endif  // VORN_SIM_PORTAL_H_
