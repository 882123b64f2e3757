/*
 * Builds complete SOAP fault answers as strings, without an XML library. WsaaFault first settles
 * the namespace prefixes and the detail elements, then wraps them in a SOAP 1.1 or 1.2 envelope;
 * PadronFault writes a 1.1 envelope and has CxfEscape treat its text. Nothing is kept between
 * calls, so each answer depends on its arguments alone.
 */
#include "sim/afip_faults.h"

#include <string>

#include "sim/xml_doc.h"

namespace vorn::sim {

namespace {

constexpr const char* kAxisNamespace = "http://xml.apache.org/axis/";
constexpr const char* kLoginFault = "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault";

}  // namespace

// Works in one pass over the input, so an ampersand it writes is not escaped again: "a<b & c>d"
// becomes "a&lt;b &amp; c>d". Text that already holds "&lt;" comes out as "&amp;lt;".
std::string CxfEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

Answer WsaaFault(SoapVersion version, std::string_view code, std::string_view text, std::string_view hostname,
                 bool login_fault) {
  const bool axis_code = code.substr(0, 4) == "ns1:";
  // The leading space lets this be spliced straight after a tag name; for other codes it is empty
  // and the tag stays bare.
  const std::string code_ns = axis_code ? std::string(" xmlns:ns1=\"") + kAxisNamespace + "\"" : std::string();
  // Detail elements take the next free ns prefix, as Axis numbers them.
  const int first = axis_code ? 2 : 1;
  std::string detail;
  int n = first;
  // With "ns1:cms.bad" the exception name gets ns2 and the host name ns3; with
  // "soapenv:Server.userException" they get ns1 and ns2. Without login_fault the host name takes
  // the first free prefix itself.
  if (login_fault) {
    const std::string p = "ns" + std::to_string(n++);
    detail += "<" + p + ":exceptionName xmlns:" + p + "=\"" + kAxisNamespace + "\">" + kLoginFault + "</" + p +
              ":exceptionName>";
  }
  const std::string p = "ns" + std::to_string(n);
  detail += "<" + p + ":hostname xmlns:" + p + "=\"" + kAxisNamespace + "\">" + std::string(hostname) + "</" + p +
            ":hostname>";

  Answer a;
  a.status = 500;
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope xmlns:soapenv=\"";
  body += version == SoapVersion::k12 ? kSoap12Namespace : kSoap11Namespace;
  body +=
      "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<soapenv:Body><soapenv:Fault>";
  // In 1.2 the code sits in a Value child, so the namespace declared on the enclosing Code element
  // is in scope where the prefix is used.
  if (version == SoapVersion::k12) {
    a.content_type = kWsaaSoap12ContentType;
    body += "<soapenv:Code" + code_ns + "><soapenv:Value>" + std::string(code) +
            "</soapenv:Value></soapenv:Code><soapenv:Reason><soapenv:Text xml:lang=\"en\">" + XmlEscape(text) +
            "</soapenv:Text></soapenv:Reason><soapenv:Detail>" + detail + "</soapenv:Detail>";
  } else {
    a.content_type = kWsaaContentType;
    body += "<faultcode" + code_ns + ">" + std::string(code) + "</faultcode><faultstring>" + XmlEscape(text) +
            "</faultstring><detail>" + detail + "</detail>";
  }
  body += "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
  a.body = std::move(body);
  return a;
}

Answer PadronFault(std::string_view text, bool validation_detail, std::string_view code) {
  Answer a;
  a.status = 500;
  a.content_type = kPadronContentType;
  a.body = std::string("<soap:Envelope xmlns:soap=\"") + kSoap11Namespace + "\"><soap:Body><soap:Fault><faultcode>" +
           std::string(code) + "</faultcode><faultstring>" + CxfEscape(text) + "</faultstring>";
  if (validation_detail) {
    a.body += "<detail><ns1:SRValidationException xmlns:ns1=\"http://a5.soap.ws.server.puc.sr/\"/></detail>";
  }
  a.body += "</soap:Fault></soap:Body></soap:Envelope>";
  return a;
}

}  // namespace vorn::sim
