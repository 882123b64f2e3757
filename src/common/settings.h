// Settings that the command line does not carry: AFIP hosts, TLS and HTTP limits, the dialog
// backend. Read from vornpadron.ini and VORNPADRON_<KEY> environment variables (app/settings_loader).
#ifndef VORN_COMMON_SETTINGS_H_
#define VORN_COMMON_SETTINGS_H_

#include <cstdint>
#include <string>

namespace vorn {

struct Settings {
  std::string wsaa_host_prod = "wsaa.afip.gov.ar";
  std::string wsaa_host_homo = "wsaahomo.afip.gov.ar";
  std::string padron_host_prod = "aws.afip.gov.ar";
  std::string padron_host_homo = "awshomo.afip.gov.ar";
  std::string constancia_host = "soa.afip.gob.ar";
  std::string cuit_representada;  // empty: taken from the certificate
  std::string service;            // empty: kDefaultService, then kNewerService when it is not authorized
  std::string timezone = "America/Argentina/Buenos_Aires";
  std::string ca_file;  // empty: the system store only
  std::string tls_ciphers = "DEFAULT@SECLEVEL=1";
  std::int64_t connect_timeout = 30;  // seconds
  std::int64_t timeout = 120;         // seconds
  std::string proxy;
  std::int64_t max_answer = 33554432;  // bytes
  std::string ui = "auto";             // auto, gui, terminal, script
  std::string ui_log;
  std::string ui_answers;
  // "S": every query also writes its whole answer as JSON (vorncuit.json); "N" (the default): no.
  std::string json = "N";
  std::string certificado_organizacion;  // O= of a /CSR request; empty: the alias

  bool operator==(const Settings&) const = default;
};

inline bool WantsJson(const Settings& settings) { return settings.json == "S"; }

// The WSAA service ids of the padron service: the one of old grants, and the one AFIP grants
// access under today (same endpoint and answers).
inline constexpr const char* kDefaultService = "ws_sr_padron_a5";
inline constexpr const char* kNewerService = "ws_sr_constancia_inscripcion";

}  // namespace vorn

#endif  // VORN_COMMON_SETTINGS_H_
