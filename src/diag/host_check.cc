/*
 * Probes the WSAA and padron hosts of both environments and reports how far each exchange got.
 * CheckHosts builds the four targets from the settings, and CheckTarget makes one HTTPS request
 * for each. The probe data of that single request is then read in network order: name, connection,
 * TLS, server clock, service. The first network stage that fails ends that target, since later
 * stages never happened, but the other targets are still checked.
 */
#include <string>
#include <string_view>

#include "common/answer_charset.h"
#include "common/settings.h"
#include "common/text.h"
#include "diag/checks.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "report/run.h"
#include "soap/endpoints.h"
#include "soap/xml_reader.h"

namespace vorn {
namespace {

// GET of the endpoint gives its description: proof that WSAA answers, with no ticket asked for.
constexpr const char* kWsaaDescriptionQuery = "?wsdl";
// Calls the dummy operation, whose answer gives the state of the service's servers, which
// CheckDummy reads.
constexpr const char* kDummyEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
    "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
    "<soapenv:Header/>\r\n"
    "<soapenv:Body>\r\n"
    "   <a5:dummy/>\r\n"
    "</soapenv:Body>\r\n"
    "</soapenv:Envelope>\r\n";

// The host pointer refers to a string inside the run's settings, which must outlive the target.
struct Target {
  const char* environment;
  const char* service;
  const std::string* host;
  bool wsaa;
};

// The host setting without its port, and the port (443 when none is given).
void SplitHost(const std::string& host, std::string* name, std::string* port) {
  // A port counts only if digits alone follow the last colon. With host:8443 the port is 8443; a
  // bracketed IPv6 address such as [::1] has a bracket after its last colon, so it stays whole and
  // gets 443.
  const std::size_t colon = host.rfind(':');
  const bool has_port = colon != std::string::npos && colon + 1 < host.size() &&
                        host.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
                        host.find(']', colon) == std::string::npos;
  *name = has_port ? host.substr(0, colon) : host;
  *port = has_port ? host.substr(colon + 1) : "443";
}

std::string DaysText(std::int64_t millis) { return std::to_string(millis / 86400000) + " DIAS"; }

void CheckTls(DiagReport& report, const std::string& check, const HttpProbe& probe, std::int64_t now) {
  const std::string certificate = "CERTIFICADO " + probe.peer_subject + " EMITIDO POR " + probe.peer_issuer;
  const std::int64_t until = probe.peer_not_after * 1000;
  std::string detail = probe.protocol + " " + probe.cipher + "; " + certificate;
  // Zero stands for an unknown expiry: the TLS line passes without a date instead of showing 1970
  // as expired.
  if (probe.peer_not_after == 0) {
    report.Ok(check, detail);
  } else if (until < now) {
    report.Fail(check, detail + ", VENCIDO EL " + LocalTimeText(until));
  } else {
    report.Ok(check, detail + ", VENCE EL " + LocalTimeText(until) + " (QUEDAN " + DaysText(until - now) + ")");
  }
}

void CheckClock(DiagReport& report, const std::string& check, const HttpProbe& probe, std::int64_t now) {
  // A negative value means that no usable time was obtained. The raw header text then tells an
  // absent Date from one that could not be parsed.
  if (probe.date_seconds < 0) {
    report.Fail(check, probe.date.empty() ? "EL SERVIDOR NO INFORMO SU HORA (SIN ENCABEZADO Date)"
                                          : "HORA DEL SERVIDOR ILEGIBLE: Date: " + probe.date);
    return;
  }
  const std::int64_t skew = ClockSkewSeconds(probe.date_seconds, now);
  // A positive difference means that the server is ahead. The plus sign is added by hand because
  // to_string writes only the minus.
  std::string detail = "SERVIDOR " + LocalTimeText(probe.date_seconds * 1000) + ", ESTE EQUIPO " + LocalTimeText(now) +
                       ", DIFERENCIA " + (skew > 0 ? "+" : "") + std::to_string(skew) + " SEGUNDOS";
  // The limit itself is still accepted in both directions: 120 seconds pass and 121 fail.
  if (skew > kMaxClockSkewSeconds || skew < -kMaxClockSkewSeconds) {
    report.Fail(check, detail + ": MAS DE " + std::to_string(kMaxClockSkewSeconds) +
                           " SEGUNDOS, AFIP RECHAZA LOS PEDIDOS CON LA HORA CORRIDA");
  } else {
    report.Ok(check, detail);
  }
}

// The text of the first element whose name (prefix aside) is name, compared without case.
bool ElementText(const XmlDocument& doc, std::string_view name, std::string* text) {
  for (const XmlNode& node : doc.nodes()) {
    if (node.kind != XmlNodeKind::kElement) continue;
    // Servers choose their own namespace prefixes, so only the part after the last colon is
    // compared: soap:faultstring matches faultstring.
    std::string_view local =
        node.name.substr(node.name.rfind(':') == std::string_view::npos ? 0 : node.name.rfind(':') + 1);
    if (UpperAscii(local) == UpperAscii(name)) {
      *text = std::string(node.text);
      return true;
    }
  }
  // The caller's text is left untouched when no element matches.
  return false;
}

// Describes an answer that is not the one hoped for: the HTTP status, plus the SOAP fault text
// when the body holds one that is not empty.
std::string Unexpected(const HttpOutcome& outcome) {
  std::string detail = "RESPUESTA INESPERADA: HTTP " + std::to_string(outcome.status);
  XmlDocument doc;
  doc.Read(NarrowAnswer(outcome.body, outcome.content_type));
  std::string fault;
  if (ElementText(doc, "faultstring", &fault) && !fault.empty()) detail += " " + fault;
  return detail;
}

void CheckDummy(DiagReport& report, const std::string& check, const HttpOutcome& outcome) {
  XmlDocument doc;
  doc.Read(NarrowAnswer(outcome.body, outcome.content_type));
  static constexpr const char* kServers[] = {"AppServer", "DbServer", "AuthServer"};
  std::string detail;
  bool all_ok = true;
  for (const char* server : kServers) {
    std::string state;
    // One missing state means that this is not a dummy answer, so the states collected so far are
    // dropped and the whole answer is reported as unexpected.
    if (!ElementText(doc, server, &state)) {
      report.Fail(check, Unexpected(outcome));
      return;
    }
    // The loop goes on after a bad state so that the line names all three servers. The comparison
    // is exact: a lowercase ok counts as a failure.
    all_ok = all_ok && state == "OK";
    detail += std::string(detail.empty() ? "" : ", ") + server + " " + state;
  }
  report.Add(all_ok, check, detail);
}

void CheckTarget(DiagReport& report, const Run& run, const Target& target) {
  const Settings& settings = run.settings();
  std::string name, port;
  // The split parts serve the report texts only; the URLs below use the host setting as it stands,
  // port included.
  SplitHost(*target.host, &name, &port);
  const std::string prefix = std::string(target.environment) + " " + target.service + " " + *target.host + ": ";

  HttpExchange exchange;
  exchange.probe = true;
  exchange.connect_timeout_ms = static_cast<long>(settings.connect_timeout) * 1000;
  // The whole exchange gets the same limit as the connection, so a server that accepts and then
  // stays silent cannot hold up the diagnosis.
  exchange.timeout_ms = exchange.connect_timeout_ms;
  if (target.wsaa) {
    exchange.method = "GET";
    exchange.url = "https://" + *target.host + kWsaaPath + kWsaaDescriptionQuery;
  } else {
    exchange.method = "POST";
    exchange.url = "https://" + *target.host + kPadronPath;
    exchange.headers = {{"SOAPAction", "NONE"}, {"Content-Type", "text/xml;charset=UTF-8"}};
    exchange.body = kDummyEnvelope;
  }
  const HttpOutcome outcome = run.http().Exchange(exchange);
  const HttpProbe& probe = outcome.probe;
  // Read after the exchange, so the time between the server stamping its answer and this line is
  // part of the clock difference.
  const std::int64_t now = run.clock().NowMillis();

  if (!probe.attempted) {
    report.Fail(prefix + "PREPARACION", outcome.detail);
    return;
  }
  if (!probe.resolved) {
    report.Fail(prefix + "NOMBRE", "NO SE PUDO RESOLVER " + name + ": " + outcome.detail);
    return;
  }
  report.Ok(prefix + "NOMBRE", probe.address.empty() ? name + " RESUELTO" : name + " ES " + probe.address);
  if (!probe.connected) {
    report.Fail(prefix + "CONEXION", "SIN CONEXION CON " + name + " PUERTO " + port + ": " + outcome.detail);
    return;
  }
  report.Ok(prefix + "CONEXION", "CONECTADO A " + probe.address + " PUERTO " + port);
  if (!probe.secured) {
    std::string detail = outcome.detail;
    if (!probe.alert.empty()) detail += " (ALERTA " + probe.alert + ")";
    // The server's certificate may be known even though TLS failed, and naming its issuer helps to
    // explain a refusal.
    if (!probe.peer_subject.empty()) {
      detail += "; CERTIFICADO DEL SERVIDOR " + probe.peer_subject + " EMITIDO POR " + probe.peer_issuer;
    }
    report.Fail(prefix + "TLS", detail);
    return;
  }
  // From here on findings do not stop the target: an expired certificate or a wrong clock is
  // reported and the service is still judged.
  CheckTls(report, prefix + "TLS", probe, now);
  CheckClock(report, prefix + "HORA DEL SERVIDOR", probe, now);
  const std::string service_check = prefix + (target.wsaa ? "SERVICIO" : "SERVICIO dummy");
  if (!outcome.ok()) {
    report.Fail(service_check, "SIN RESPUESTA COMPLETA: " + outcome.detail);
  } else if (target.wsaa) {
    // Status 200 alone is not enough, since some other page could answer with it too; the
    // description has to mention loginCms.
    if (outcome.status == 200 && outcome.body.find("loginCms") != std::string::npos) {
      report.Ok(service_check, "DESCRIPCION DE loginCms RECIBIDA (NO SE PIDIO TICKET)");
    } else {
      report.Fail(service_check, Unexpected(outcome));
    }
  } else {
    CheckDummy(report, service_check, outcome);
  }
}

}  // namespace

std::int64_t ClockSkewSeconds(std::int64_t server_seconds, std::int64_t our_millis) {
  std::int64_t ours = our_millis / 1000;
  // Division truncates toward zero, so times before 1970 are moved down to the whole second below:
  // -1500 ms gives -1, then -2. Positive times need no correction: 1999 ms gives 1.
  if (our_millis < 0 && our_millis % 1000 != 0) --ours;
  return server_seconds - ours;
}

void CheckHosts(DiagReport& report, const Run& run) {
  const Settings& s = run.settings();
  const Target targets[] = {
      {"HOMOLOGACION", "WSAA", &s.wsaa_host_homo, true},
      {"HOMOLOGACION", "PADRON", &s.padron_host_homo, false},
      {"PRODUCCION", "WSAA", &s.wsaa_host_prod, true},
      {"PRODUCCION", "PADRON", &s.padron_host_prod, false},
  };
  for (const Target& target : targets) CheckTarget(report, run, target);
}

}  // namespace vorn
