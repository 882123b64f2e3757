/*
 * Checks a login ticket request the way WSAA does and returns either its fields or a fault code
 * with its Spanish text. The checks run in a fixed order, XML shape, destination, uniqueId,
 * generation time, expiration time, and the first to fail names the fault. Times are compared in
 * milliseconds against the now_ms passed in, so the caller chooses the clock.
 */
#include "sim/login_ticket.h"

#include <cctype>
#include <vector>

#include "sim/sim_time.h"
#include "sim/xml_doc.h"

namespace vorn::sim {

namespace {

// Works on a copy of check, so a refusal still carries what was read before it, such as the
// environment.
TraCheck Refuse(TraCheck check, const char* code, const char* text) {
  check.fault_code = code;
  check.fault_text = text;
  return check;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// A distinguished name as comparable parts: keyword and value lower-cased, blanks around the
// separators ignored, so "cn=wsaahomo,o=AFIP" equals "CN=wsaahomo, O=AFIP".
std::vector<std::string> DnParts(std::string_view dn) {
  // The order of the parts counts: "O=AFIP, CN=wsaahomo" differs from "CN=wsaahomo, O=AFIP". Empty
  // input gives one empty part, which matches neither environment's name.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = dn.find(',', start);
    std::string part = Trim(dn.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    const size_t eq = part.find('=');
    if (eq != std::string::npos) part = Trim(part.substr(0, eq)) + "=" + Trim(part.substr(eq + 1));
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.push_back(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// CheckLoginTicketRequest also compares destinations with these names, so changing one changes
// which requests are accepted.
std::string WsaaSource(Environment environment) {
  return environment == Environment::kProduction ? "CN=wsaa, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239"
                                                 : "CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239";
}

std::string WsaaHostname(Environment environment) {
  return environment == Environment::kProduction ? "wsaaext0.afip.gov.ar" : "wsaaext0.homo.afip.gov.ar";
}

TraCheck CheckLoginTicketRequest(std::string_view xml, std::int64_t now_ms, const TraLimits& limits) {
  TraCheck check;
  const XmlParseResult doc = ParseXml(xml);
  if (!doc.root || doc.root->local != "loginTicketRequest") {
    return Refuse(check, "xml.bad", "No se pudo interpretar el XML");
  }
  const XmlElement* header = doc.root->Child("header");
  const XmlElement* service = doc.root->Child("service");
  if (!header || !service) return Refuse(check, "xml.bad", "No se pudo interpretar el XML");

  const XmlElement* destination = header->Child("destination");
  if (!destination) return Refuse(check, "xml.destination.invalid", "El destination es invalido");
  const auto wanted = DnParts(destination->text);
  if (wanted == DnParts(WsaaSource(Environment::kProduction))) {
    check.request.environment = Environment::kProduction;
  } else if (wanted == DnParts(WsaaSource(Environment::kHomologation))) {
    check.request.environment = Environment::kHomologation;
  } else {
    return Refuse(check, "xml.destination.invalid", "El destination es invalido");
  }

  const XmlElement* unique_id = header->Child("uniqueId");
  // A missing id becomes empty and fails AllDigits. Between two ten-digit strings text order is
  // numeric order, so "4294967296" is refused by a plain comparison. Leading zeros count towards
  // the length.
  const std::string id = unique_id ? Trim(unique_id->text) : std::string();
  // xsd:unsignedInt
  if (!AllDigits(id) || id.size() > 10 || (id.size() == 10 && id > "4294967295")) {
    return Refuse(check, "xml.bad", "No se pudo interpretar el XML");
  }
  check.request.unique_id = id;

  const XmlElement* generation = header->Child("generationTime");
  const auto gen = generation ? ParseXsdDateTime(Trim(generation->text)) : std::nullopt;
  // With the default limits and a clock at 12:00, times from 12:00 the day before up to 12:10
  // today pass, both ends included. The slack is given only towards the future.
  if (!gen || *gen > now_ms + limits.clock_slack_ms || *gen < now_ms - limits.max_age_ms) {
    return Refuse(check, "xml.generationTime.invalid", "generationTime posee formato o dato invalido");
  }
  const XmlElement* expiration = header->Child("expirationTime");
  const auto exp = expiration ? ParseXsdDateTime(Trim(expiration->text)) : std::nullopt;
  // Must be later than the generation time. By default it may lie up to 10 minutes in the past or
  // 24 hours and 10 minutes ahead, measured from now and not from the generation time.
  if (!exp || *exp <= *gen || *exp < now_ms - limits.clock_slack_ms ||
      *exp > now_ms + limits.max_age_ms + limits.clock_slack_ms) {
    return Refuse(check, "xml.expirationTime.invalid", "expirationTime posee formato o dato invalido");
  }
  check.request.generation_ms = *gen;
  check.request.expiration_ms = *exp;
  // Passed on trimmed; whether a ticket is granted for this service is not decided here.
  check.request.service = Trim(service->text);
  return check;
}

}  // namespace vorn::sim
