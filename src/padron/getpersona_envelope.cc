#include "padron/getpersona_envelope.h"

namespace vorn {

// clang-format off: the text reads as the lines it makes
std::string GetPersonaEnvelope(const std::string& token, const std::string& sign, const std::string& represented_cuit,
                               const std::string& cuit) {
  // The target namespace of getPersona in AFIP's personaServiceA5 WSDL; the children of the
  // operation element are unqualified there.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
         "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
         "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
         "<soapenv:Header/>\r\n"
         "<soapenv:Body>\r\n"
         "   <a5:getPersona>\r\n"
         "       <token>" +
         token +
         "</token>\r\n"
         "       <sign>" +
         sign +
         "</sign>\r\n"
         "       <cuitRepresentada>" +
         represented_cuit +
         "</cuitRepresentada>\r\n"
         "       <idPersona>" +
         cuit +
         "</idPersona>\r\n"
         "   </a5:getPersona>\r\n"
         "</soapenv:Body>\r\n"
         "</soapenv:Envelope>\r\n";
}
// clang-format on

}  // namespace vorn
