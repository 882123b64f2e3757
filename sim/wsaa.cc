/*
 * Answers the loginCms call: a signed ticket request comes in, and an access ticket or a SOAP
 * fault goes out. WsaaService::Handle works through the envelope, the base64, the CMS signature,
 * the ticket request, the grant and the claim in that order, and the first failure is the answer.
 * Only then does it have the ticket issued, and LoginCmsResponse wraps it in the envelope. Grants,
 * claims, the clock and the configuration come from the shared simulator state.
 */
#include "sim/wsaa.h"

#include <random>

#include "sim/afip_faults.h"
#include "sim/codec.h"
#include "sim/sim_time.h"
#include "sim/xml_doc.h"

namespace vorn::sim {

namespace {

// Axis writes text with every markup character escaped, quotes and apostrophes included.
std::string AxisEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  // A single pass, so the ampersand of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// One generator per thread, so concurrent requests need no lock. The range gives nine or ten
// digits; nothing checks that an id is new.
std::uint32_t RandomUniqueId() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<std::uint32_t>(100000000u, 4294967295u)(gen);
}

// Builds a refusal, not a login: a fault whose code gets the ns1: prefix and which names the host
// of env.
Answer Login(SoapVersion v, Environment env, const char* code, const char* text) {
  return WsaaFault(v, std::string("ns1:") + code, text, WsaaHostname(env));
}

}  // namespace

// Looks for service as a whole entry of a comma-separated list. Spaces count: "a, b" grants "a"
// and " b" but not "b". An empty service is refused even if the list has an empty entry.
bool ServiceGranted(std::string_view service, std::string_view authorized) {
  while (!authorized.empty()) {
    const size_t comma = authorized.find(',');
    if (authorized.substr(0, comma) == service && !service.empty()) return true;
    if (comma == std::string_view::npos) break;
    authorized.remove_prefix(comma + 1);
  }
  return false;
}

// The ticket is an XML document carried as text inside another, so it is escaped as a whole at the
// end. An ampersand in source or destination is thus escaped twice, and the client undoes one
// level per parse. The other values are put into the ticket as they are and must hold no markup,
// which is true of digits, formatted times and base64.
std::string LoginCmsResponse(std::string_view source, std::string_view destination, std::string_view unique_id,
                             std::string_view generation, std::string_view expiration, std::string_view token,
                             std::string_view sign) {
  std::string ticket =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<loginTicketResponse version=\"1\">\n";
  ticket += "    <header>\n";
  ticket += "        <source>" + AxisEscape(source) + "</source>\n";
  ticket += "        <destination>" + AxisEscape(destination) + "</destination>\n";
  ticket += "        <uniqueId>" + std::string(unique_id) + "</uniqueId>\n";
  ticket += "        <generationTime>" + std::string(generation) + "</generationTime>\n";
  ticket += "        <expirationTime>" + std::string(expiration) + "</expirationTime>\n";
  ticket += "    </header>\n    <credentials>\n";
  ticket += "        <token>" + std::string(token) + "</token>\n";
  ticket += "        <sign>" + std::string(sign) + "</sign>\n";
  ticket += "    </credentials>\n</loginTicketResponse>\n";
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<soapenv:Body><loginCmsResponse xmlns=\"";
  body += kWsaaNamespace;
  body += "\"><loginCmsReturn>" + AxisEscape(ticket) +
          "</loginCmsReturn></loginCmsResponse></soapenv:Body></soapenv:Envelope>";
  return body;
}

Answer WsaaService::AlreadyAuthenticated(Environment environment) {
  // Always SOAP 1.1, since there is no request here to take the version from.
  return Login(SoapVersion::k11, environment, "coe.alreadyAuthenticated",
               "El CEE ya posee un TA valido para el acceso al WSN solicitado");
}

Answer WsaaService::Handle(bool soap_action, std::string_view content_type, std::string_view body) const {
  // The environment is known only once the ticket request has been read; until then faults name
  // the homologation host.
  const Environment homo = Environment::kHomologation;
  // SOAP 1.2 carries its action inside the content type; only 1.1 needs the header.
  const bool soap12_type = content_type.find("application/soap+xml") != std::string_view::npos;
  if (!soap_action && !soap12_type) {
    return WsaaFault(SoapVersion::k11, "ns1:Client.NoSOAPAction", "no SOAPAction header!", WsaaHostname(homo), false);
  }
  const XmlParseResult doc = ParseXml(body);
  if (!doc.root) {
    return WsaaFault(SoapVersion::k11, "soapenv:Server.userException", "org.xml.sax.SAXParseException: " + doc.error,
                     WsaaHostname(homo), false);
  }
  const XmlElement& envelope = *doc.root;
  // The version follows from the envelope's namespace, not from the content type, and the answers
  // from here on use it.
  SoapVersion v = SoapVersion::k11;
  if (envelope.ns == kSoap12Namespace) {
    v = SoapVersion::k12;
  } else if (envelope.local != "Envelope" || envelope.ns != kSoap11Namespace) {
    return WsaaFault(SoapVersion::k11, "soapenv:VersionMismatch", "Version Mismatch", WsaaHostname(homo), false);
  }
  const XmlElement* soap_body = envelope.Child("Body");
  // The first element in the body is taken as the call and others are ignored. A missing or empty
  // body gives the fault below with an empty name.
  const XmlElement* call = soap_body && !soap_body->children.empty() ? &soap_body->children.front() : nullptr;
  if (!call || call->local != "loginCms" || call->ns != kWsaaNamespace) {
    const std::string name = call ? call->local : std::string();
    return WsaaFault(v, "soapenv:Client", "No such operation '" + name + "'", WsaaHostname(homo), false);
  }
  const XmlElement* in0 = call->Child("in0");
  if (!in0) return Login(v, homo, "cms.bad", "El CMS no es valido");
  const auto der = Base64Decode(in0->text);
  // Text that decodes to no bytes gets the same fault as text that does not decode.
  if (!der || der->empty()) return Login(v, homo, "cms.bad.base64", "No se puede decodificar el BASE64");

  const CmsCheck cms = verifier_.Verify(*der);
  // Only kOk goes on; the content, subject, issuer and CUIT of cms are used after this point
  // alone.
  switch (cms.verdict) {
    case CmsVerdict::kOk: break;
    case CmsVerdict::kBad: return Login(v, homo, "cms.bad", "El CMS no es valido");
    case CmsVerdict::kSignInvalid: return Login(v, homo, "cms.sign.invalid", "Firma invalida o algoritmo no soportado");
    case CmsVerdict::kUntrusted:
      return Login(v, homo, "cms.cert.untrusted", "Certificado no emitido por AC de confianza");
    case CmsVerdict::kExpired: return Login(v, homo, "cms.cert.expired", "Certificado expirado");
  }

  // Read once, so that the request check, the claim, the expiry and the times in the answer agree.
  const std::int64_t now = state_.NowMs();
  const TraCheck tra = CheckLoginTicketRequest(cms.content, now);
  // Taken before the fault test, because the fault itself names the host of this environment.
  const Environment env = tra.request.environment;
  if (!tra.fault_code.empty()) return Login(v, env, tra.fault_code.c_str(), tra.fault_text.c_str());
  // A portal's certificate counts in its own environment only, and holds the services its
  // relations grant; every other trusted certificate holds the configured ones everywhere.
  const std::optional<Environment> portal_env = portal_ ? portal_->IssuingEnvironment(cms.issuer) : std::nullopt;
  if (portal_env && *portal_env != env) {
    return Login(v, env, "cms.cert.untrusted", "Certificado no emitido por AC de confianza");
  }
  const bool granted = portal_env ? state_.Related(RelationKey(env, cms.subject, tra.request.service))
                                  : ServiceGranted(tra.request.service, state_.config().authorized_services);
  // A certificate without a CUIT is refused even when the service is granted: the token would have
  // no CUIT to represent.
  if (!granted || cms.cuit.empty()) {
    return Login(v, env, "coe.notAuthorized", "Computador no autorizado a acceder al servicio");
  }

  // The lifetime is in seconds and the clock in milliseconds: 600 s adds 600000.
  const std::int64_t expiration = now + state_.config().ticket_lifetime_s * 1000;
  // One claim per environment, subject and service. The line breaks keep the parts apart, so that
  // "ab" with "c" differs from "a" with "bc".
  const std::string key =
      std::string(env == Environment::kProduction ? "prod" : "homo") + "\n" + cms.subject + "\n" + tra.request.service;
  // The claim comes after each check that can refuse, so a rejected request does not use up the
  // slot. Nothing below answers with a fault.
  if (!state_.ClaimTicket(key, now, expiration)) {
    return Login(v, env, "coe.alreadyAuthenticated", "El CEE ya posee un TA valido para el acceso al WSN solicitado");
  }
  const std::string source = WsaaSource(env);
  const std::uint32_t unique_id = RandomUniqueId();
  const TicketGrant grant =
      authority_.Issue(source, cms.subject, cms.cuit, tra.request.service, now, expiration, unique_id);

  Answer a;
  a.content_type = v == SoapVersion::k12 ? kWsaaSoap12ContentType : kWsaaContentType;
  a.body = LoginCmsResponse(source, cms.subject, std::to_string(unique_id), FormatArgentina(now),
                            FormatArgentina(expiration), grant.token, grant.sign);
  // LoginCmsResponse writes a 1.1 envelope only. The first match is the soapenv declaration, ahead
  // of the ticket text, so just that one changes. The constant must match the address spelled out
  // there: if it were not found, replace would throw.
  if (v == SoapVersion::k12) {
    a.body.replace(a.body.find(kSoap11Namespace), std::string_view(kSoap11Namespace).size(), kSoap12Namespace);
  }
  return a;
}

}  // namespace vorn::sim
