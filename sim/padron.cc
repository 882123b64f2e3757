/*
 * Answers one SOAP request to the padron service with persona data or a fault. Handle works from
 * the outside in: envelope, operation, token and sign, represented CUIT, and last the persona
 * itself. The first check that fails decides the fault, so reordering them changes what a client
 * sees. The dummy operation is answered before the token check and needs no ticket. Single and
 * list queries both look people up through Persona.
 */
#include "sim/padron.h"

#include <string>
#include <vector>

#include "sim/afip_faults.h"
#include "sim/padron_list.h"
#include "sim/synthetic_taxpayers.h"
#include "sim/xml_doc.h"

namespace vorn::sim {

namespace {

// Children of the operation are unqualified in the service's schema; a qualified one is
// not the parameter, as for the real service.
std::string Parameter(const XmlElement& call, std::string_view name, bool* present = nullptr) {
  // The first match wins and later duplicates are ignored. An absent parameter and an empty one
  // both return an empty string; only present tells them apart.
  for (const XmlElement& child : call.children) {
    if (child.local == name && child.ns.empty()) {
      if (present) *present = true;
      return child.text;
    }
  }
  if (present) *present = false;
  return {};
}

// Once b is found, the search from the end must succeed too. For "  20\n" b is 2, the last kept
// position is 3, and the length is 3 - 2 + 1 = 2.
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// persona_content is inserted without escaping, so it must already be well-formed XML. The
// operation name goes into both the opening and closing tags, as in getPersona_v2Response.
std::string PersonaResponse(std::string_view operation, std::string_view persona_content) {
  std::string body = std::string("<soap:Envelope xmlns:soap=\"") + kSoap11Namespace + "\"><soap:Body><ns2:";
  body += operation;
  body += "Response xmlns:ns2=\"";
  body += kPadronNamespace;
  body += "\"><personaReturn>";
  body += persona_content;
  body += "</personaReturn></ns2:";
  body += operation;
  body += "Response></soap:Body></soap:Envelope>";
  return body;
}

Answer PadronService::Handle(std::string_view body) const {
  const XmlParseResult doc = ParseXml(body);
  if (!doc.root) return PadronFault("Error reading XMLStreamReader: " + doc.error, false, "soap:Client");
  const XmlElement& envelope = *doc.root;
  if (envelope.local != "Envelope" || envelope.ns != kSoap11Namespace) {
    return PadronFault("Error reading XMLStreamReader: not a SOAP 1.1 envelope", false, "soap:Client");
  }
  const XmlElement* soap_body = envelope.Child("Body");
  // Only the first child of Body counts as the call. A missing or empty Body gives null, which
  // ends in the fault below with "{}" as its part. The pointer leads into doc, which must stay
  // alive while call is used.
  const XmlElement* call = soap_body && !soap_body->children.empty() ? &soap_body->children.front() : nullptr;
  const bool known = call && call->ns == kPadronNamespace &&
                     (call->local == "getPersona" || call->local == "getPersona_v2" ||
                      call->local == "getPersonaList_v2" || call->local == "dummy");
  if (!known) {
    const std::string part = call ? "{" + call->ns + "}" + call->local : std::string("{}");
    return PadronFault("Message part " + part + " was not recognized.  (Does it exist in service WSDL?)", false,
                       "soap:Client");
  }
  Answer a;
  a.content_type = kPadronContentType;
  if (call->local == "dummy") {
    a.body = std::string("<soap:Envelope xmlns:soap=\"") + kSoap11Namespace +
             "\"><soap:Body><ns2:dummyResponse xmlns:ns2=\"" + kPadronNamespace +
             "\"><return><appserver>OK</appserver><authserver>OK</authserver><dbserver>OK</dbserver></return>"
             "</ns2:dummyResponse></soap:Body></soap:Envelope>";
    return a;
  }

  const std::string token = Trim(Parameter(*call, "token"));
  const std::string sign = Trim(Parameter(*call, "sign"));
  TokenInfo info;
  // Every result but kOk returns from the switch, so info is read below only for an accepted
  // token.
  switch (authority_.Check(token, sign, state_.NowMs(), &info)) {
    case TokenCheck::kOk: break;
    case TokenCheck::kMissing: return PadronFault("Falta token y/o sign.", true);
    case TokenCheck::kMalformed: return PadronFault("Token malformado");
    case TokenCheck::kBadSign:
      return PadronFault("No se pudo verificar que <sign> contenga una firma valida de <token>");
    case TokenCheck::kExpired: return PadronFault("Token expirado");
  }
  const std::string represented = Trim(Parameter(*call, "cuitRepresentada"));
  // An exact text comparison: "20-12345678-6" does not match a token issued for "20123456786".
  if (represented != info.cuit) {
    return PadronFault("Este token no le permite actuar en representacion de la CUIT " + represented);
  }
  if (call->local == "getPersonaList_v2") {
    // Keeps the ids in request order, duplicates included.
    std::vector<std::string> ids;
    for (const XmlElement& child : call->children)
      if (child.local == "idPersona" && child.ns.empty()) ids.push_back(Trim(child.text));
    return PersonaListAnswer(
        ids, [this](std::string_view id) { return Persona(id); }, state_.NowMs());
  }
  const std::optional<std::string> persona = Persona(Trim(Parameter(*call, "idPersona")));
  if (!persona) return PadronFault("No existe persona con ese Id");
  // The wrapper element is named after the operation called, while the persona content is the same
  // for getPersona and getPersona_v2.
  a.body = PersonaResponse(call->local, *persona);
  return a;
}

// A taxpayer file takes precedence over a persona made from the digits. The synthetic setting is
// read at each lookup, so a change applies from the next one.
std::optional<std::string> PadronService::Persona(std::string_view cuit) const {
  if (const std::string* content = taxpayers_.Find(cuit)) return *content;
  if (state_.config().synthetic) return SyntheticPersona(cuit);
  return std::nullopt;
}

}  // namespace vorn::sim
