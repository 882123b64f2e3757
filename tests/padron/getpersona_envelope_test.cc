/*
 * Pins the exact text of the getPersona request built from token, sign, represented CUIT and
 * person asked.
 */
#include "padron/getpersona_envelope.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(GetPersonaEnvelopeTest, ThirteenLinesWithTheValuesAsTheyStand) {
  // The inputs include characters that an encoder might change, + / = and &, and the expected text
  // has them unaltered. Each line ends in CR LF, the last one too.
  EXPECT_EQ(GetPersonaEnvelope("PD94b+/=", "a&b", "20111111112", "30123456784"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\r\n"
            "xmlns:a5=\"http://a5.soap.ws.server.puc.sr/\">\r\n"
            "<soapenv:Header/>\r\n"
            "<soapenv:Body>\r\n"
            "   <a5:getPersona>\r\n"
            "       <token>PD94b+/=</token>\r\n"
            "       <sign>a&b</sign>\r\n"
            "       <cuitRepresentada>20111111112</cuitRepresentada>\r\n"
            "       <idPersona>30123456784</idPersona>\r\n"
            "   </a5:getPersona>\r\n"
            "</soapenv:Body>\r\n"
            "</soapenv:Envelope>\r\n");
}

}  // namespace
}  // namespace vorn
