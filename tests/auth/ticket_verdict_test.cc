/*
 * Pins how a ticket's text, its flattened pairs and the circumstances of the check become a
 * verdict: use it, renew it, offer a retry or fail. One table varies expiry, freshness and the
 * refused token on a whole ticket; the other breaks the ticket itself and compares the message box
 * word for word. Both fix the clock at kNow, so the outcomes do not depend on when the tests run.
 */
#include "auth/ticket_verdict.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/text.h"
#include "soap/flatten_answer.h"
#include "support/temp_dir.h"
#include "support/ticket_text.h"

namespace vorn {
namespace {

using Kind = TicketVerdict::Kind;
using test::StoredTicket;

// Octal 277 is the single byte of the inverted question mark in Latin-1, not its UTF-8 form.
constexpr char kRetry[] = "\r\n\r\n\277Desea Reintentar?";
// The digits run from year to millisecond, so a larger number is later, but differences are not
// durations: 10:20 to 10:30 is 1000000 here, not 600000 ms.
constexpr std::int64_t kNow = 20240510102000000;  // 2024-05-10 10:20:00.000

std::string Ticket(const std::string& expiration) {
  return StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", expiration);
}

TicketVerdict Judge(const std::string& text, const TicketCircumstances& circumstances) {
  return JudgeTicket(text, FlattenAnswer(text, AnswerFilter::kTicket), circumstances);
}

class TicketVerdictTest : public ::testing::Test {
 protected:
  test::TempDir dir_;  // the flattening removes valores.txt from the current folder
};

TEST_F(TicketVerdictTest, ExpiryFreshnessAndRefusalDecideUseOrRenewal) {
  struct Case {
    const char* name;
    std::string expiration;
    bool fresh;
    const char* refused;
    Kind kind;
  };
  // A refused token that equals the ticket's own T forces renewal even when the ticket is fresh;
  // refusing U changes nothing. Otherwise a fresh ticket is used whatever its expiration says.
  // Only then does time count: the ten minutes must be exceeded, so 10:30:00.001 is used while
  // 10:30:00.000 is renewed.
  const Case cases[] = {
      {"more than ten minutes left", "2024-05-10T10:30:00.001-03:00", false, "", Kind::kUse},
      {"ten minutes left", "2024-05-10T10:30:00.000-03:00", false, "", Kind::kRenewKeeping},
      {"a minute left", "2024-05-10T10:21:00.000-03:00", false, "", Kind::kRenewKeeping},
      {"expired now", "2024-05-10T10:20:00.000-03:00", false, "", Kind::kRenew},
      {"expired long ago", "2024-05-09T10:20:00.000-03:00", false, "", Kind::kRenew},
      {"expiration in another form", "10/05/2024 10:21", false, "", Kind::kRenewKeeping},
      {"due but just issued", "2024-05-10T10:20:00.000-03:00", true, "", Kind::kUse},
      {"another form, just issued", "mañana", true, "", Kind::kUse},
      {"refused by the service", "2024-05-11T10:20:00.000-03:00", false, "T", Kind::kRenew},
      {"refused, even just issued", "2024-05-11T10:20:00.000-03:00", true, "T", Kind::kRenew},
      {"another token was refused", "2024-05-11T10:20:00.000-03:00", false, "U", Kind::kUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TicketVerdict verdict = Judge(Ticket(c.expiration), {c.fresh, c.refused, kNow});
    EXPECT_EQ(verdict.kind, c.kind);
    EXPECT_EQ(verdict.box, "");
    // A ticket in its last ten minutes still hands over its token and sign along with the request
    // to renew.
    const bool has_ticket = c.kind == Kind::kUse || c.kind == Kind::kRenewKeeping;
    EXPECT_EQ(verdict.token, has_ticket ? "T" : "");
    EXPECT_EQ(verdict.sign, has_ticket ? "S" : "");
  }
}

TEST_F(TicketVerdictTest, BrokenTicketsOfferARetryOrFail) {
  const std::string later = "2024-05-11T00:00:00.000-03:00";
  const std::string fault =
      "<soapenv:Fault><faultcode>ns1:xml.bad</faultcode><faultstring>Xml\r\nMal Formado</faultstring>"
      "</soapenv:Fault>";
  const std::string short_ticket = StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", later, 1199);
  struct Case {
    const char* name;
    std::string text;
    Kind kind;
    std::string box;
  };
  // Length is judged first: a short fault shows the whole text under its upper-cased faultstring,
  // a long one only the faultstring. Breaks between tags go before control bytes are blanked, or
  // they would turn into spaces and the tags would no longer adjoin; the break inside the
  // faultstring does become two spaces. With both parts missing, the sign is the one named.
  const Case cases[] = {
      {"shorter than 1200 bytes", short_ticket, Kind::kOfferRetry,
       "TICKET DE ACCESO INCORRECTO\r\n\r\n\r\n" +
           ReplaceAll(BlankControlBytes(ReplaceAll(short_ticket, ">\r\n<", "><")), "><", ">\r\n<") + kRetry},
      {"short fault", fault, Kind::kOfferRetry,
       "TICKET DE ACCESO INCORRECTO\r\nXML  MAL "
       "FORMADO\r\n\r\n<soapenv:Fault>\r\n<faultcode>ns1:xml.bad</faultcode>\r\n"
       "<faultstring>Xml  Mal Formado</faultstring>\r\n</soapenv:Fault>" +
           std::string(kRetry)},
      {"long fault", fault + std::string(1300, ' '), Kind::kOfferRetry,
       "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nXml  Mal Formado" + std::string(kRetry)},
      {"no sign", StoredTicket("<token>T</token>\r\n", later), Kind::kOfferRetry,
       "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY SIGN..." + std::string(kRetry)},
      {"no token", StoredTicket("<sign>S</sign>\r\n", later), Kind::kOfferRetry,
       "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY TOKEN..." + std::string(kRetry)},
      {"nothing at all", std::string(1300, 'x'), Kind::kOfferRetry,
       "PROBLEMAS AL OBTENER TICKET DE ACCESO\r\nNO HAY SIGN..." + std::string(kRetry)},
      {"no expiration", StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", ""), Kind::kFail,
       "PROBLEMAS AL OBTENER TICKET DE ACCESO..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither freshness nor the clock saves a ticket that is not whole.
    for (const bool fresh : {false, true}) {
      const TicketVerdict verdict = Judge(c.text, {fresh, "", kNow});
      EXPECT_EQ(verdict.kind, c.kind);
      EXPECT_EQ(verdict.box, c.box);
      // Joining the two checks both at once: even the token of a ticket lacking only its sign is
      // withheld.
      EXPECT_EQ(verdict.token + verdict.sign, "");
    }
  }
  // The same ticket one byte longer than the short one is usable, which fixes the limit at exactly
  // 1200.
  EXPECT_EQ(Judge(StoredTicket("<token>T</token>\r\n<sign>S</sign>\r\n", later, 1200), {false, "", kNow}).kind,
            Kind::kUse);
}

}  // namespace
}  // namespace vorn
