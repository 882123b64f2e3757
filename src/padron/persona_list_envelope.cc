/*
 * Builds the request by plain concatenation: fixed opening lines that carry the token, the sign
 * and the represented CUIT, then a loop over the CUITs asked, then the closing tags.
 */
#include "padron/persona_list_envelope.h"

namespace vorn {

std::string GetPersonaListEnvelope(const std::string& token, const std::string& sign,
                                   const std::string& represented_cuit, std::span<const std::string> cuits) {
  // Same namespace, same unqualified children as getPersona; idPersona repeats.
  std::string envelope =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
      "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
      "<soapenv:Header/>\r\n"
      "<soapenv:Body>\r\n"
      "   <a5:getPersonaList_v2>\r\n"
      "       <token>" +
      token +
      "</token>\r\n"
      "       <sign>" +
      sign +
      "</sign>\r\n"
      "       <cuitRepresentada>" +
      represented_cuit + "</cuitRepresentada>\r\n";
  // Each turn adds one whole line with its own CRLF, so two CUITs give two sibling elements and an
  // empty span gives none.
  for (const std::string& cuit : cuits) envelope += "       <idPersona>" + cuit + "</idPersona>\r\n";
  envelope +=
      "   </a5:getPersonaList_v2>\r\n"
      "</soapenv:Body>\r\n"
      "</soapenv:Envelope>\r\n";
  return envelope;
}

}  // namespace vorn
