// The simulator's pure pieces: its XML reader, AFIP's time formats, base64, tickets and the
// checks WSAA makes of a login ticket request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/codec.h"
#include "sim/login_ticket.h"
#include "sim/sim_time.h"
#include "sim/tickets.h"
#include "sim/xml_doc.h"

namespace vorn::sim {
namespace {

TEST(SimXml, ReadsNamespacesTextAndEntities) {
  // The byte order mark, the XML declaration and the comment before the root must be passed over,
  // and the line break after it is not trailing content.
  const XmlParseResult doc = ParseXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><s:E xmlns:s=\"urn:s\" xmlns=\"urn:d\" a=\"1&amp;2\">"
      "<s:B><op><t>x&lt;y &#65;&#x263A;<![CDATA[<raw>]]></t></op></s:B></s:E>\n");
  ASSERT_TRUE(doc.root) << doc.error;
  EXPECT_EQ(doc.root->local, "E");
  EXPECT_EQ(doc.root->ns, "urn:s");
  EXPECT_EQ(doc.root->Attribute("a"), "1&2");
  const XmlElement* op = doc.root->Child("B")->Child("op");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->ns, "urn:d");  // default namespace inherited
  // One text is joined from an entity, a decimal and a hexadecimal reference (0x263A becomes the
  // UTF-8 bytes E2 98 BA) and a CDATA section, whose angle brackets stay text.
  EXPECT_EQ(op->Child("t")->text, "x<y A\xE2\x98\xBA<raw>");
}

TEST(SimXml, RejectsWhatAnXmlParserRejects) {
  // nbsp is not one of XML's predefined entities, character 0 is not allowed in XML, C3 alone is
  // an unfinished UTF-8 sequence and FF never occurs in UTF-8. The document type with its own
  // entity is well-formed XML but is refused as well, so a document can't define entities for
  // itself.
  const char* bad[] = {
      "",
      "just text",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a>&nbsp;</a>",
      "<a>&#0;</a>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"<\"/>",
      "<p:a/>",
      "<a/><b/>",
      "<a/>trailing",
      "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>",
      "<a>\xC3</a>",
      "<a>\xFF</a>",
      "<1a/>",
      "<a><!-- -- --></a>",
  };
  for (const char* doc : bad) EXPECT_FALSE(ParseXml(doc).root) << doc;
}

TEST(SimTime, ReadsAfipTimesAsArgentinaTimeUnlessAnOffsetIsGiven) {
  // 2018-04-06T15:09:37-03:00 is 18:09:37 UTC.
  const std::int64_t utc = 1523038177000;
  // With no offset 15:09:37 is taken at -03:00 and gives 18:09:37 UTC; 20:09:37.5+02:00 is in the
  // same second, its fraction .5 read as 500 ms and not 5.
  struct Case {
    const char* text;
    std::int64_t ms;
  } cases[] = {
      {"2018-04-06T15:09:37", utc},           {"2018-04-06T15:09:37.563-03:00", utc + 563},
      {"2018-04-06T18:09:37Z", utc},          {"2018-04-06T20:09:37.5+02:00", utc + 500},
      {"2024-02-29T00:00:00", 1709175600000},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseXsdDateTime(c.text), c.ms) << c.text;
  for (const char* bad : {"2018-04-06 15:09:37", "2018-02-30T10:00:00", "2018-04-06T24:00:00", "2018-04-06T15:09",
                          "2018-04-06T15:09:37+0300", "2018-04-06T15:09:37.", "2018-04-06T15:09:37 "}) {
    EXPECT_FALSE(ParseXsdDateTime(bad)) << bad;
  }
  EXPECT_EQ(FormatArgentina(utc + 563), "2018-04-06T15:09:37.563-03:00");
  // Twelve hours after 15:09:37 is 03:09:37 on the next day, and 7 ms must be padded to 007.
  EXPECT_EQ(FormatArgentina(utc + 12 * 3600 * 1000 + 7), "2018-04-07T03:09:37.007-03:00");
}

TEST(SimBase64, RoundTripsAndIsStrict) {
  // Lengths 0 to 4 cover both forms of padding and none. The last string is given its length
  // because it starts with a NUL byte, where a plain C string would end.
  for (const std::string& s : std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xFF\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
  }
  // Line breaks are skipped wherever they stand, but other foreign characters, misplaced padding
  // and incomplete groups of four are refused.
  EXPECT_EQ(Base64Decode("YW\r\nJj\n"), "abc");
  for (const char* bad : {"YWJ", "YW=j", "Y===", "YW Jj!", "YWJj=", "=YWJ"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(SimTickets, IssuedTicketsVerifyAndForgeriesDoNot) {
  const TicketAuthority authority("secret");
  const std::int64_t now = 1700000000000;
  const TicketGrant grant =
      authority.Issue(WsaaSource(Environment::kHomologation), "SERIALNUMBER=CUIT 20123456786, CN=demo, O=A&B, C=AR",
                      "20123456786", "ws_sr_padron_a5", now, now + 3600000, 1234567);
  EXPECT_GT(grant.token.size(), 700u);
  // 128 bytes in base64 make 43 groups of four characters.
  EXPECT_EQ(grant.sign.size(), 172u);
  TokenInfo info;
  ASSERT_EQ(authority.Check(grant.token, grant.sign, now, &info), TokenCheck::kOk);
  EXPECT_EQ(info.cuit, "20123456786");
  EXPECT_EQ(info.service, "ws_sr_padron_a5");
  EXPECT_EQ(info.subject, "SERIALNUMBER=CUIT 20123456786, CN=demo, O=A&B, C=AR");

  std::string forged = grant.sign;
  // The changed character is still a base64 digit and the length stays, so what fails is the check
  // of the signature and not its decoding.
  forged[10] = forged[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(authority.Check(grant.token, forged, now, nullptr), TokenCheck::kBadSign);
  EXPECT_EQ(TicketAuthority("other").Check(grant.token, grant.sign, now, nullptr), TokenCheck::kBadSign);
  // Expiry is exclusive: at the very millisecond of its end the ticket no longer holds.
  EXPECT_EQ(authority.Check(grant.token, grant.sign, now + 3600000, nullptr), TokenCheck::kExpired);
  // The token's form is judged before its signature: neither this text nor the next belongs to the
  // sign, yet both give kMalformed. The second decodes but lacks the ticket's fields.
  EXPECT_EQ(authority.Check("abc", grant.sign, now, nullptr), TokenCheck::kMalformed);
  EXPECT_EQ(authority.Check(Base64Encode("<sso/>"), grant.sign, now, nullptr), TokenCheck::kMalformed);
  EXPECT_EQ(authority.Check("", grant.sign, now, nullptr), TokenCheck::kMissing);
  EXPECT_EQ(authority.Check(grant.token, "", now, nullptr), TokenCheck::kMissing);
}

// Values go in as they are, without XML escaping, so a caller must pass text that is valid inside
// an element.
std::string Tra(const std::string& destination, const std::string& gen, const std::string& exp,
                const std::string& unique_id = "1416875199") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<loginTicketRequest version=\"1.0\">\r\n  <header>\r\n"
         "    <destination>" +
         destination + "</destination>\r\n    <uniqueId>" + unique_id +
         "</uniqueId>\r\n"
         "    <generationTime>" +
         gen + "</generationTime>\r\n    <expirationTime>" + exp +
         "</expirationTime>\r\n"
         "  </header>\r\n  <service>ws_sr_padron_a5</service>\r\n</loginTicketRequest>\r\n";
}

TEST(SimLoginTicket, ChecksDestinationUniqueIdAndTimesInArgentinaTime) {
  // Now: 2018-04-06T15:00:00-03:00.
  const std::int64_t now = *ParseXsdDateTime("2018-04-06T15:00:00");
  const std::string homo = "cn=wsaahomo,o=AFIP,c=AR,serialNumber=CUIT 33693450239";
  // An empty fault means the request is accepted. Cases bracket the limits around 15:00: generated
  // 23.5 hours ago passes and 25 hours ago fails, expiring in 23.5 hours passes and in 25 fails,
  // generated 5 minutes ahead passes and 30 minutes ahead fails. 4294967296 is 2 to the 32nd, one
  // more than 32 bits hold. The production destination differs from the other in case and in
  // blanks after its commas, and neither may matter.
  struct Case {
    std::string tra;
    std::string fault;
  } cases[] = {
      {Tra(homo, "2018-04-06T14:00:00", "2018-04-06T16:00:00"), ""},
      {Tra("CN=wsaa, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239", "2018-04-06T14:00:00", "2018-04-06T16:00:00"), ""},
      {Tra(homo, "2018-04-05T15:30:00", "2018-04-07T14:30:00"), ""},
      {Tra(homo, "2018-04-06T15:05:00", "2018-04-06T16:00:00"), ""},  // within the clock slack
      {Tra("cn=wsaahomo,o=AFIP,c=AR", "2018-04-06T14:00:00", "2018-04-06T16:00:00"), "xml.destination.invalid"},
      {Tra(homo, "2018-04-06T14:00:00", "2018-04-06T16:00:00", "x1"), "xml.bad"},
      {Tra(homo, "2018-04-06T14:00:00", "2018-04-06T16:00:00", "4294967296"), "xml.bad"},
      {Tra(homo, "2018-04-06T15:30:00", "2018-04-06T16:00:00"), "xml.generationTime.invalid"},
      {Tra(homo, "2018-04-05T14:00:00", "2018-04-06T16:00:00"), "xml.generationTime.invalid"},
      {Tra(homo, "2018-04-06 14:00:00", "2018-04-06T16:00:00"), "xml.generationTime.invalid"},
      {Tra(homo, "2018-04-06T12:00:00", "2018-04-06T14:00:00"), "xml.expirationTime.invalid"},
      {Tra(homo, "2018-04-06T14:00:00", "2018-04-07T16:00:00"), "xml.expirationTime.invalid"},
      {Tra(homo, "2018-04-06T14:00:00", "2018-04-06T13:00:00"), "xml.expirationTime.invalid"},
      // An explicit offset is honoured: 18:00Z is 15:00 in Argentina.
      {Tra(homo, "2018-04-06T17:00:00Z", "2018-04-06T19:00:00Z"), ""},
      {"<loginTicketRequest><header/></loginTicketRequest>", "xml.bad"},
      {"not xml", "xml.bad"},
  };
  for (const Case& c : cases) {
    const TraCheck check = CheckLoginTicketRequest(c.tra, now);
    EXPECT_EQ(check.fault_code, c.fault) << c.tra;
  }
  EXPECT_EQ(CheckLoginTicketRequest(cases[1].tra, now).request.environment, Environment::kProduction);
  EXPECT_EQ(CheckLoginTicketRequest(cases[0].tra, now).request.environment, Environment::kHomologation);
}

}  // namespace
}  // namespace vorn::sim
