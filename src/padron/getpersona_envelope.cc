#include "padron/getpersona_envelope.h"

#include "padron/persona_list_envelope.h"

namespace vorn {
namespace {

// getPersona's and getPersonaList_v2's request: the target namespace of the operations in AFIP's
// personaServiceA5 WSDL, their children unqualified there, one idPersona line per CUIT.
std::string A5Envelope(const char* operation, const std::string& token, const std::string& sign,
                       const std::string& represented_cuit, std::span<const std::string> cuits) {
  // The text is laid out as the lines it makes.
  // clang-format off
  std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
      "<soapenv:Header/>\r\n"
      "<soapenv:Body>\r\n"
      "   <a5:" + std::string(operation) + ">\r\n"
      "       <token>" + token + "</token>\r\n"
      "       <sign>" + sign + "</sign>\r\n"
      "       <cuitRepresentada>" + represented_cuit + "</cuitRepresentada>\r\n";
  for (const std::string& cuit : cuits) envelope += "       <idPersona>" + cuit + "</idPersona>\r\n";
  envelope +=
      "   </a5:" + std::string(operation) + ">\r\n"
      "</soapenv:Body>\r\n"
      "</soapenv:Envelope>\r\n";
  // clang-format on
  return envelope;
}

}  // namespace

std::string GetPersonaEnvelope(const std::string& token, const std::string& sign, const std::string& represented_cuit,
                               const std::string& cuit) {
  return A5Envelope("getPersona", token, sign, represented_cuit, std::span(&cuit, 1));
}

std::string GetPersonaListEnvelope(const std::string& token, const std::string& sign,
                                   const std::string& represented_cuit, std::span<const std::string> cuits) {
  return A5Envelope("getPersonaList_v2", token, sign, represented_cuit, cuits);
}

}  // namespace vorn
